#ifndef QUORVEL_PLUGIN_PROCESSOR_H_
#define QUORVEL_PLUGIN_PROCESSOR_H_

#include <atomic>

#include "plugin/automation.h"
#include "plugin/engine/follower.h"
#include "plugin/engine/lfo.h"
#include "plugin/link.h"
#include "plugin/pending_edits.h"
#include "plugin/settings/parameters.h"
#include "plugin/vst3/connection.h"
#include "plugin/vst3/processing.h"

namespace quorvel {

// `process` shares its targets and its count of blocks with the host's other
// threads without locks.
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// The audio side of Quorvel: a tremolo with one input and one output bus,
// both stereo or both mono. A program change in its queue (the Preset
// parameter) sets every saved value at its sample, and the preset's values
// go back to the host in the same block. Connected to the controller, it
// takes the controller's edits while no audio runs, keeps those that come
// while audio runs until blocks show whether the host's queues brought them,
// and tells the controller of states it loads.
class Processor : public vst3::IComponent,
                  public vst3::IAudioProcessor,
                  public vst3::IProcessContextRequirements,
                  public vst3::IConnectionPoint {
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

  // IProcessContextRequirements
  std::uint32_t getProcessContextRequirements() override;

  // IConnectionPoint
  vst3::tresult connect(vst3::IConnectionPoint* other) override;
  vst3::tresult disconnect(vst3::IConnectionPoint* other) override;
  vst3::tresult notify(vst3::IMessage* message) override;

 private:
  // What the block's ProcessContext says of the song.
  struct Transport {
    bool hasTempo = false;
    double tempo = 0.0;     // quarter notes per minute
    bool locked = false;    // playing, with its position given
    double quarters = 0.0;  // the position at the block's first sample
  };

  Processor();
  ~Processor() = default;

  static Transport readTransport(const vst3::ProcessContext* context);

  // Buffers for one stretch of a block in the samples' own precision, kept
  // here rather than on the audio thread's stack.
  template <typename Sample>
  struct Stretch {
    alignas(64) Sample halves[Lfo::kCell];
    alignas(64) Sample gains[2][Lfo::kCell];
  };

  // Starts the sound afresh: phase 0, every value at its target; no audio
  // has run since.
  void reset();
  // Makes `settings` the targets.
  void setTargets(const Settings& settings);
  // Takes targets that setState changed since the last block.
  void takeNewTargets();
  // The targets, and the chosen preset, as Settings.
  Settings targets() const;
  // Makes the pending edits the targets if no block has been processed since
  // they came, else drops them; with `wait` false, does nothing if another
  // thread has them at that moment.
  void settlePending(bool wait);
  // Counts a block with samples, once its parameter changes are taken.
  void countBlock();
  // The depth heard at the last sample taken: none when bypassed.
  double heardDepth() const;
  // Takes the points of Sync, Division, Shape, Symmetry and the steps at
  // sample `at`.
  void takeSwitches(Automation& automation, int at, const Transport& transport);
  // The sample of the next point of Sync, Division, Shape, Symmetry or a
  // step.
  static int nextSwitch(const Automation& automation);
  // Gives the oscillator Symmetry (plain, in percent), or step `step`'s
  // level (plain, in percent), from the next sample on; with `smooth`, led
  // to the new curve.
  void setSymmetry(double percent, bool smooth);
  void setStep(int step, double percent, bool smooth);
  // Takes at once every point left in the block of the steps the Pattern
  // does not play from sample `at` to `samples`, where nothing else moves
  // the clock: a level changed where it is not heard sounds the same taken
  // early, and the block need not be cut at each point.
  void takeUnheardSteps(Automation& automation, int at, int samples);
  // The sample of the next point of Smoothing, Spread or Offset, which
  // leap rather than slide.
  static int nextLeap(const Automation& automation);
  // Takes Smoothing, Spread and Offset over `count` samples from `at`: a
  // leap goes to the oscillator as a move (led to the new curve), a
  // movement into `motion`.
  void takeLeaps(int at, int count, Lfo::Motion& motion);
  // Sets how the cycle runs from sample `at`: at the tempo's rate and locked
  // to the song's position, or at Rate.
  void followTransport(int at, const Transport& transport);
  // Keeps the targets the automation reached, and the preset it chose, for
  // getState.
  void keepTargets(const Automation& automation);
  // The plain value the block's automation left parameter `id` at.
  double reached(ParamId id) const;
  template <typename Sample>
  void run(vst3::ProcessData& data, Automation& automation,
           const Transport& transport,
           Sample** (*buffers)(vst3::AudioBusBuffers&));

  std::atomic<std::uint32_t> references_{1};
  template <typename Sample>
  Stretch<Sample>& stretch();

  // Plain values the sound heads for, by ParamId: written by setState and
  // by the automation the sound takes. setState counts its writes in
  // `stateWrites_`, so that a block reads the targets only after one.
  std::atomic<double> targets_[kSavedIdLimit];
  // The chosen preset: written by setState, the controller's messages and
  // the program changes the sound takes; only saved, never heard.
  std::atomic<int> preset_{0};
  std::atomic<std::uint32_t> stateWrites_{0};
  std::uint32_t stateWritesTaken_ = 0;
  // The targets as the audio last took them.
  double taken_[kSavedIdLimit];
  // Channels of both buses: 2 or 1.
  std::atomic<int> channels_{2};
  // A block with samples was processed since processing or the processor
  // was last switched on, and neither has been switched off since: the
  // host's parameter queues bring the edits, and the controller's messages
  // of them are late copies.
  std::atomic<bool> audioRunning_{false};
  // Blocks with samples processed, counted by `process` as each ends.
  std::atomic<std::uint64_t> blocks_{0};

  // The controller's edits that came while audio ran, until blocks show
  // whether the host's queues brought them.
  PendingEdits pending_;
  // The controller's end of the connection (main thread only).
  Link link_;

  // What the audio follows, sample by sample: rate in Hz, depth 0 to 1,
  // how far bypassed (0 to 1), Smoothing 0 to 1, and Spread and Offset in
  // cycles.
  Follower rate_;
  Follower depth_;
  Follower bypass_;
  Follower smoothing_;
  Follower spread_;
  Follower offset_;
  bool sync_ = false;
  int division_ = kDefaultDivision;
  // Symmetry and the steps' levels, plain, as the oscillator has them.
  double symmetry_ = 50.0;
  double steps_[kPatternSteps] = {};
  static_assert(kPatternSteps == kStepCount, "a parameter for every step");
  // Sync is on and the host gives a tempo.
  bool synced_ = false;
  Lfo lfo_;
  // Nothing heard since processing started.
  bool fresh_ = true;
  double sampleRate_ = 44100.0;

  // The block's parameter changes.
  Automation automation_;
  // Each stretch's values, in doubles and in the samples' precision.
  double rates_[Lfo::kCell];
  double depths_[Lfo::kCell];
  double bypasses_[Lfo::kCell];
  double smoothings_[Lfo::kCell];
  double spreads_[Lfo::kCell];
  double offsets_[Lfo::kCell];
  Stretch<float> stretch32_;
  Stretch<double> stretch64_;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_PROCESSOR_H_
