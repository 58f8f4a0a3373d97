/*
 * Declares the binary contract between a VST3 host and the plug-in: result codes, identifiers,
 * structures passed by address, and the interfaces called through their tables. A host enters
 * through the exported C functions, takes the factory from GetPluginFactory(), creates objects
 * with createInstance(), and reaches their other interfaces through queryInterface(). For each
 * block of audio, one ProcessData carries the buffers, parameter changes, events and transport to
 * IAudioProcessor::process(). The two sides are built separately, so a moved method or field still
 * compiles but makes them misread each other; the static_asserts catch part of this.
 */
#ifndef QUORVEL_PLUGIN_VST3_INTERFACES_H_
#define QUORVEL_PLUGIN_VST3_INTERFACES_H_

// The part of the VST3 binary interface (x86-64 Linux) that Quorvel and its
// host test use, declared here from the published layout: interfaces are
// classes of pure virtual methods in their table order, structures keep the
// host's field order and natural alignment.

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

// Success is zero, and kResultTrue is the same value, so a tresult must be compared with a
// constant: used as a condition, kResultFalse (1) would count as true.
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

// constexpr, so the identifiers below are constants built by the compiler and need no start-up
// code in the library.
constexpr Uid makeUid(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                      std::uint32_t d) {
  Uid uid{};
  const std::uint32_t words[4] = {a, b, c, d};
  for (int i = 0; i < 16; ++i) {
    // For the word 0x22888DDB, i = 0 shifts by 24 and stores 0x22, i = 1 shifts by 16 and stores
    // 0x88, and i = 3 shifts by 0 and stores 0xDB; i = 4 starts the next word. Copying the words
    // whole would store 0xDB first, since x86-64 is little-endian.
    uid.bytes[i] =
        static_cast<unsigned char>(words[i / 4] >> (24 - 8 * (i % 4)));
  }
  return uid;
}

// True when the 16 bytes at `id` are `uid`.
inline bool sameUid(const void* id, const Uid& uid) {
  // Read as unsigned: TUID is an array of char, which is signed on this platform, so a byte 0xDB
  // would compare as -37 against 219 and never match. `id` must point to 16 readable bytes.
  const unsigned char* p = static_cast<const unsigned char*>(id);
  for (int i = 0; i < 16; ++i) {
    if (p[i] != uid.bytes[i]) return false;
  }
  return true;
}

// A wrong digit in one of these identifiers gives no compile error; queryInterface() comparisons
// just stop matching.
constexpr Uid kFUnknownIid =
    makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
constexpr Uid kIPluginBaseIid =
    makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
constexpr Uid kIPluginFactoryIid =
    makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
constexpr Uid kIPluginFactory2Iid =
    makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
constexpr Uid kIPluginFactory3Iid =
    makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
constexpr Uid kIComponentIid =
    makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
constexpr Uid kIAudioProcessorIid =
    makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
constexpr Uid kIEditControllerIid =
    makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
constexpr Uid kIBStreamIid =
    makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
constexpr Uid kIProcessContextRequirementsIid =
    makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

// Factory and class descriptions.
constexpr std::int32_t kFactoryUnicode = 16;
constexpr std::int32_t kManyInstances = 0x7FFFFFFF;

// Text sits in fixed arrays, terminator included, so `vendor` holds at most 63 characters. 64 +
// 256 + 128 + 4 gives 452 bytes with no padding.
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

// The first four fields repeat PClassInfo and fill the same 116 bytes; the rest adds 4 + 128 + 3 *
// 64 = 324, making 440.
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

// Only name, vendor, version and sdkVersion widen to char16; the two category fields stay char, so
// this cannot be filled by widening every string of PClassInfo2.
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

// Buses, processing and parameters.
enum MediaType : std::int32_t { kAudio = 0, kEvent = 1 };
// The enums have a fixed 32-bit type, and the methods below take plain std::int32_t, so a media
// type and a direction passed in the wrong order still compile.
enum BusDirection : std::int32_t { kInput = 0, kOutput = 1 };
enum BusType : std::int32_t { kMain = 0, kAux = 1 };
enum SampleSize : std::int32_t { kSample32 = 0, kSample64 = 1 };

constexpr std::uint32_t kDefaultActive = 1;
// Each set bit stands for one speaker, so the number of set bits is the number of channels: 3 has
// two, 1 << 19 has one.
constexpr SpeakerArrangement kStereo = 3;      // left and right
constexpr SpeakerArrangement kMono = 1 << 19;  // one mono speaker
// ParameterInfo flags.
constexpr std::int32_t kCanAutomate = 1 << 0;
constexpr std::int32_t kIsReadOnly = 1 << 1;
constexpr std::int32_t kIsList = 1 << 3;
constexpr std::int32_t kIsBypass = 1 << 16;

struct BusInfo {
  std::int32_t mediaType;
  std::int32_t direction;
  std::int32_t channelCount;
  String128 name;
  std::int32_t busType;
  std::uint32_t flags;
};

struct RoutingInfo {
  std::int32_t mediaType;
  std::int32_t busIndex;
  std::int32_t channel;
};

// Three 32-bit fields end at byte 12; alignment puts sampleRate at 16, for 24 bytes in all.
struct ProcessSetup {
  std::int32_t processMode;
  std::int32_t symbolicSampleSize;
  std::int32_t maxSamplesPerBlock;
  double sampleRate;
};

struct AudioBusBuffers {
  std::int32_t numChannels;
  std::uint64_t silenceFlags;
  // Both pointers share offset 16. Which one may be read follows from symbolicSampleSize in
  // ProcessData, as nothing in this structure tells them apart.
  union {
    float** channelBuffers32;
    double** channelBuffers64;
  };
};

class IParameterChanges;
class IEventList;

// Five 32-bit fields take 20 bytes and 4 bytes of padding follow, so the seven pointers start at
// 24 and end at 80.
struct ProcessData {
  std::int32_t processMode;
  std::int32_t symbolicSampleSize;
  std::int32_t numSamples;
  std::int32_t numInputs;
  std::int32_t numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  // Writing `struct` here also declares ProcessContext in the namespace, since its definition
  // comes later.
  struct ProcessContext* processContext;  // may be null
};

// Where the host's transport is, handed in with each block.
struct Chord {
  std::uint8_t keyNote;
  std::uint8_t rootNote;
  std::int16_t chordMask;
};

struct FrameRate {
  std::uint32_t framesPerSecond;
  std::uint32_t flags;
};

// A field with a matching Valid bit in `state` may be read only when that bit is set. After
// samplesToNextClock at 104, 4 bytes of tail padding bring the size to 112, a multiple of 8.
struct ProcessContext {
  std::uint32_t state;
  double sampleRate;
  std::int64_t projectTimeSamples;
  std::int64_t systemTime;
  std::int64_t continousTimeSamples;
  double projectTimeMusic;  // in quarter notes
  double barPositionMusic;
  double cycleStartMusic;
  double cycleEndMusic;
  double tempo;  // in beats (quarter notes) per minute
  std::int32_t timeSigNumerator;
  std::int32_t timeSigDenominator;
  Chord chord;
  std::int32_t smpteOffsetSubframes;
  FrameRate frameRate;
  std::int32_t samplesToNextClock;
};

// ProcessContext::state bits.
constexpr std::uint32_t kPlaying = 1 << 1;
constexpr std::uint32_t kCycleActive = 1 << 2;
constexpr std::uint32_t kRecording = 1 << 3;
// From here on the bits tell which fields are filled, not what the transport does. A state of
// 0x602 means playing (0x2) with projectTimeMusic (0x200) and tempo (0x400) valid.
constexpr std::uint32_t kSystemTimeValid = 1 << 8;
constexpr std::uint32_t kProjectTimeMusicValid = 1 << 9;
constexpr std::uint32_t kTempoValid = 1 << 10;
constexpr std::uint32_t kBarPositionValid = 1 << 11;
// Not the same as kCycleActive: this one covers cycleStartMusic and cycleEndMusic, that one
// whether looping is on.
constexpr std::uint32_t kCycleValid = 1 << 12;
constexpr std::uint32_t kTimeSigValid = 1 << 13;
constexpr std::uint32_t kSmpteValid = 1 << 14;
constexpr std::uint32_t kClockValid = 1 << 15;
constexpr std::uint32_t kContTimeValid = 1 << 17;
constexpr std::uint32_t kChordValid = 1 << 18;

// What a processor asks the host to fill in the ProcessContext.
constexpr std::uint32_t kNeedSystemTime = 1 << 0;
// These bits are numbered independently of the state bits: tempo is bit 6 here but bit 10 there,
// and bit 10 here is kNeedTransportState. Mixing the two sets compiles without complaint.
constexpr std::uint32_t kNeedContinousTimeSamples = 1 << 1;
constexpr std::uint32_t kNeedProjectTimeMusic = 1 << 2;
constexpr std::uint32_t kNeedBarPositionMusic = 1 << 3;
constexpr std::uint32_t kNeedCycleMusic = 1 << 4;
constexpr std::uint32_t kNeedSamplesToNextClock = 1 << 5;
constexpr std::uint32_t kNeedTempo = 1 << 6;
constexpr std::uint32_t kNeedTimeSignature = 1 << 7;
constexpr std::uint32_t kNeedChord = 1 << 8;
constexpr std::uint32_t kNeedFrameRate = 1 << 9;
constexpr std::uint32_t kNeedTransportState = 1 << 10;

// The id and three 256-byte strings end at 772, and stepCount brings that to 776, so the double is
// aligned without padding and the total is 792.
struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Zero means a continuous parameter; n means n + 1 distinct values, so an on/off switch has 1.
  std::int32_t stepCount;
  ParamValue defaultNormalizedValue;
  std::int32_t unitId;
  std::int32_t flags;
};

// A size check catches added, lost or resized fields but not two fields of equal size swapped; the
// offsetof checks below cover that for ProcessContext.
static_assert(sizeof(PFactoryInfo) == 452);
static_assert(sizeof(PClassInfo) == 116);
static_assert(sizeof(PClassInfo2) == 440);
static_assert(sizeof(PClassInfoW) == 696);
static_assert(sizeof(BusInfo) == 276);
static_assert(sizeof(ProcessSetup) == 24);
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessData, inputs) == 24);
static_assert(sizeof(ParameterInfo) == 792);
static_assert(sizeof(ProcessContext) == 112);
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, projectTimeSamples) == 16);
static_assert(offsetof(ProcessContext, systemTime) == 24);
static_assert(offsetof(ProcessContext, continousTimeSamples) == 32);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40);
static_assert(offsetof(ProcessContext, barPositionMusic) == 48);
static_assert(offsetof(ProcessContext, cycleStartMusic) == 56);
static_assert(offsetof(ProcessContext, cycleEndMusic) == 64);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, timeSigDenominator) == 84);
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 92);
static_assert(offsetof(ProcessContext, frameRate) == 96);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);

// Interfaces, each method in its place in the table.
class FUnknown {
 public:
  // `iid` is really a pointer here, so sizeof would give 8, not 16; sameUid() compares the full
  // identifier. On success the caller owns a reference and gives it back with release().
  virtual tresult queryInterface(const TUID iid, void** obj) = 0;
  virtual std::uint32_t addRef() = 0;
  // Objects end through release(). There is no virtual destructor, as declaring one would add
  // table entries and shift the methods of every derived interface.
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

class IPluginFactory : public FUnknown {
 public:
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual std::int32_t countClasses() = 0;
  virtual tresult getClassInfo(std::int32_t index, PClassInfo* info) = 0;
  // `cid` and `iid` are typed as C strings but hold 16 raw bytes without a terminator.
  // kFUnknownIid starts with zero bytes, so string functions would take it for empty text.
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
 public:
  virtual tresult getClassInfo2(std::int32_t index, PClassInfo2* info) = 0;
};

// Each factory version extends the previous table at its end: counting from 0, getClassInfo2 is
// entry 7, getClassInfoUnicode 8 and setHostContext 9. One object can therefore serve all three
// versions through the same pointer.
class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual tresult getClassInfoUnicode(std::int32_t index,
                                      PClassInfoW* info) = 0;
  virtual tresult setHostContext(FUnknown* context) = 0;
};

class IComponent : public IPluginBase {
 public:
  virtual tresult getControllerClassId(TUID classId) = 0;
  virtual tresult setIoMode(std::int32_t mode) = 0;
  virtual std::int32_t getBusCount(std::int32_t type, std::int32_t dir) = 0;
  // A reference crosses the binary boundary as an address, like a pointer, but the callee cannot
  // properly test it for null.
  virtual tresult getBusInfo(std::int32_t type, std::int32_t dir,
                             std::int32_t index, BusInfo& bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo& in, RoutingInfo& out) = 0;
  virtual tresult activateBus(std::int32_t type, std::int32_t dir,
                              std::int32_t index, TBool state) = 0;
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
};

// Not derived from IComponent, so a class implementing both has two tables at different addresses;
// queryInterface() must return the pointer converted to the interface asked for.
class IAudioProcessor : public FUnknown {
 public:
  virtual tresult setBusArrangements(SpeakerArrangement* inputs,
                                     std::int32_t numIns,
                                     SpeakerArrangement* outputs,
                                     std::int32_t numOuts) = 0;
  virtual tresult getBusArrangement(std::int32_t dir, std::int32_t index,
                                    SpeakerArrangement& arr) = 0;
  virtual tresult canProcessSampleSize(std::int32_t symbolicSampleSize) = 0;
  virtual std::uint32_t getLatencySamples() = 0;
  // Called while the component is inactive, before setActive() and process(), which makes it the
  // place to learn maxSamplesPerBlock and the sample rate.
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData& data) = 0;
  virtual std::uint32_t getTailSamples() = 0;
};

class IEditController : public IPluginBase {
 public:
  // Takes the state saved by the component, while setState() below takes the controller's own. The
  // signatures are equal, so swapping them goes unnoticed by the compiler.
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual std::int32_t getParameterCount() = 0;
  virtual tresult getParameterInfo(std::int32_t paramIndex,
                                   ParameterInfo& info) = 0;
  // `string` arrives as a bare pointer; the callee itself has to stay within 128 units, terminator
  // included.
  virtual tresult getParamStringByValue(ParamID id, ParamValue normalized,
                                        String128 string) = 0;
  virtual tresult getParamValueByString(ParamID id, char16* string,
                                        ParamValue& normalized) = 0;
  // Normalized values run from 0 to 1, plain ones in the parameter's own units. Both are
  // ParamValue, so the type does not keep them apart.
  virtual ParamValue normalizedParamToPlain(ParamID id,
                                            ParamValue normalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plain) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult setComponentHandler(FUnknown* handler) = 0;
  // Returned as FUnknown*, yet the host calls view methods through it, so it must point at the
  // object's view interface.
  virtual FUnknown* createView(FIDString name) = 0;
};

class IProcessContextRequirements : public FUnknown {
 public:
  virtual std::uint32_t getProcessContextRequirements() = 0;
};

// Host objects handed to `process`.
class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID getParameterId() = 0;
  virtual std::int32_t getPointCount() = 0;
  // sampleOffset counts from the start of the current block, so a change can take effect partway
  // through it.
  virtual tresult getPoint(std::int32_t index, std::int32_t& sampleOffset,
                           ParamValue& value) = 0;
  virtual tresult addPoint(std::int32_t sampleOffset, ParamValue value,
                           std::int32_t& index) = 0;
};

class IParameterChanges : public FUnknown {
 public:
  virtual std::int32_t getParameterCount() = 0;
  // Reading goes in two levels: an index below getParameterCount() selects a queue, then an index
  // below getPointCount() selects a point in it. The index is not a ParamID; the queue's
  // getParameterId() gives that.
  virtual IParamValueQueue* getParameterData(std::int32_t index) = 0;
  virtual IParamValueQueue* addParameterData(const ParamID& id,
                                             std::int32_t& index) = 0;
};

}  // namespace vst3

// The module's entry points, the only symbols it exports.
#define QUORVEL_EXPORT __attribute__((visibility("default")))
extern "C" {
// extern "C" keeps the names unmangled so the host can look them up. ModuleEntry() comes before
// the factory is requested, and ModuleExit() after the last object is released.
QUORVEL_EXPORT bool ModuleEntry(void* sharedLibraryHandle);
QUORVEL_EXPORT bool ModuleExit();
QUORVEL_EXPORT vst3::IPluginFactory* GetPluginFactory();
}

#endif  // QUORVEL_PLUGIN_VST3_INTERFACES_H_
