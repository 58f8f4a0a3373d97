// What the user sets is what the host saves and loads, whether or not audio
// runs, and when it stopped without the host saying so: edits made through
// the controller, as the plug-in's panel and a host's own controls make
// them, reach the processor's state; a saved plug-in loads in every order
// hosts use into processor, controller and the host's copy of the values
// alike; and while audio runs, an edit is taken once, from the host's
// queues, without a click, and a late echo changes neither the sound nor,
// once a block has passed, the state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

std::vector<std::string> operator+(std::vector<std::string> first,
                                   const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// The texts of Symmetry and the steps at their defaults.
const std::vector<std::string> kPatternDefaults = {
    "50 %", "100 %", "0 %", "100 %", "0 %", "100 %",
    "0 %",  "100 %", "0 %", "100 %", "0 %", "100 %",
    "0 %",  "100 %", "0 %", "100 %", "0 %"};

// What the report's user set: Rate 6.99 Hz, Depth 80 %, Sync On, Division
// 1/32; Bypass stays Off; and Shape Ramp Up, Smoothing 35 %, Spread 90°,
// Offset 270° (the texts' degree sign as narrow() gives it), Symmetry
// 62.5 % and Step 2 at 60 %. In the order of kSavedParamIds.
const std::vector<double> kSetPlain = {
    6.99, 80.0, 0.0, 1.0, 13.0, 3.0, 35.0, 90.0, 270.0, 62.5, 100, 60,  100,
    0,    100,  0,   100, 0,    100, 0,    100,  0,     100,  0,   100, 0};
const std::vector<std::string> kSetTexts =
    std::vector<std::string>{"6.99 Hz", "80.0 %",  "Off",   "On",
                             "1/32",    "Ramp Up", "35 %",  "90\xB0",
                             "270\xB0", "62.5 %",  "100 %", "60 %"} +
    std::vector<std::string>(kPatternDefaults.begin() + 3,
                             kPatternDefaults.end());
// The state that sounds as what was set.
const std::string kSetState = quorvelState(kSetPlain, 0);
// The texts of the shapes' parameters at their defaults.
const std::vector<std::string> kShapeDefaults =
    std::vector<std::string>{"Sine", "0 %", "0\xB0", "0\xB0"} +
    kPatternDefaults;

// The samples a 10 ms ramp takes at 48 kHz, and the largest step between
// two samples of a gain that turns at up to 20 Hz while its depth is led
// across its whole range in one ramp.
const double kLargestStep = 1.0 / kRampSamples + kPi * 20 / kRate + 1e-9;

const char* nameOf(LoadOrder order) {
  switch (order) {
    case LoadOrder::kAll:
      return "processor, component state, controller's own";
    case LoadOrder::kWithoutControllerState:
      return "processor, component state";
    case LoadOrder::kProcessorAlone:
      return "processor alone";
    case LoadOrder::kControllerAlone:
      return "controller's own alone";
  }
  return "";
}

// Everything agrees with `texts`: the controller's values, the host's copy
// of them and the processor's state.
void expectAgreement(ConnectedPlugin& plugin,
                     const std::vector<std::string>& texts) {
  EXPECT_EQ(plugin.controllerTexts(), texts) << "the controller";
  EXPECT_EQ(plugin.hostTexts(), texts) << "the host's copy";
  EXPECT_EQ(textsOf(plugin.controller(), plugin.processorValues()), texts)
      << "the processor's state";
}

// Plays `blocks` blocks of 512 ones (64-bit: the output is the gain) through
// `plugin` and `reference` alike, the first half with no transport and the
// rest playing at 120 BPM, and returns the largest difference.
double soundDifference(RunningProcessor& plugin, RunningProcessor& reference,
                       int blocks);

// The state `component` saves now.
std::string stateOf(vst3::IComponent* component) {
  MemoryStream saved;
  EXPECT_EQ(component->getState(&saved), vst3::kResultOk);
  return saved.bytes();
}

using Changes = std::vector<std::pair<vst3::ParamID, double>>;

// Plays one block of 512 ones (64-bit: the output is the gain) through
// `plugin` with the host's queue `changes` and through `reference` with
// `referenceChanges`; adds the plug-in's left channel to `heard` and
// returns the largest difference.
double twinBlock(RunningProcessor& plugin, const Changes& changes,
                 RunningProcessor& reference, const Changes& referenceChanges,
                 Channel& heard) {
  ParameterChanges queue, referenceQueue;
  for (const auto& [id, value] : changes) queue.set(id, value);
  for (const auto& [id, value] : referenceChanges) {
    referenceQueue.set(id, value);
  }
  const Stereo out = plugin.block(ones(512), &queue);
  const Stereo expected = reference.block(ones(512), &referenceQueue);
  heard.insert(heard.end(), out[0].begin(), out[0].end());
  double largest = 0;
  for (int c = 0; c < 2; ++c) {
    for (int n = 0; n < 512; ++n) {
      largest = std::max(largest, std::fabs(out[c][n] - expected[c][n]));
    }
  }
  return largest;
}

double soundDifference(RunningProcessor& plugin, RunningProcessor& reference,
                       int blocks) {
  vst3::ProcessContext context = playingFromTheStart();
  vst3::ProcessContext referenceContext = context;
  double largest = 0;
  for (int b = 0; b < blocks; ++b) {
    if (b == blocks / 2) {
      plugin.follow(&context);
      reference.follow(&referenceContext);
    }
    const Stereo out = plugin.block(ones(512));
    const Stereo expected = reference.block(ones(512));
    for (int c = 0; c < 2; ++c) {
      for (int n = 0; n < 512; ++n) {
        largest = std::max(largest, std::fabs(out[c][n] - expected[c][n]));
      }
    }
  }
  plugin.follow(nullptr);
  reference.follow(nullptr);
  return largest;
}

TEST_F(PluginHostTest, EditsWithoutAudioAreSavedAndLoadInEveryOrder) {
  enum class Way { kPanel, kHostControls };
  struct Editing {
    const char* name;
    Way way;
    bool floats;  // the host keeps values as 32-bit floats
  };
  const Editing editings[] = {
      {"panel, host keeps floats", Way::kPanel, true},
      {"panel, host keeps doubles", Way::kPanel, false},
      {"host's own controls, floats", Way::kHostControls, true},
  };
  struct Loading {
    LoadOrder order;
    bool sameInstances;  // straight back, as a host's "test save/load"
  };
  const Loading loadings[] = {
      {LoadOrder::kAll, true},
      {LoadOrder::kAll, false},
      {LoadOrder::kWithoutControllerState, false},
      {LoadOrder::kProcessorAlone, false},
      {LoadOrder::kControllerAlone, false},
  };
  for (const Editing& e : editings) {
    for (const Loading& l : loadings) {
      SCOPED_TRACE(
          std::string(e.name) + "; loaded " + nameOf(l.order) +
          (l.sameInstances ? ", into the same instances" : ", into new ones"));
      HostApplication host;
      {
        ConnectedPlugin edited(factory(), host, e.floats);
        ASSERT_TRUE(edited.ready());
        for (size_t i = 0; i < kSavedParamIds.size(); ++i) {
          const vst3::ParamID id = kSavedParamIds[i];
          if (id == kBypass) continue;
          const double normalized =
              edited.controller()->plainParamToNormalized(id, kSetPlain[i]);
          if (e.way == Way::kPanel) {
            edited.panelEdit(id, normalized);
          } else {
            edited.hostEdit(id, normalized);
          }
        }
        // The host reads every value when it loads the plug-in.
      for (vst3::ParamID id : kSavedParamIds) {
        edited.handler().setHostValue(
            id, edited.controller()->getParamNormalized(id));
      }
        // No audio has run: the processor knows the edits all the same.
        expectAgreement(edited, kSetTexts);
        const SavedPlugin saved = edited.save();

        std::unique_ptr<ConnectedPlugin> fresh;
        if (!l.sameInstances) {
          fresh = std::make_unique<ConnectedPlugin>(factory(), host, e.floats);
          ASSERT_TRUE(fresh->ready());
        }
        ConnectedPlugin& loaded = l.sameInstances ? edited : *fresh;
        loaded.load(saved, l.order);
        expectAgreement(loaded, kSetTexts);
        // The host saves again what it loaded.
        const SavedPlugin again = loaded.save();
        EXPECT_EQ(again.component, saved.component);
        EXPECT_EQ(again.controller, saved.controller);
        EXPECT_EQ(loaded.handler().restarts(), 0);

        // And it sounds as what was set.
        loaded.handler().takeQueued();
        loaded.processor().start();
        RunningProcessor reference(factory(), kRate, vst3::kSample64,
                                   kSetState);
        EXPECT_LT(soundDifference(loaded.processor(), reference, 40), 1e-5);
      }
      EXPECT_EQ(host.references(), 0);
      EXPECT_EQ(host.alive(), 0);
    }
  }
}

TEST_F(PluginHostTest, AStateSavedWithStaleProcessorValuesLoadsAsTheProcessor) {
  // What an earlier version saved in a host that never processed: the
  // processor's defaults beside the controller's edits. The processor's
  // state is what plays, so it is what everything shows after loading.
  const SavedPlugin stale = {quorvelState(4.0, 50.0, 0.0, 0.0, 8.0), kSetState};
  const std::vector<std::string> defaults =
      std::vector<std::string>{"4.00 Hz", "50.0 %", "Off", "Off", "1/8"} +
      kShapeDefaults;
  for (LoadOrder order : {LoadOrder::kAll, LoadOrder::kWithoutControllerState,
                          LoadOrder::kProcessorAlone}) {
    SCOPED_TRACE(nameOf(order));
    HostApplication host;
    ConnectedPlugin plugin(factory(), host, true);
    ASSERT_TRUE(plugin.ready());
    // Whatever the controller held before.
    plugin.panelEdit(kDepth, 0.3);
    plugin.load(stale, order);
    expectAgreement(plugin, defaults);
  }
}

TEST_F(PluginHostTest, AudioStartsFromTheEditsMadeBeforeIt) {
  HostApplication host;
  ConnectedPlugin plugin(factory(), host, true);
  ASSERT_TRUE(plugin.ready());
  for (size_t i = 0; i < kSavedParamIds.size(); ++i) {
    const vst3::ParamID id = kSavedParamIds[i];
    plugin.panelEdit(
        id, plugin.controller()->plainParamToNormalized(id, kSetPlain[i]));
  }
  plugin.processor().start();
  RunningProcessor reference(factory(), kRate, vst3::kSample64, kSetState);
  // The host hands in the edits it queued with the first block, as hosts
  // do; they change nothing the processor has not already taken.
  ParameterChanges first, none;
  for (const auto& [id, value] : plugin.handler().takeQueued()) {
    first.set(id, value);
  }
  const Stereo out = plugin.processor().block(ones(512), &first);
  const Stereo expected = reference.block(ones(512), &none);
  double largest = 0;
  for (int n = 0; n < 512; ++n) {
    largest = std::max(largest, std::fabs(out[0][n] - expected[0][n]));
  }
  EXPECT_LT(largest, 1e-5);
  EXPECT_LT(soundDifference(plugin.processor(), reference, 20), 1e-5);
}

// One change a test host makes at the start of a block: an edit on the
// plug-in's panel, an edit in the host's own controls, a point of
// automation in the queue, or the host's late echo of an automation value
// to the controller (as Ardour sends them from its UI thread).
struct Event {
  int block;
  char kind;  // 'p'anel, 'h'ost control, 'a'utomation, 'e'cho
  vst3::ParamID id;
  double normalized;
};

// Makes `e` happen to `plugin`: an edit or echo at once, a point of
// automation added to `points` for the block's queue.
void happen(const Event& e, ConnectedPlugin& plugin, Changes& points) {
  switch (e.kind) {
    case 'p':
      plugin.panelEdit(e.id, e.normalized);
      break;
    case 'h':
      plugin.hostEdit(e.id, e.normalized);
      break;
    case 'e':
      ASSERT_EQ(plugin.controller()->setParamNormalized(e.id, e.normalized),
                vst3::kResultOk);
      break;
    case 'a':
      points.emplace_back(e.id, e.normalized);
      break;
  }
}

TEST_F(PluginHostTest, WhileAudioRunsEachEditIsTakenOnceFromTheQueues) {
  const double rate10 = rateNormalized(10.0);
  const std::vector<Event> events = {
      {4, 'p', kDepth, 0.9},
      {6, 'e', kDepth, 0.9},
      // Depth automated down while Rate is turned on the panel.
      {10, 'a', kDepth, 0.8},
      {11, 'a', kDepth, 0.6},
      {12, 'a', kDepth, 0.4},
      {12, 'p', kRate_, rate10},
      {13, 'a', kDepth, 0.2},
      {13, 'e', kDepth, 0.8},  // late, from three blocks before
      {14, 'e', kDepth, 0.6},
      {15, 'e', kDepth, 0.4},
      {16, 'e', kDepth, 0.2},
      {20, 'h', kSync, 1.0},
      {22, 'p', kDivision, 5.0 / 13},
      {24, 'a', kDepth, 1.0},
      {25, 'p', kDepth, 0.5},  // both at once: panel and automation
      {25, 'a', kRate_, rateNormalized(3.0)},
      {30, 'e', kDepth, 1.0},  // a stale echo after everything
      {30, 'e', kRate_, rateNormalized(3.0)},
  };
  for (bool floats : {false, true}) {
    SCOPED_TRACE(floats ? "host keeps floats" : "host keeps doubles");
    HostApplication host;
    ConnectedPlugin plugin(factory(), host, floats);
    ASSERT_TRUE(plugin.ready());
    plugin.processor().start();
    RunningProcessor reference(factory(), kRate, vst3::kSample64);
    vst3::ProcessContext context = playingFromTheStart();
    vst3::ProcessContext referenceContext = context;
    plugin.processor().follow(&context);
    reference.follow(&referenceContext);
    Channel heard, expected;
    for (int b = 0; b < 36; ++b) {
      Changes points;
      for (const Event& e : events) {
        if (e.block != b) continue;
        ASSERT_NO_FATAL_FAILURE(happen(e, plugin, points));
      }
      // What the host hands in: the edits it queued, then its automation.
      Changes block = plugin.handler().takeQueued();
      block.insert(block.end(), points.begin(), points.end());
      ParameterChanges changes, same;
      for (const auto& [id, value] : block) {
        changes.set(id, value);
        same.set(id, value);
      }
      const Stereo out = plugin.processor().block(ones(512), &changes);
      const Stereo ref = reference.block(ones(512), &same);
      heard.insert(heard.end(), out[0].begin(), out[0].end());
      expected.insert(expected.end(), ref[0].begin(), ref[0].end());
    }
    // Exactly what the queues alone give: no edit came twice, none late.
    ASSERT_EQ(heard.size(), expected.size());
    int differing = 0;
    for (size_t n = 0; n < heard.size(); ++n)
      differing += heard[n] != expected[n];
    EXPECT_EQ(differing, 0);
    EXPECT_LE(largestStep(heard), kLargestStep);
    // The state saved is the last value each parameter was set to.
    const std::vector<double> last = plugin.processorValues();
    ASSERT_EQ(last.size(), 26u);
    const std::vector<std::string> lastTexts =
        std::vector<std::string>{"3.00 Hz", "50.0 %", "Off", "On", "1/4"} +
        kShapeDefaults;
    EXPECT_EQ(textsOf(plugin.controller(), last), lastTexts);
    EXPECT_EQ(plugin.handler().restarts(), 0);
    plugin.processor().follow(nullptr);
    reference.follow(nullptr);
  }
}

TEST_F(PluginHostTest, LoadsWhileAudioRunsAreTakenWithoutAClick) {
  const SavedPlugin saved = {kSetState, kSetState};
  for (LoadOrder order :
       {LoadOrder::kAll, LoadOrder::kWithoutControllerState,
        LoadOrder::kProcessorAlone, LoadOrder::kControllerAlone}) {
    SCOPED_TRACE(nameOf(order));
    HostApplication host;
    ConnectedPlugin plugin(factory(), host, false);
    ASSERT_TRUE(plugin.ready());
    plugin.processor().start();
    Channel heard;
    for (int b = 0; b < 40; ++b) {
      if (b == 8) plugin.load(saved, order);
      const Stereo out = plugin.processor().block(ones(512));
      heard.insert(heard.end(), out[0].begin(), out[0].end());
    }
    EXPECT_LE(largestStep(heard), kLargestStep);
    expectAgreement(plugin, kSetTexts);
    // It plays what was loaded: over the last cycle and more, the gain
    // reaches down to 1 - 80 %.
    const double lowest = *std::min_element(heard.end() - 9600, heard.end());
    EXPECT_NEAR(lowest, 0.2, 0.01);
  }
}

TEST_F(PluginHostTest,
       EditsAfterAudioStopsUnannouncedAreSavedAndLoadInEveryOrder) {
  // A host that processes blocks, then stops calling process without
  // switching processing or the processor off (as Ardour does when its
  // engine stops), and edits through the controller meanwhile; later its
  // audio comes back, as it was or switched off and on.
  enum class Way { kPanel, kHostControls };
  enum class Back { kAsItWas, kSwitchedOffAndOn };
  struct Case {
    const char* name;
    Way way;
    bool floats;  // the host keeps values as 32-bit floats
    Back back;
  };
  const Case cases[] = {
      {"panel, floats; audio comes back as it was", Way::kPanel, true,
       Back::kAsItWas},
      {"panel, doubles; processing switched off and on", Way::kPanel, false,
       Back::kSwitchedOffAndOn},
      {"host's own controls, floats; audio comes back as it was",
       Way::kHostControls, true, Back::kAsItWas},
      {"host's own controls, doubles; processing switched off and on",
       Way::kHostControls, false, Back::kSwitchedOffAndOn},
  };
  // Set while audio runs: Rate (set again later), Depth, Sync and
  // Division; set once it has stopped: Rate, the shapes' values, Symmetry
  // and Step 2. Bypass
  // stays Off. In the end, what the report's user set.
  const std::vector<std::pair<vst3::ParamID, double>> whileRunning = {
      {kRate_, 3.0}, {kDepth, 80.0}, {kSync, 1.0}, {kDivision, 13.0}};
  const std::vector<std::pair<vst3::ParamID, double>> onceStopped = {
      {kRate_, 6.99},        {kShape, 3.0},    {kSmoothing, 35.0},
      {kSpread, 90.0},       {kOffset, 270.0}, {kSymmetry, 62.5},
      {kFirstStep + 1, 60.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostApplication host;
    {
      ConnectedPlugin edited(factory(), host, c.floats);
      ASSERT_TRUE(edited.ready());
      auto edit = [&](vst3::ParamID id, double plain) {
        const double normalized =
            edited.controller()->plainParamToNormalized(id, plain);
        if (c.way == Way::kPanel) {
          edited.panelEdit(id, normalized);
        } else {
          edited.hostEdit(id, normalized);
        }
      };
      // The host reads every value when it loads the plug-in.
      for (vst3::ParamID id : kSavedParamIds) {
        edited.handler().setHostValue(
            id, edited.controller()->getParamNormalized(id));
      }
      edited.processor().start();
      // Its twin hears only the host's queues.
      RunningProcessor twin(factory(), kRate, vst3::kSample64);
      Channel heard;
      double largest = 0;
      for (int b = 0; b < 12; ++b) {
        if (b == 4) {
          for (const auto& [id, plain] : whileRunning) edit(id, plain);
        }
        const Changes queued = edited.handler().takeQueued();
        largest = std::max(largest, twinBlock(edited.processor(), queued, twin,
                                              queued, heard));
      }
      // The audio stops: no block from now on, and processing stays on.
      for (const auto& [id, plain] : onceStopped) edit(id, plain);
      expectAgreement(edited, kSetTexts);
      const SavedPlugin saved = edited.save();
      for (LoadOrder order :
           {LoadOrder::kAll, LoadOrder::kWithoutControllerState,
            LoadOrder::kProcessorAlone, LoadOrder::kControllerAlone}) {
        SCOPED_TRACE(std::string("loaded ") + nameOf(order));
        ConnectedPlugin loaded(factory(), host, c.floats);
        ASSERT_TRUE(loaded.ready());
        loaded.load(saved, order);
        expectAgreement(loaded, kSetTexts);
        EXPECT_EQ(loaded.save().component, saved.component);
        loaded.processor().start();
        RunningProcessor reference(factory(), kRate, vst3::kSample64,
                                   kSetState);
        EXPECT_LT(soundDifference(loaded.processor(), reference, 20), 1e-5);
      }

      // The audio comes back, and the host's queues bring the edits made
      // meanwhile with the first block.
      const Changes queued = edited.handler().takeQueued();
      if (c.back == Back::kAsItWas) {
        // Each plays once, as the queues alone have it: exactly as the
        // twin plays them, without a click.
        for (int b = 0; b < 20; ++b) {
          const Changes none;
          const Changes& changes = b == 0 ? queued : none;
          largest = std::max(largest, twinBlock(edited.processor(), changes,
                                                twin, changes, heard));
        }
        EXPECT_EQ(largest, 0.0);
        EXPECT_LE(largestStep(heard), kLargestStep);
        EXPECT_EQ(stateOf(edited.processor().component()),
                  stateOf(twin.component()));
      } else {
        // Switched on again, it starts from the edits, as a processor
        // that loaded them does; the queues' copies change nothing.
        EXPECT_EQ(largest, 0.0);
        edited.processor().stop();
        edited.processor().start();
        RunningProcessor reference(factory(), kRate, vst3::kSample64,
                                   kSetState);
        Channel restarted;
        const double first =
            twinBlock(edited.processor(), queued, reference, {}, restarted);
        EXPECT_LT(first, 1e-5);
        EXPECT_LT(soundDifference(edited.processor(), reference, 20), 1e-5);
      }
      expectAgreement(edited, kSetTexts);
      EXPECT_EQ(edited.handler().restarts(), 0);
    }
    EXPECT_EQ(host.references(), 0);
    EXPECT_EQ(host.alive(), 0);
  }
}

TEST_F(PluginHostTest,
       AnEditAfterAudioStopsKeepsAutomationTheControllerNeverHeardOf) {
  // A host that plays automation to the processor and never echoes it to
  // the controller; its audio stops unannounced, and Rate is edited on the
  // panel. The controller's message still carries the Depth it last knew,
  // but only what it changed is an edit.
  HostApplication host;
  ConnectedPlugin plugin(factory(), host, false);
  ASSERT_TRUE(plugin.ready());
  plugin.handler().echoTo(nullptr);
  plugin.processor().start();
  for (int b = 0; b < 6; ++b) {
    ParameterChanges changes;
    if (b == 2) changes.set(kDepth, 0.3);
    plugin.processor().block(ones(512), &changes);
  }
  plugin.panelEdit(kRate_, rateNormalized(6.99));
  const std::vector<std::string> expected =
      std::vector<std::string>{"6.99 Hz", "30.0 %", "Off", "Off", "1/8"} +
      kShapeDefaults;
  EXPECT_EQ(textsOf(plugin.controller(), plugin.processorValues()), expected);
}

TEST_F(PluginHostTest,
       WhileBlocksFlowLateEchoesChangeNeitherSoundNorStateAfterABlock) {
  // Automation moves Depth and Rate while the host echoes older values to
  // the controller, some blocks late, and the user edits on the panel and
  // in the host's own controls. The host saves before every block.
  const std::vector<Event> events = {
      {3, 'a', kDepth, 0.8},
      {4, 'a', kDepth, 0.6},
      {5, 'a', kDepth, 0.4},
      {5, 'a', kRate_, rateNormalized(9.0)},
      {6, 'a', kDepth, 0.2},
      {7, 'e', kDepth, 0.8},  // from four blocks before
      {8, 'e', kDepth, 0.6},
      {8, 'e', kRate_, rateNormalized(9.0)},
      {9, 'e', kDepth, 0.4},
      {10, 'p', kShape, 0.2},  // Triangle, on the panel
      {11, 'e', kDepth, 0.2},
      {13, 'h', kSpread, 0.5},  // 90°, in the host's own controls
      {14, 'a', kDepth, 0.7},
      {17, 'e', kDepth, 0.8},  // a stale echo after everything
      {17, 'e', kRate_, rateNormalized(3.0)},
  };
  for (bool floats : {false, true}) {
    SCOPED_TRACE(floats ? "host keeps floats" : "host keeps doubles");
    HostApplication host;
    {
      ConnectedPlugin plugin(factory(), host, floats);
      ASSERT_TRUE(plugin.ready());
      plugin.processor().start();
      // Its twin hears only the host's queues.
      RunningProcessor twin(factory(), kRate, vst3::kSample64);
      vst3::ProcessContext context = playingFromTheStart();
      vst3::ProcessContext twinContext = context;
      plugin.processor().follow(&context);
      twin.follow(&twinContext);
      Channel heard;
      double largest = 0;
      for (int b = 0; b < 24; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        Changes points;
        std::vector<const Event*> told;  // what reached the controller
        for (const Event& e : events) {
          if (e.block != b) continue;
          ASSERT_NO_FATAL_FAILURE(happen(e, plugin, points));
          if (e.kind != 'a') told.push_back(&e);
        }
        // Saved before the block: with no block since, the processor cannot
        // tell what the controller said from an edit made after the audio
        // stopped, and saves it (an echo by as far as the automation moved
        // meanwhile).
        const std::vector<double> before = plugin.processorValues();
        ASSERT_EQ(before.size(), kSavedParamIds.size());
        for (const Event* e : told) {
          const size_t index =
              std::find(kSavedParamIds.begin(), kSavedParamIds.end(), e->id) -
              kSavedParamIds.begin();
          EXPECT_NEAR(
              before[index],
              plugin.controller()->normalizedParamToPlain(
                  e->id, plugin.controller()->getParamNormalized(e->id)),
              1e-12)
              << "parameter " << e->id;
        }
        Changes queued = plugin.handler().takeQueued();
        queued.insert(queued.end(), points.begin(), points.end());
        largest = std::max(largest, twinBlock(plugin.processor(), queued, twin,
                                              queued, heard));
        // Once the block has passed, the state is the queues' alone.
        EXPECT_EQ(stateOf(plugin.processor().component()),
                  stateOf(twin.component()));
      }
      // The saves never pulled the sound back: exactly what the queues
      // alone give.
      EXPECT_EQ(largest, 0.0);
      EXPECT_LE(largestStep(heard), kLargestStep);
      const std::vector<std::string> heardTexts =
          std::vector<std::string>{"9.00 Hz", "70.0 %", "Off",
                                   "Off",     "1/8",    "Triangle",
                                   "0 %",     "90\xB0", "0\xB0"} +
          kPatternDefaults;
      EXPECT_EQ(textsOf(plugin.controller(), plugin.processorValues()),
                heardTexts);
      EXPECT_EQ(plugin.handler().restarts(), 0);
      plugin.processor().follow(nullptr);
      twin.follow(nullptr);
    }
    EXPECT_EQ(host.references(), 0);
    EXPECT_EQ(host.alive(), 0);
  }
}

}  // namespace
