/*
 * Lets a host load the module, list the classes it offers and create them. The host calls
 * ModuleEntry, takes the factory from GetPluginFactory, reads class descriptions by index and
 * passes a chosen cid to createInstance. Each later factory interface extends the one before, so
 * one object can answer to all three ids.
 */
#ifndef QUORVEL_PLUGIN_VST3_FACTORY_H_
#define QUORVEL_PLUGIN_VST3_FACTORY_H_

// The module's class factory and its entry points.

#include "plugin/vst3/base.h"

namespace vst3 {

constexpr Uid kIPluginFactoryIid =
    makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
constexpr Uid kIPluginFactory2Iid =
    makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
constexpr Uid kIPluginFactory3Iid =
    makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

// Factory and class descriptions.
constexpr std::int32_t kFactoryUnicode = 16;
constexpr std::int32_t kManyInstances = 0x7FFFFFFF;

struct PFactoryInfo {
  char vendor[64];
  char url[256];
  char email[128];
  std::int32_t flags;
};

struct PClassInfo {
  TUID cid;
  std::int32_t cardinality;
  char category[32];
  char name[64];
};

struct PClassInfo2 {
  TUID cid;
  std::int32_t cardinality;
  char category[32];
  char name[64];
  std::uint32_t classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};

struct PClassInfoW {
  TUID cid;
  std::int32_t cardinality;
  char category[32];
  char16 name[64];
  std::uint32_t classFlags;
  char subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

static_assert(sizeof(PFactoryInfo) == 452);
static_assert(sizeof(PClassInfo) == 116);
static_assert(sizeof(PClassInfo2) == 440);
// The 16-bit strings take two bytes a character: 52 bytes up to name, 128 for name, 4 + 128 for
// flags and subcategories, then 3 * 128 make 696.
static_assert(sizeof(PClassInfoW) == 696);

class IPluginFactory : public FUnknown {
 public:
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual std::int32_t countClasses() = 0;
  virtual tresult getClassInfo(std::int32_t index, PClassInfo* info) = 0;
  // Both ids are 16 raw bytes despite the string type, and may hold zeros (kIPluginFactory2Iid
  // starts with one), so compare them with sameUid and not as text.
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
 public:
  virtual tresult getClassInfo2(std::int32_t index, PClassInfo2* info) = 0;
};

// These two methods take table slots 8 and 9, counted from 0, after FUnknown's three,
// IPluginFactory's four and getClassInfo2; a method added to a base would shift them.
class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual tresult getClassInfoUnicode(std::int32_t index,
                                      PClassInfoW* info) = 0;
  virtual tresult setHostContext(FUnknown* context) = 0;
};

}  // namespace vst3

// The module's entry points, the only symbols it exports.
#define QUORVEL_EXPORT __attribute__((visibility("default")))
extern "C" {
// C linkage keeps these names unmangled, since the host looks them up by name. ModuleEntry comes
// first and ModuleExit last, after the factory and its objects are released.
QUORVEL_EXPORT bool ModuleEntry(void* sharedLibraryHandle);
QUORVEL_EXPORT bool ModuleExit();
QUORVEL_EXPORT vst3::IPluginFactory* GetPluginFactory();
}

#endif  // QUORVEL_PLUGIN_VST3_FACTORY_H_
