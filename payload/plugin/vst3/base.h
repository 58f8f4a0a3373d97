#ifndef QUORVEL_PLUGIN_VST3_BASE_H_
#define QUORVEL_PLUGIN_VST3_BASE_H_

// The VST3 binary interface (x86-64 Linux) as Quorvel and its tests use it,
// declared here from the published layout: interfaces are classes of pure
// virtual methods in their table order, structures keep the host's field
// order and natural alignment. This file holds what every part of it shares:
// the basic types, results, interface ids, FUnknown and the host's streams.

#include <cstddef>
#include <cstdint>

namespace vst3 {

using tresult = std::int32_t;
using TBool = std::uint8_t;
using char16 = char16_t;
using ParamID = std::uint32_t;
using ParamValue = double;
using SpeakerArrangement = std::uint64_t;
using String128 = char16[128];
using TUID = char[16];
using FIDString = const char*;

constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kNoInterface = -1;

// An interface identifier: its four 32-bit words, each stored big-endian.
struct Uid {
  unsigned char bytes[16];
};

constexpr Uid makeUid(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                      std::uint32_t d) {
  Uid uid{};
  const std::uint32_t words[4] = {a, b, c, d};
  for (int i = 0; i < 16; ++i) {
    uid.bytes[i] =
        static_cast<unsigned char>(words[i / 4] >> (24 - 8 * (i % 4)));
  }
  return uid;
}

// True when the 16 bytes at `id` are `uid`.
inline bool sameUid(const void* id, const Uid& uid) {
  const unsigned char* p = static_cast<const unsigned char*>(id);
  for (int i = 0; i < 16; ++i) {
    if (p[i] != uid.bytes[i]) return false;
  }
  return true;
}

// `uid` as the TUID that queryInterface takes.
inline const char* tuid(const Uid& uid) {
  return reinterpret_cast<const char*>(uid.bytes);
}

constexpr Uid kFUnknownIid =
    makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
constexpr Uid kIPluginBaseIid =
    makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
constexpr Uid kIBStreamIid =
    makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

class FUnknown {
 public:
  virtual tresult queryInterface(const TUID iid, void** obj) = 0;
  virtual std::uint32_t addRef() = 0;
  virtual std::uint32_t release() = 0;
};

class IBStream : public FUnknown {
 public:
  virtual tresult read(void* buffer, std::int32_t numBytes,
                       std::int32_t* numBytesRead) = 0;
  virtual tresult write(void* buffer, std::int32_t numBytes,
                        std::int32_t* numBytesWritten) = 0;
  virtual tresult seek(std::int64_t pos, std::int32_t mode,
                       std::int64_t* result) = 0;
  virtual tresult tell(std::int64_t* pos) = 0;
};

class IPluginBase : public FUnknown {
 public:
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
};

}  // namespace vst3

#endif  // QUORVEL_PLUGIN_VST3_BASE_H_
