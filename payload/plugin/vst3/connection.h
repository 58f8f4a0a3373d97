#ifndef QUORVEL_PLUGIN_VST3_CONNECTION_H_
#define QUORVEL_PLUGIN_VST3_CONNECTION_H_

// How the processor and the controller talk to each other outside the audio
// thread: connection points the host joins, the messages they pass and
// their attributes, and the host's application object that makes messages.

#include "plugin/vst3/base.h"

namespace vst3 {

using int64 = std::int64_t;
using uint32 = std::uint32_t;
using AttrID = const char*;

constexpr Uid kIConnectionPointIid =
    makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
constexpr Uid kIMessageIid =
    makeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
constexpr Uid kIAttributeListIid =
    makeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
constexpr Uid kIHostApplicationIid =
    makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

class IAttributeList : public FUnknown {
 public:
  virtual tresult setInt(AttrID id, int64 value) = 0;
  virtual tresult getInt(AttrID id, int64& value) = 0;
  virtual tresult setFloat(AttrID id, double value) = 0;
  virtual tresult getFloat(AttrID id, double& value) = 0;
  virtual tresult setString(AttrID id, const char16* string) = 0;
  virtual tresult getString(AttrID id, char16* string, uint32 sizeInBytes) = 0;
  virtual tresult setBinary(AttrID id, const void* data,
                            uint32 sizeInBytes) = 0;
  virtual tresult getBinary(AttrID id, const void*& data,
                            uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown {
 public:
  virtual FIDString getMessageID() = 0;
  virtual void setMessageID(FIDString id) = 0;
  virtual IAttributeList* getAttributes() = 0;
};

class IConnectionPoint : public FUnknown {
 public:
  virtual tresult connect(IConnectionPoint* other) = 0;
  virtual tresult disconnect(IConnectionPoint* other) = 0;
  virtual tresult notify(IMessage* message) = 0;
};

// The host's side of the context given to IPluginBase::initialize.
// createInstance with cid and iid both IMessage's id makes a new message,
// with one reference, the caller's.
class IHostApplication : public FUnknown {
 public:
  virtual tresult getName(String128 name) = 0;
  virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
};

}  // namespace vst3

#endif  // QUORVEL_PLUGIN_VST3_CONNECTION_H_
