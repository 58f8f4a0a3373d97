#ifndef QUORVEL_PLUGIN_PROCESSOR_H_
#define QUORVEL_PLUGIN_PROCESSOR_H_

#include <atomic>

#include "parameters.h"
#include "vst3_interfaces.h"

namespace quorvel {

// `process` shares its targets with the host's other threads without locks.
static_assert(std::atomic<double>::is_always_lock_free);

// A value that moves to a new target in a straight line over a fixed number
// of samples, and lands on it exactly.
struct Ramp {
  double value = 0.0;
  double target = 0.0;
  double step = 0.0;
  int remaining = 0;

  void snap(double to);
  void moveTo(double to, int samples);
  double next();
};

// The audio side of Quorvel: a stereo tremolo with one stereo input and one
// stereo output bus.
class Processor : public vst3::IComponent, public vst3::IAudioProcessor {
 public:
  // Made with one reference, which the caller owns.
  static Processor* create();

  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  // FUnknown
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  std::uint32_t addRef() override;
  std::uint32_t release() override;

  // IPluginBase
  vst3::tresult initialize(vst3::FUnknown* context) override;
  vst3::tresult terminate() override;

  // IComponent
  vst3::tresult getControllerClassId(vst3::TUID classId) override;
  vst3::tresult setIoMode(std::int32_t mode) override;
  std::int32_t getBusCount(std::int32_t type, std::int32_t dir) override;
  vst3::tresult getBusInfo(std::int32_t type, std::int32_t dir,
                           std::int32_t index, vst3::BusInfo& bus) override;
  vst3::tresult getRoutingInfo(vst3::RoutingInfo& in,
                               vst3::RoutingInfo& out) override;
  vst3::tresult activateBus(std::int32_t type, std::int32_t dir,
                            std::int32_t index, vst3::TBool state) override;
  vst3::tresult setActive(vst3::TBool state) override;
  vst3::tresult setState(vst3::IBStream* state) override;
  vst3::tresult getState(vst3::IBStream* state) override;

  // IAudioProcessor
  vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs,
                                   std::int32_t numIns,
                                   vst3::SpeakerArrangement* outputs,
                                   std::int32_t numOuts) override;
  vst3::tresult getBusArrangement(std::int32_t dir, std::int32_t index,
                                  vst3::SpeakerArrangement& arr) override;
  vst3::tresult canProcessSampleSize(std::int32_t size) override;
  std::uint32_t getLatencySamples() override;
  vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
  vst3::tresult setProcessing(vst3::TBool state) override;
  vst3::tresult process(vst3::ProcessData& data) override;
  std::uint32_t getTailSamples() override;

 private:
  Processor() = default;
  ~Processor() = default;

  // Starts the sound afresh: phase 0, smoothed values at their targets.
  void reset();
  // Takes the last value of each parameter the host changed in this block.
  void readChanges(vst3::IParameterChanges* changes);
  // Fills `gains` with the next `count` gains; true when they all pass the
  // input through untouched (bypassed).
  bool nextGains(double* gains, int count);
  // Hands the block's peak to the host as the output level.
  void writeOutputLevel(vst3::ProcessData& data);
  template <typename Sample>
  void run(vst3::ProcessData& data,
           Sample** (*buffers)(vst3::AudioBusBuffers&));

  std::atomic<std::uint32_t> references_{1};
  // Targets, written by the host's parameter changes and by setState.
  std::atomic<double> rate_{Settings().rate};
  std::atomic<double> depth_{Settings().depth};
  std::atomic<double> bypass_{Settings().bypass};
  std::atomic<double> sync_{Settings().sync};
  std::atomic<double> division_{Settings().division};
  // What the audio follows, one step per sample.
  Ramp rateRamp_;
  Ramp depthRamp_;
  Ramp bypassRamp_;
  double phase_ = 0.0;  // in cycles, 0 to 1
  double sampleRate_ = 44100.0;
  int rampSamples_ = 441;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_PROCESSOR_H_
