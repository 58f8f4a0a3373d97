/*
 * Carries audio, parameter changes and transport position between the host and the processor. The
 * host settles buses and speaker arrangements, gives the sample rate and largest block in
 * ProcessSetup, activates the component, and then calls process for each block. ProcessData ties a
 * block together: it points to the bus buffers, the change queues and the ProcessContext. The
 * structures are shared as raw memory with a host built separately, so the assertions below pin
 * their sizes and offsets.
 */
#ifndef QUORVEL_PLUGIN_VST3_PROCESSING_H_
#define QUORVEL_PLUGIN_VST3_PROCESSING_H_

// The audio side: buses, processing, the host's transport and the parameter
// changes handed in with each block.

#include "plugin/vst3/base.h"

namespace vst3 {

constexpr Uid kIComponentIid =
    makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
constexpr Uid kIAudioProcessorIid =
    makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
constexpr Uid kIProcessContextRequirementsIid =
    makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

// Buses and processing.
enum MediaType : std::int32_t { kAudio = 0, kEvent = 1 };
// Unscoped enums with a fixed 32-bit type convert by themselves to the std::int32_t that the
// structures and methods here use.
enum BusDirection : std::int32_t { kInput = 0, kOutput = 1 };
enum BusType : std::int32_t { kMain = 0, kAux = 1 };
enum SampleSize : std::int32_t { kSample32 = 0, kSample64 = 1 };

constexpr std::uint32_t kDefaultActive = 1;
// An arrangement has one bit per speaker, so its channel count is the number of bits set: 3 is
// bits 0 and 1. Mono has bit 19 of its own and is not the left speaker alone.
constexpr SpeakerArrangement kStereo = 3;      // left and right
constexpr SpeakerArrangement kMono = 1 << 19;  // one mono speaker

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

// Three 32-bit fields end at 12, so four bytes of padding put sampleRate at 16 and make the size
// 24.
struct ProcessSetup {
  std::int32_t processMode;
  std::int32_t symbolicSampleSize;
  std::int32_t maxSamplesPerBlock;
  double sampleRate;
};

// One bus's channels for one block. Bit c of silenceFlags marks channel c as silent, so 3 marks
// both channels of a stereo bus.
struct AudioBusBuffers {
  std::int32_t numChannels;
  std::uint64_t silenceFlags;
  // Both members share the same eight bytes, and nothing in this structure tells which applies:
  // symbolicSampleSize does, kSample32 for the float pointers and kSample64 for the double ones.
  union {
    float** channelBuffers32;
    double** channelBuffers64;
  };
};

class IParameterChanges;
// Declared by name alone, which is enough for the pointers in ProcessData; they must stay there to
// keep processContext at its offset.
class IEventList;

// The pointers are the host's and hold for the one call to process. A host may send a block with
// numSamples 0 just to deliver parameter changes, so those need reading even when there is no
// audio.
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

// Many fields mean something only when their bit in state is set: tempo needs kTempoValid, and
// projectTimeMusic needs kProjectTimeMusicValid. Test the bit before using the field, as the host
// may leave the rest unfilled.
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
// Bits combine: playing with a valid musical time and tempo is 2 + 512 + 1024 = 1538.
constexpr std::uint32_t kCycleActive = 1 << 2;
constexpr std::uint32_t kRecording = 1 << 3;
constexpr std::uint32_t kSystemTimeValid = 1 << 8;
constexpr std::uint32_t kProjectTimeMusicValid = 1 << 9;
constexpr std::uint32_t kTempoValid = 1 << 10;
constexpr std::uint32_t kBarPositionValid = 1 << 11;
constexpr std::uint32_t kCycleValid = 1 << 12;
constexpr std::uint32_t kTimeSigValid = 1 << 13;
constexpr std::uint32_t kSmpteValid = 1 << 14;
constexpr std::uint32_t kClockValid = 1 << 15;
constexpr std::uint32_t kContTimeValid = 1 << 17;
constexpr std::uint32_t kChordValid = 1 << 18;

// What a processor asks the host to fill in the ProcessContext.
constexpr std::uint32_t kNeedSystemTime = 1 << 0;
// These bits are numbered apart from the state bits and must not be mixed with them: tempo is bit
// 6 here but bit 10 in state.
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

static_assert(sizeof(BusInfo) == 276);
static_assert(sizeof(ProcessSetup) == 24);
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessData, inputs) == 24);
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
// The field ends at 108, and the doubles' 8-byte alignment rounds the structure up to 112.
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);

// Method order is the binary contract: the host calls by table slot. A virtual destructor or a
// method put in between would move every later slot.
class IComponent : public IPluginBase {
 public:
  virtual tresult getControllerClassId(TUID classId) = 0;
  virtual tresult setIoMode(std::int32_t mode) = 0;
  virtual std::int32_t getBusCount(std::int32_t type, std::int32_t dir) = 0;
  virtual tresult getBusInfo(std::int32_t type, std::int32_t dir,
                             std::int32_t index, BusInfo& bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo& in, RoutingInfo& out) = 0;
  virtual tresult activateBus(std::int32_t type, std::int32_t dir,
                              std::int32_t index, TBool state) = 0;
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
};

class IAudioProcessor : public FUnknown {
 public:
  // A processor that cannot take the proposed arrangements returns kResultFalse, and the host can
  // then ask getBusArrangement what it has instead.
  virtual tresult setBusArrangements(SpeakerArrangement* inputs,
                                     std::int32_t numIns,
                                     SpeakerArrangement* outputs,
                                     std::int32_t numOuts) = 0;
  virtual tresult getBusArrangement(std::int32_t dir, std::int32_t index,
                                    SpeakerArrangement& arr) = 0;
  // The answer is kResultTrue, which is 0, or kResultFalse, which is 1, so compare it with the
  // constant; used as a bool it reads backwards.
  virtual tresult canProcessSampleSize(std::int32_t symbolicSampleSize) = 0;
  virtual std::uint32_t getLatencySamples() = 0;
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  // Runs on the audio thread, where waiting on a lock or allocating memory can make the sound drop
  // out.
  virtual tresult process(ProcessData& data) = 0;
  virtual std::uint32_t getTailSamples() = 0;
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
  // The offset counts samples from the start of the block, and the value is normalized. Points
  // come in time order, so the one at getPointCount() - 1 is the parameter's value when the block
  // ends.
  virtual tresult getPoint(std::int32_t index, std::int32_t& sampleOffset,
                           ParamValue& value) = 0;
  virtual tresult addPoint(std::int32_t sampleOffset, ParamValue value,
                           std::int32_t& index) = 0;
};

class IParameterChanges : public FUnknown {
 public:
  // Counts the queues, one for each parameter changed in this block, not the plug-in's parameters.
  // An index here is therefore no ParamID; the queue's getParameterId gives that.
  virtual std::int32_t getParameterCount() = 0;
  virtual IParamValueQueue* getParameterData(std::int32_t index) = 0;
  virtual IParamValueQueue* addParameterData(const ParamID& id,
                                             std::int32_t& index) = 0;
};

}  // namespace vst3

#endif  // QUORVEL_PLUGIN_VST3_PROCESSING_H_
