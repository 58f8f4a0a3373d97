// The factory presets in the processor: a program change heard at its sample
// as a point of every saved value, without a click, and the values it set
// reported to the host at that sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/vst3/units.h"
#include "plugin_fixture.h"

namespace {

// The first sample where `a` and `b` differ by more than `tolerance`, as
// text; empty if none (or they differ in length).
std::string firstDifference(const Stereo& a, const Stereo& b, double tolerance,
                            size_t from = 0) {
  for (int c = 0; c < 2; ++c) {
    if (a[c].size() != b[c].size()) return "lengths differ";
    for (size_t n = from; n < a[c].size(); ++n) {
      if (!(std::fabs(a[c][n] - b[c][n]) <= tolerance)) {
        return "channel " + std::to_string(c) + ", sample " +
               std::to_string(n) + ": " + std::to_string(a[c][n]) + " and " +
               std::to_string(b[c][n]);
      }
    }
  }
  return "";
}

// `a` then `b`.
void append(Stereo& a, const Stereo& b) {
  for (int c = 0; c < 2; ++c) a[c].insert(a[c].end(), b[c].begin(), b[c].end());
}

// Samples [from, to) of `channel`.
Channel part(const Channel& channel, size_t from, size_t to) {
  to = std::min(to, channel.size());
  return Channel(channel.begin() + std::min(from, to), channel.begin() + to);
}

// One run of the processor: six blocks of ones (whose output is the gain
// itself), the second with `second` changes and `secondSamples` samples.
struct Heard {
  Stereo out;
  std::vector<double> values;  // the processor's state afterwards
  int preset = -1;
};

Heard runWith(vst3::IPluginFactory* factory, const std::string& state,
              int sampleSize, bool play, ParameterChanges* second,
              int secondSamples) {
  Heard run;
  RunningProcessor p(factory, kRate, sampleSize, state);
  EXPECT_TRUE(p.ready());
  if (!p.ready()) return run;
  vst3::ProcessContext context = playingFromTheStart();
  if (play) p.follow(&context);
  for (int block = 0; block < 6; ++block) {
    const bool changes = block == 1;
    append(run.out, p.block(ones(changes ? secondSamples : 512),
                            changes ? second : nullptr));
  }
  MemoryStream saved;
  EXPECT_EQ(p.component()->getState(&saved), vst3::kResultOk);
  const size_t count = kSavedParamIds.size();
  if (saved.bytes().size() == 12 + (count + 1) * sizeof(double)) {
    run.values.resize(count);
    std::memcpy(run.values.data(), saved.bytes().data() + 12,
                count * sizeof(double));
    double preset = -1;
    std::memcpy(&preset, saved.bytes().data() + 12 + count * sizeof(double),
                sizeof preset);
    run.preset = static_cast<int>(preset);
  }
  return run;
}

TEST_F(PluginHostTest, ProcessorTakesAProgramChangeAsAPointOfEveryValue) {
  // A program change at a sample is, for every saved parameter, a step at
  // that sample from where its path was to the preset's value: the same
  // sound, sample for sample, as a host's queues with those two points for
  // each.
  struct Change {
    int at;
    int preset;
  };
  struct Case {
    const char* what;
    std::vector<double> before;   // plain, loaded first
    std::vector<Change> changes;  // in the second block
    int sampleSize;
    bool playing;
    bool depthLine;  // a Depth line of the host's across the change
    int samples;     // of the second block
  };
  std::vector<double> bypassed = kFactoryPresets[0].plain;
  bypassed[2] = 1;
  const Case cases[] = {
      {"Default to Auto-Pan in the middle of a block",
       kFactoryPresets[0].plain,
       {{200, presetIndex("Auto-Pan")}},
       vst3::kSample64,
       false,
       false,
       512},
      {"Amp Tremolo to Chopper 1/8 on a block's first sample, playing",
       kFactoryPresets[1].plain,
       {{0, presetIndex("Chopper 1/8")}},
       vst3::kSample64,
       true,
       false,
       512},
      {"Chopper 1/16 to Slow Wide Pan in 32 bits, playing",
       kFactoryPresets[4].plain,
       {{333, presetIndex("Slow Wide Pan")}},
       vst3::kSample32,
       true,
       false,
       512},
      {"across the host's Depth line",
       kFactoryPresets[0].plain,
       {{200, presetIndex("Random Flutter")}},
       vst3::kSample64,
       false,
       true,
       512},
      {"two in one block, playing",
       kFactoryPresets[0].plain,
       {{100, presetIndex("Gate 1/8T")}, {300, presetIndex("Sidechain Pump")}},
       vst3::kSample64,
       true,
       false,
       512},
      {"bypassed: the preset switches Bypass off",
       bypassed,
       {{50, presetIndex("Offbeat Chop")}},
       vst3::kSample64,
       true,
       false,
       512},
      {"in a block without samples",
       kFactoryPresets[6].plain,
       {{0, presetIndex("Dotted Pulse")}},
       vst3::kSample64,
       true,
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* controller = create<vst3::IEditController>(
        "Component Controller Class", vst3::kIEditControllerIid);
    ASSERT_NE(controller, nullptr);
    auto normalized = [controller](size_t k, double plain) {
      return controller->plainParamToNormalized(kSavedParamIds[k], plain);
    };
    // The host's Depth line: 0.2 at the block's start to 0.8 at 400.
    const std::vector<ValueQueue::Point> line = {{0, 0.2}, {400, 0.8}};

    ParameterChanges program;
    std::vector<ValueQueue::Point> presets;
    for (const Change& change : c.changes) {
      presets.push_back({change.at, presetNormalized(change.preset)});
    }
    program.add(ValueQueue(kPreset, presets));
    if (c.depthLine) program.add(ValueQueue(kDepth, line));

    ParameterChanges points;
    for (size_t k = 0; k < kSavedParamIds.size(); ++k) {
      std::vector<ValueQueue::Point> steps;
      double was = normalized(k, c.before[k]);
      for (const Change& change : c.changes) {
        const double to =
            normalized(k, kFactoryPresets[change.preset].plain[k]);
        if (c.depthLine && kSavedParamIds[k] == kDepth) {
          // From the line's value there, on to its next point.
          const double there =
              line[0].value + (line[1].value - line[0].value) *
                                  (change.at - line[0].offset) /
                                  (line[1].offset - line[0].offset);
          steps = {line[0], {change.at, there}, {change.at, to}, line[1]};
          continue;
        }
        steps.push_back({change.at, was});
        steps.push_back({change.at, to});
        was = to;
      }
      points.add(ValueQueue(kSavedParamIds[k], steps));
    }
    const std::string state = presetState(c.before, 0);
    const Heard heard =
        runWith(factory(), state, c.sampleSize, c.playing, &program, c.samples);
    const Heard expected =
        runWith(factory(), state, c.sampleSize, c.playing, &points, c.samples);
    EXPECT_EQ(firstDifference(heard.out, expected.out, 0.0), "");
    // The state holds the last preset's values, and it as chosen.
    const Change& last = c.changes.back();
    std::vector<double> values = kFactoryPresets[last.preset].plain;
    if (c.depthLine) values[1] = 80.0;
    // Exactly as the preset has them; points reach them as their texts
    // show them (a value back from its normalized form may be off in its
    // last bit).
    EXPECT_EQ(heard.values, values);
    EXPECT_EQ(textsOf(controller, expected.values),
              textsOf(controller, values));
    EXPECT_EQ(heard.preset, last.preset);
    EXPECT_EQ(controller->release(), 0u);
  }
}

TEST_F(PluginHostTest, ProcessorHearsEachPresetAtItsSampleWithoutAClick) {
  // From a smooth sine and from a hard square, each preset is chosen at
  // sample 200 of the second block while the song plays. Before it, the
  // sound is what it was; across it, no step is larger than the larger of
  // the two sounds' own (led from one to the other over 10 ms, a value's
  // slew at most one range in that time); 10 ms on, a synced preset sounds
  // exactly as the preset does from the start, and a free one within its
  // depth (the auto-pans' sides adding up to one).
  const int at = 512 + 200;
  const int settled = at + kRampSamples + 1;
  const int blocks = 12;
  auto play = [this](int from, int to) {
    RunningProcessor p(factory(), kRate, vst3::kSample64, presetState(from));
    EXPECT_TRUE(p.ready());
    vst3::ProcessContext context = playingFromTheStart();
    p.follow(&context);
    Stereo out;
    for (int block = 0; block < blocks; ++block) {
      ParameterChanges changes;
      if (block == 1 && to >= 0)
        changes.set(kPreset, presetNormalized(to), 200);
      append(out, p.block(ones(512), &changes));
    }
    return out;
  };
  for (int from : {presetIndex("Default"), presetIndex("Stutter 1/16T")}) {
    const Stereo before = play(from, -1);
    for (int to = 0; to < kPresetCount; ++to) {
      if (to == from) continue;
      const FactoryPreset& preset = kFactoryPresets[to];
      SCOPED_TRACE(testing::Message()
                   << kFactoryPresets[from].name << " to " << preset.name);
      const Stereo heard = play(from, to);
      const Stereo after = play(to, -1);
      ASSERT_EQ(heard[0].size(), static_cast<size_t>(blocks * 512));
      Stereo early = heard, beforeEarly = before;
      for (Channel* channel :
           {&early[0], &early[1], &beforeEarly[0], &beforeEarly[1]}) {
        channel->resize(at);
      }
      EXPECT_EQ(firstDifference(early, beforeEarly, 1e-12), "");
      for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        const double own =
            std::max(largestStep(before[c]), largestStep(after[c]));
        const double step = largestStep(part(heard[c], at - 1, settled + 1));
        EXPECT_LE(step, own + 2.0 / kRampSamples + 1e-9) << "a click";
        const double depth = preset.plain[1] / 100;
        const Channel rest = part(heard[c], settled, heard[c].size());
        EXPECT_GE(*std::min_element(rest.begin(), rest.end()),
                  1 - depth - 1e-9);
        EXPECT_LE(*std::max_element(rest.begin(), rest.end()), 1 + 1e-9);
      }
      if (preset.plain[3] == 1) {
        EXPECT_EQ(firstDifference(heard, after, 1e-9, settled), "");
      }
      if (preset.plain[5] == static_cast<double>(kSine) &&
          preset.plain[1] == 100 && preset.plain[7] == 180) {
        for (size_t n = settled; n < heard[0].size(); ++n) {
          ASSERT_NEAR(heard[0][n] + heard[1][n], 1.0, 1e-9) << "sample " << n;
        }
      }
    }
  }
}

// The points `p`'s last block wrote of each saved parameter, and what they
// should be: the value of every saved parameter of each preset chosen, at
// the sample it was chosen, in order.
using Points = std::vector<std::pair<int, double>>;

Points reported(const RunningProcessor& p, vst3::ParamID id) {
  Points points;
  for (int i = 0; i < p.outputChanges().points(id); ++i) {
    std::int32_t offset = -1;
    double value = -1;
    EXPECT_TRUE(p.outputChanges().point(id, i, offset, value));
    points.push_back({offset, value});
  }
  return points;
}

Points presetPoints(vst3::IEditController* controller, size_t k,
                    const std::vector<std::pair<int, int>>& changes) {
  Points points;
  for (const auto& [at, preset] : changes) {
    points.push_back(
        {at, controller->plainParamToNormalized(
                 kSavedParamIds[k], kFactoryPresets[preset].plain[k])});
  }
  return points;
}

TEST_F(PluginHostTest, ProcessorReportsThePresetsValuesAtItsSample) {
  // Every saved value of the preset, the ones it leaves as they were too:
  // the host may not know them.
  auto* controller = create<vst3::IEditController>("Component Controller Class",
                                                   vst3::kIEditControllerIid);
  ASSERT_NE(controller, nullptr);
  RunningProcessor p(factory(), kRate, vst3::kSample64, presetState(0));
  ASSERT_TRUE(p.ready());
  // Before any, no saved value is reported; the meter and the cycle's
  // position are, as in every block.
  p.block(ones(256));
  for (vst3::ParamID id : kSavedParamIds) {
    EXPECT_EQ(p.outputChanges().points(id), 0) << "id " << id;
  }
  EXPECT_EQ(p.outputLevelPoints(), 1);
  EXPECT_EQ(p.cyclePositionPoints(), 1);

  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> changes;  // sample and preset
    int samples;
  };
  const int chopper = presetIndex("Chopper 1/8");
  const int pan = presetIndex("Auto-Pan");
  const Case cases[] = {
      {"Default to Chopper 1/8 at 100", {{100, chopper}}, 256},
      {"the same again", {{30, chopper}}, 256},
      {"Auto-Pan at 0, then Default at 200", {{0, pan}, {200, 0}}, 256},
      {"in a block without samples", {{0, chopper}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParameterChanges changes;
    for (const auto& [at, preset] : c.changes) {
      changes.set(kPreset, presetNormalized(preset), at);
    }
    p.block(ones(c.samples), &changes);
    for (size_t k = 0; k < kSavedParamIds.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "id " << kSavedParamIds[k]);
      EXPECT_EQ(reported(p, kSavedParamIds[k]),
                presetPoints(controller, k, c.changes));
    }
    EXPECT_EQ(p.outputChanges().points(kPreset), 0);
    // The next block reports none of them again.
    p.block(ones(64));
    for (vst3::ParamID id : kSavedParamIds) {
      EXPECT_EQ(p.outputChanges().points(id), 0) << "id " << id;
    }
  }
  // A host that takes no output changes: the preset is taken all the same.
  p.giveOutputChanges(false);
  ParameterChanges changes;
  changes.set(kPreset, presetNormalized(pan), 10);
  p.block(ones(64), &changes);
  MemoryStream saved;
  ASSERT_EQ(p.component()->getState(&saved), vst3::kResultOk);
  EXPECT_EQ(saved.bytes(), presetState(pan));
  EXPECT_EQ(controller->release(), 0u);

  // As Ardour chooses a preset on a plug-in it has only just started: the
  // controller tells the processor before any audio, and the program change
  // comes in the first block. The host's controls still learn every value.
  HostApplication host;
  ConnectedPlugin plugin(factory(), host);
  ASSERT_TRUE(plugin.ready());
  plugin.controller()->setParamNormalized(kPreset, presetNormalized(chopper));
  ASSERT_EQ(plugin.processorValues(), kFactoryPresets[chopper].plain);
  plugin.processor().start();
  ParameterChanges first;
  first.set(kPreset, presetNormalized(chopper), 0);
  plugin.processor().block(ones(64), &first);
  for (size_t k = 0; k < kSavedParamIds.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "id " << kSavedParamIds[k]);
    EXPECT_EQ(reported(plugin.processor(), kSavedParamIds[k]),
              presetPoints(plugin.controller(), k, {{0, chopper}}));
  }
}

}  // namespace
