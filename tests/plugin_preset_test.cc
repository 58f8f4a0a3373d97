// The factory presets: how a host lists them (IUnitInfo and the preset
// parameter), what choosing one sets in the controller and the processor,
// how the processor hears a program change at its sample and tells the host
// of the values it set, that no call of the host's reaches restartComponent,
// and the chosen preset in the saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plugin/vst3/units.h"
#include "plugin_fixture.h"

namespace {

// How many presets the plug-in has (kFactoryPresets lists each).
constexpr int kPresets = 16;

// The index of the preset named `name`.
int presetIndex(const std::string& name) {
  for (int i = 0; i < kPresets; ++i) {
    if (name == kFactoryPresets[i].name) return i;
  }
  ADD_FAILURE() << "no preset " << name;
  return 0;
}

// A saved state with `plain` (in the order of kSavedParamIds) and `preset`
// chosen.
std::string stateOf(const std::vector<double>& plain, int preset) {
  return quorvelState(plain[0], plain[1], plain[2], plain[3], plain[4],
                      plain[5], plain[6], plain[7], plain[8], preset);
}

std::string stateOf(int preset) {
  return stateOf(kFactoryPresets[preset].plain, preset);
}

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

// A transport playing at 120 BPM from the start of the song.
vst3::ProcessContext playing() {
  vst3::ProcessContext context{};
  context.state =
      vst3::kPlaying | vst3::kTempoValid | vst3::kProjectTimeMusicValid;
  context.tempo = 120;
  context.sampleRate = kRate;
  return context;
}

vst3::IUnitInfo* unitInfoOf(vst3::IEditController* controller) {
  void* obj = nullptr;
  EXPECT_EQ(controller->queryInterface(iidBytes(vst3::kIUnitInfoIid), &obj),
            vst3::kResultOk);
  return static_cast<vst3::IUnitInfo*>(obj);
}

TEST_F(PluginHostTest, ControllerListsThePresetsAsItsOneUnitsProgramList) {
  auto* controller = create<vst3::IEditController>("Component Controller Class",
                                                   vst3::kIEditControllerIid);
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->initialize(nullptr), vst3::kResultOk);
  vst3::IUnitInfo* units = unitInfoOf(controller);
  ASSERT_NE(units, nullptr);

  EXPECT_EQ(units->getUnitCount(), 1);
  vst3::UnitInfo unit;
  std::memset(&unit, 0xA5, sizeof unit);
  ASSERT_EQ(units->getUnitInfo(0, unit), vst3::kResultOk);
  EXPECT_EQ(unit.id, 0);
  EXPECT_EQ(unit.parentUnitId, -1);
  EXPECT_EQ(narrow(unit.name), "Quorvel");
  EXPECT_EQ(units->getProgramListCount(), 1);
  vst3::ProgramListInfo list;
  std::memset(&list, 0xA5, sizeof list);
  ASSERT_EQ(units->getProgramListInfo(0, list), vst3::kResultOk);
  EXPECT_GE(list.id, 0);
  EXPECT_EQ(narrow(list.name), "Factory Presets");
  EXPECT_EQ(list.programCount, kPresets);
  // The unit's list is that one.
  EXPECT_EQ(unit.programListId, list.id);
  for (int i = 0; i < kPresets; ++i) {
    SCOPED_TRACE(kFactoryPresets[i].name);
    vst3::String128 name;
    ASSERT_EQ(units->getProgramName(list.id, i, name), vst3::kResultOk);
    EXPECT_EQ(narrow(name), kFactoryPresets[i].name);
  }
  EXPECT_EQ(units->getSelectedUnit(), 0);
  EXPECT_EQ(units->selectUnit(0), vst3::kResultOk);
  for (std::int32_t dir : {vst3::kInput, vst3::kOutput}) {
    for (std::int32_t channel : {0, 1}) {
      std::int32_t unitId = 99;
      EXPECT_EQ(units->getUnitByBus(vst3::kAudio, dir, 0, channel, unitId),
                vst3::kResultOk);
      EXPECT_EQ(unitId, 0);
    }
  }

  // What it has none of answers false; indices and ids out of range are
  // refused. Either way nothing is written.
  const std::int32_t id = list.id;
  MemoryStream data("program data");
  struct Call {
    const char* what;
    vst3::tresult expected;
    std::function<vst3::tresult(void* into)> call;
  };
  auto asUnit = [](void* p) -> vst3::UnitInfo& {
    return *static_cast<vst3::UnitInfo*>(p);
  };
  auto asList = [](void* p) -> vst3::ProgramListInfo& {
    return *static_cast<vst3::ProgramListInfo*>(p);
  };
  auto asText = [](void* p) { return static_cast<vst3::char16*>(p); };
  auto asId = [](void* p) -> std::int32_t& {
    return *static_cast<std::int32_t*>(p);
  };
  const vst3::tresult no = vst3::kResultFalse, bad = vst3::kInvalidArgument;
  const Call calls[] = {
      {"program info", no,
       [&](void* p) {
         return units->getProgramInfo(id, 0, "name", asText(p));
       }},
      {"pitch names", no,
       [&](void*) { return units->hasProgramPitchNames(id, 3); }},
      {"a pitch name", no,
       [&](void* p) {
         return units->getProgramPitchName(id, 0, 60, asText(p));
       }},
      {"program data", no,
       [&](void*) { return units->setUnitProgramData(id, 0, &data); }},
      {"unit 1", bad,
       [&](void* p) { return units->getUnitInfo(1, asUnit(p)); }},
      {"unit -1", bad,
       [&](void* p) { return units->getUnitInfo(-1, asUnit(p)); }},
      {"list 1", bad,
       [&](void* p) { return units->getProgramListInfo(1, asList(p)); }},
      {"list -1", bad,
       [&](void* p) { return units->getProgramListInfo(-1, asList(p)); }},
      {"program -1", bad,
       [&](void* p) { return units->getProgramName(id, -1, asText(p)); }},
      {"program past the last", bad,
       [&](void* p) { return units->getProgramName(id, kPresets, asText(p)); }},
      {"another list's program", bad,
       [&](void* p) { return units->getProgramName(id + 1, 0, asText(p)); }},
      {"no list's program", bad,
       [&](void* p) {
         return units->getProgramName(vst3::kNoProgramListId, 0, asText(p));
       }},
      {"program info past the last", bad,
       [&](void* p) {
         return units->getProgramInfo(id, kPresets, "name", asText(p));
       }},
      {"pitch names of another list", bad,
       [&](void*) { return units->hasProgramPitchNames(id + 1, 0); }},
      {"a pitch name of program -1", bad,
       [&](void* p) {
         return units->getProgramPitchName(id, -1, 60, asText(p));
       }},
      {"program data past the last", bad,
       [&](void*) { return units->setUnitProgramData(id, kPresets, &data); }},
      {"program data of another list", bad,
       [&](void*) { return units->setUnitProgramData(id + 7, 0, &data); }},
      {"select unit 1", bad, [&](void*) { return units->selectUnit(1); }},
      {"select unit -1", bad, [&](void*) { return units->selectUnit(-1); }},
      {"an event bus", bad,
       [&](void* p) {
         return units->getUnitByBus(vst3::kEvent, vst3::kInput, 0, 0, asId(p));
       }},
      {"a second audio bus", bad,
       [&](void* p) {
         return units->getUnitByBus(vst3::kAudio, vst3::kInput, 1, 0, asId(p));
       }},
      {"a third channel", bad,
       [&](void* p) {
         return units->getUnitByBus(vst3::kAudio, vst3::kOutput, 0, 2, asId(p));
       }},
      {"channel -1", bad,
       [&](void* p) {
         return units->getUnitByBus(vst3::kAudio, vst3::kOutput, 0, -1,
                                    asId(p));
       }},
      {"no direction", bad,
       [&](void* p) {
         return units->getUnitByBus(vst3::kAudio, 2, 0, 0, asId(p));
       }},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.what);
    // Room for the largest answer.
    alignas(8) std::array<unsigned char, sizeof(vst3::UnitInfo)> into;
    into.fill(0xA5);
    const auto before = into;
    EXPECT_EQ(c.call(into.data()), c.expected);
    EXPECT_EQ(into, before) << "written";
  }
  EXPECT_EQ(units->release(), 1u);
  EXPECT_EQ(controller->terminate(), vst3::kResultOk);
  EXPECT_EQ(controller->release(), 0u);
}

TEST_F(PluginHostTest, PresetParameterListsThePresetsForTheHostsMenu) {
  auto* controller = create<vst3::IEditController>("Component Controller Class",
                                                   vst3::kIEditControllerIid);
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->initialize(nullptr), vst3::kResultOk);
  vst3::ParameterInfo info;
  ASSERT_EQ(controller->getParameterInfo(10, info), vst3::kResultOk);
  EXPECT_EQ(info.id, kPreset);
  EXPECT_EQ(info.flags, vst3::kIsProgramChange | vst3::kIsList);
  EXPECT_EQ(info.flags & vst3::kCanAutomate, 0) << "automatable";
  EXPECT_EQ(info.stepCount, kPresets - 1);
  EXPECT_EQ(info.unitId, 0);
  EXPECT_EQ(info.defaultNormalizedValue, 0.0);
  EXPECT_GE(kPresets, 12);
  ASSERT_EQ(kFactoryPresets.size(), static_cast<size_t>(kPresets));

  std::set<std::string> names;
  for (int i = 0; i < kPresets; ++i) {
    const FactoryPreset& preset = kFactoryPresets[i];
    SCOPED_TRACE(preset.name);
    // Its name is the entry's text, and reads back as the entry.
    vst3::String128 text;
    ASSERT_EQ(
        controller->getParamStringByValue(kPreset, presetNormalized(i), text),
        vst3::kResultOk);
    EXPECT_EQ(narrow(text), preset.name);
    double back = -1;
    ASSERT_EQ(controller->getParamValueByString(kPreset, text, back),
              vst3::kResultOk);
    EXPECT_EQ(back, presetNormalized(i));
    EXPECT_EQ(controller->normalizedParamToPlain(kPreset, presetNormalized(i)),
              i);
    // Short, and its own.
    EXPECT_LE(std::strlen(preset.name), 14u);
    EXPECT_TRUE(names.insert(preset.name).second) << "twice";
    // Every value in range and one its text shows exactly; Bypass off.
    ASSERT_EQ(preset.plain.size(), kSavedParamIds.size());
    EXPECT_EQ(preset.plain[2], 0.0) << "bypassed";
    for (size_t k = 0; k < kSavedParamIds.size(); ++k) {
      const vst3::ParamID id = kSavedParamIds[k];
      const double normalized =
          controller->plainParamToNormalized(id, preset.plain[k]);
      EXPECT_TRUE(normalized >= 0.0 && normalized <= 1.0)
          << "id " << id << " out of range";
      ASSERT_EQ(controller->getParamStringByValue(id, normalized, text),
                vst3::kResultOk);
      double shown = -1;
      ASSERT_EQ(controller->getParamValueByString(id, text, shown),
                vst3::kResultOk);
      EXPECT_NEAR(shown, normalized, 1e-12)
          << "id " << id << ": " << narrow(text);
    }
  }
  // "Default" first, with every parameter's default.
  ASSERT_EQ(std::string(kFactoryPresets[0].name), "Default");
  for (size_t k = 0; k < kSavedParamIds.size(); ++k) {
    const vst3::ParamID id = kSavedParamIds[k];
    vst3::ParameterInfo param;
    ASSERT_EQ(controller->getParameterInfo(id, param), vst3::kResultOk);
    EXPECT_NEAR(
        controller->plainParamToNormalized(id, kFactoryPresets[0].plain[k]),
        param.defaultNormalizedValue, 1e-12)
        << "id " << id;
  }
  // Together they use every shape and every shape setting, synced and in
  // Hz.
  std::set<int> shapes;
  bool synced = false, free = false, smoothed = false, spread = false,
       offset = false;
  for (const FactoryPreset& preset : kFactoryPresets) {
    shapes.insert(static_cast<int>(preset.plain[5]));
    synced = synced || preset.plain[3] == 1;
    free = free || preset.plain[3] == 0;
    // Smoothing changes neither Sine nor Triangle.
    smoothed = smoothed || (preset.plain[6] > 0 && preset.plain[5] >= 2);
    spread = spread || preset.plain[7] > 0;
    offset = offset || preset.plain[8] > 0;
  }
  EXPECT_EQ(shapes.size(), 6u);
  EXPECT_TRUE(synced && free && smoothed && spread && offset);
  // The auto-pan, by its name: a full sine, the sides opposite.
  const FactoryPreset& pan = kFactoryPresets[presetIndex("Auto-Pan")];
  EXPECT_EQ(pan.plain[5], static_cast<double>(kSine));
  EXPECT_EQ(pan.plain[1], 100.0);
  EXPECT_EQ(pan.plain[7], 180.0);
  EXPECT_EQ(controller->terminate(), vst3::kResultOk);
  EXPECT_EQ(controller->release(), 0u);
}

TEST_F(PluginHostTest, ChoosingAPresetSetsEveryParameterAndTheProcessorsState) {
  for (bool floats : {false, true}) {
    SCOPED_TRACE(floats ? "a host of 32-bit floats" : "a host of doubles");
    HostApplication host;
    ConnectedPlugin plugin(factory(), host, floats);
    ASSERT_TRUE(plugin.ready());
    vst3::IEditController* controller = plugin.controller();
    for (int i = 0; i < kPresets; ++i) {
      const FactoryPreset& preset = kFactoryPresets[i];
      SCOPED_TRACE(preset.name);
      // Something else first, so that every value the preset sets moves.
      const int other = (i + 1) % kPresets;
      ASSERT_EQ(controller->setParamNormalized(
                    kPreset, plugin.handler().keep(presetNormalized(other))),
                vst3::kResultOk);
      // The host's menu: it sets the preset parameter (the processor, with
      // no audio running, hears of it from the controller).
      const double chosen = plugin.handler().keep(presetNormalized(i));
      ASSERT_EQ(controller->setParamNormalized(kPreset, chosen),
                vst3::kResultOk);
      EXPECT_EQ(controller->getParamNormalized(kPreset), presetNormalized(i));
      for (size_t k = 0; k < kSavedParamIds.size(); ++k) {
        const vst3::ParamID id = kSavedParamIds[k];
        EXPECT_EQ(controller->getParamNormalized(id),
                  controller->plainParamToNormalized(id, preset.plain[k]))
            << "id " << id;
      }
      EXPECT_EQ(plugin.controllerTexts(), textsOf(controller, preset.plain));
      EXPECT_EQ(plugin.processorValues(), preset.plain);
      EXPECT_EQ(plugin.processorPreset(), i);

      // Edited after choosing it, it holds the edit; chosen again, it is
      // the preset again.
      ASSERT_EQ(controller->setParamNormalized(kDepth, 0.123), vst3::kResultOk);
      EXPECT_EQ(plugin.processorValues()[1], 12.3);
      EXPECT_EQ(controller->getParamNormalized(kPreset), presetNormalized(i));
      EXPECT_EQ(plugin.processorPreset(), i);
      ASSERT_EQ(controller->setParamNormalized(kPreset, chosen),
                vst3::kResultOk);
      EXPECT_EQ(plugin.processorValues(), preset.plain);
      // Chosen once more, nothing changes and nothing is sent.
      const size_t sent = plugin.controllerProxy().passed().size();
      ASSERT_EQ(controller->setParamNormalized(kPreset, chosen),
                vst3::kResultOk);
      EXPECT_EQ(plugin.controllerProxy().passed().size(), sent);
    }
    EXPECT_EQ(plugin.handler().restarts(), 0);
  }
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
  vst3::ProcessContext context = playing();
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
    const std::string state = stateOf(c.before, 0);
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
    RunningProcessor p(factory(), kRate, vst3::kSample64, stateOf(from));
    EXPECT_TRUE(p.ready());
    vst3::ProcessContext context = playing();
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
    for (int to = 0; to < kPresets; ++to) {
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
  RunningProcessor p(factory(), kRate, vst3::kSample64, stateOf(0));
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
  EXPECT_EQ(saved.bytes(), stateOf(pan));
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

// A host's component handler that holds the lock its host holds during each
// of its calls into the plug-in: restartComponent from inside one of them
// would wait for ever in such a host, so here it fails the test instead.
// From restartComponent it calls back into the plug-in, as hosts do.
class LockingHandler : public vst3::IComponentHandler {
 public:
  explicit LockingHandler(vst3::IEditController* controller)
      : controller_(controller) {}

  // Runs `call` as the host runs a call into the plug-in: holding its lock.
  void hostCall(const std::function<void()>& call) {
    std::lock_guard<std::mutex> held(lock_);
    call();
  }

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override {
    if (vst3::sameUid(iid, vst3::kIComponentHandlerIid) ||
        vst3::sameUid(iid, vst3::kFUnknownIid)) {
      addRef();
      *obj = this;
      return vst3::kResultOk;
    }
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  std::uint32_t addRef() override { return ++references_; }
  std::uint32_t release() override { return --references_; }
  vst3::tresult beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
  vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) override {
    // Echoed to the controller, as hosts do.
    hostCall([&] { controller_->setParamNormalized(id, value); });
    return vst3::kResultOk;
  }
  vst3::tresult endEdit(vst3::ParamID) override { return vst3::kResultOk; }
  vst3::tresult restartComponent(std::int32_t) override {
    ++restarts_;
    std::unique_lock<std::mutex> held(lock_, std::try_to_lock);
    if (!held.owns_lock()) {
      ADD_FAILURE() << "restartComponent from inside a call of the host's";
      return vst3::kResultOk;
    }
    // The host reads every value again.
    for (vst3::ParamID id = 0; id < 12; ++id)
      controller_->getParamNormalized(id);
    return vst3::kResultOk;
  }

  int references() const { return references_ - 1; }
  int restarts() const { return restarts_; }

 private:
  vst3::IEditController* controller_;
  std::mutex lock_;
  int references_ = 1;
  int restarts_ = 0;
};

TEST_F(PluginHostTest, NoCallOfTheHostsReachesRestartComponent) {
  HostApplication host;
  ConnectedPlugin plugin(factory(), host);
  ASSERT_TRUE(plugin.ready());
  vst3::IEditController* controller = plugin.controller();
  LockingHandler handler(controller);
  ASSERT_EQ(controller->setComponentHandler(&handler), vst3::kResultOk);
  const SavedPlugin saved = plugin.save();
  for (int i = 0; i < kPresets; ++i) {
    SCOPED_TRACE(kFactoryPresets[i].name);
    handler.hostCall([&] {
      EXPECT_EQ(controller->setParamNormalized(kPreset, presetNormalized(i)),
                vst3::kResultOk);
    });
    handler.hostCall([&] {
      EXPECT_EQ(controller->setParamNormalized(kDepth, 0.25), vst3::kResultOk);
    });
    handler.hostCall([&] {
      MemoryStream state(stateOf(i));
      EXPECT_EQ(controller->setComponentState(&state), vst3::kResultOk);
      MemoryStream own(saved.controller);
      EXPECT_EQ(controller->setState(&own), vst3::kResultOk);
    });
    // A state the processor loads reaches the controller as a message.
    handler.hostCall([&] {
      MemoryStream state(stateOf((i + 5) % kPresets));
      EXPECT_EQ(plugin.processor().component()->setState(&state),
                vst3::kResultOk);
    });
    // And while audio runs, the program change in the processor's queue.
    plugin.processor().start();
    ParameterChanges changes;
    changes.set(kPreset, presetNormalized(i), 7);
    handler.hostCall([&] {
      EXPECT_EQ(controller->setParamNormalized(kPreset, presetNormalized(i)),
                vst3::kResultOk);
      plugin.processor().block(ones(64), &changes);
    });
    plugin.processor().stop();
  }
  EXPECT_EQ(handler.restarts(), 0);
  ASSERT_EQ(controller->setComponentHandler(&plugin.handler()),
            vst3::kResultOk);
  EXPECT_EQ(handler.references(), 0);
}

TEST_F(PluginHostTest, SavedStateKeepsTheChosenPresetEditedOrNot) {
  // Chosen from the host's menu with no audio, or after the audio stopped
  // without processing being switched off (as Ardour's engine stops), or as
  // a program change while audio runs; then maybe edited. Saved and loaded
  // in each of the hosts' orders, the same preset is chosen, with the same
  // values.
  enum class Audio { kNone, kStoppedUnannounced, kRunning };
  const int preset = presetIndex("Dotted Pulse");
  const LoadOrder orders[] = {
      LoadOrder::kAll, LoadOrder::kWithoutControllerState,
      LoadOrder::kProcessorAlone, LoadOrder::kControllerAlone};
  for (Audio audio :
       {Audio::kNone, Audio::kStoppedUnannounced, Audio::kRunning}) {
    for (bool edited : {false, true}) {
      const bool running = audio == Audio::kRunning;
      SCOPED_TRACE(testing::Message()
                   << (audio == Audio::kNone ? "no audio"
                       : running             ? "while audio runs"
                                 : "after audio stopped unannounced")
                   << (edited ? ", edited after" : ""));
      HostApplication host;
      ConnectedPlugin first(factory(), host);
      ASSERT_TRUE(first.ready());
      std::vector<double> values = kFactoryPresets[preset].plain;
      if (audio != Audio::kNone) {
        first.processor().start();
        first.processor().block(ones(64));
      }
      first.controller()->setParamNormalized(kPreset, presetNormalized(preset));
      if (running) {
        ParameterChanges changes;
        changes.set(kPreset, presetNormalized(preset), 20);
        first.processor().block(ones(64), &changes);
      }
      if (edited) {
        first.hostEdit(kSpread, 0.25);
        values[7] = 45.0;
        if (running) {
          ParameterChanges changes;
          for (const auto& [id, value] : first.handler().takeQueued()) {
            changes.set(id, value);
          }
          first.processor().block(ones(64), &changes);
        }
      }
      EXPECT_EQ(first.processorValues(), values);
      EXPECT_EQ(first.processorPreset(), preset);
      const SavedPlugin saved = first.save();
      EXPECT_EQ(saved.component, stateOf(values, preset));
      for (LoadOrder order : orders) {
        SCOPED_TRACE(static_cast<int>(order));
        HostApplication otherHost;
        ConnectedPlugin second(factory(), otherHost);
        ASSERT_TRUE(second.ready());
        second.load(saved, order);
        EXPECT_EQ(second.controller()->getParamNormalized(kPreset),
                  presetNormalized(preset));
        EXPECT_EQ(second.controllerTexts(),
                  textsOf(second.controller(), values));
        EXPECT_EQ(second.processorValues(), values);
        EXPECT_EQ(second.processorPreset(), preset);
      }
    }
  }
}

}  // namespace
