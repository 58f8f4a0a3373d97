// The factory presets as a host lists and chooses them: IUnitInfo and the
// preset parameter, what choosing one sets in the controller and the
// processor's state, that a host sees every value of a chosen preset at
// once, that no call of the host's reaches restartComponent, and the chosen
// preset in the saved state.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugin/vst3/units.h"
#include "plugin_fixture.h"

namespace {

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
  EXPECT_EQ(list.programCount, kPresetCount);
  // The unit's list is that one.
  EXPECT_EQ(unit.programListId, list.id);
  for (int i = 0; i < kPresetCount; ++i) {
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
       [&](void* p) {
         return units->getProgramName(id, kPresetCount, asText(p));
       }},
      {"another list's program", bad,
       [&](void* p) { return units->getProgramName(id + 1, 0, asText(p)); }},
      {"no list's program", bad,
       [&](void* p) {
         return units->getProgramName(vst3::kNoProgramListId, 0, asText(p));
       }},
      {"program info past the last", bad,
       [&](void* p) {
         return units->getProgramInfo(id, kPresetCount, "name", asText(p));
       }},
      {"pitch names of another list", bad,
       [&](void*) { return units->hasProgramPitchNames(id + 1, 0); }},
      {"a pitch name of program -1", bad,
       [&](void* p) {
         return units->getProgramPitchName(id, -1, 60, asText(p));
       }},
      {"program data past the last", bad,
       [&](void*) {
         return units->setUnitProgramData(id, kPresetCount, &data);
       }},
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
  // Listed last (see ControllerDescribesAndConvertsItsParameters).
  vst3::ParameterInfo info;
  ASSERT_EQ(controller->getParameterInfo(controller->getParameterCount() - 1,
                                         info),
            vst3::kResultOk);
  EXPECT_EQ(info.id, kPreset);
  EXPECT_EQ(info.flags, vst3::kIsProgramChange | vst3::kIsList);
  EXPECT_EQ(info.flags & vst3::kCanAutomate, 0) << "automatable";
  EXPECT_EQ(info.stepCount, kPresetCount - 1);
  EXPECT_EQ(info.unitId, 0);
  EXPECT_EQ(info.defaultNormalizedValue, 0.0);
  EXPECT_GE(kPresetCount, 12);
  ASSERT_EQ(kFactoryPresets.size(), static_cast<size_t>(kPresetCount));

  std::set<std::string> names;
  for (int i = 0; i < kPresetCount; ++i) {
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
    vst3::ParameterInfo param{};
    for (int i = 0; i < controller->getParameterCount(); ++i) {
      ASSERT_EQ(controller->getParameterInfo(i, param), vst3::kResultOk);
      if (param.id == id) break;
    }
    ASSERT_EQ(param.id, id);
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
  EXPECT_EQ(shapes.size(), 7u);
  EXPECT_TRUE(synced && free && smoothed && spread && offset);
  // The first sixteen, from before Symmetry and Pattern, have Symmetry 50 %
  // and the default pattern; at least four later ones use them.
  const std::vector<double> defaults(kFactoryPresets[0].plain.begin() + 9,
                                     kFactoryPresets[0].plain.end());
  int newer = 0;
  for (int i = 0; i < kPresetCount; ++i) {
    const std::vector<double>& plain = kFactoryPresets[i].plain;
    const bool usesThem = plain[5] == 6 || plain[9] != 50.0;
    EXPECT_EQ(i >= 16, usesThem) << kFactoryPresets[i].name;
    if (i < 16) {
      EXPECT_EQ(std::vector<double>(plain.begin() + 9, plain.end()), defaults)
          << kFactoryPresets[i].name;
    }
    newer += usesThem;
  }
  EXPECT_GE(newer, 4);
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
    for (int i = 0; i < kPresetCount; ++i) {
      const FactoryPreset& preset = kFactoryPresets[i];
      SCOPED_TRACE(preset.name);
      // Something else first, so that every value the preset sets moves.
      const int other = (i + 1) % kPresetCount;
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

// A host's component handler that holds the lock its host holds during each
// of its calls into the plug-in, and keeps its own copy of every value, for
// its controls (rounded to a 32-bit float when `floats`). Its
// restartComponent needs that lock, as Ardour 7.3's does: from inside one of
// the host's calls it would wait for ever, so here it fails the test
// instead; otherwise it reads every value back into the copy. An edit
// (performEdit) goes into the copy and is echoed to the controller's
// setParamNormalized at once, from inside one of the host's calls too (as
// Ardour and JUCE echo it), where the lock is the host's already. It never
// waits long for its lock: a wait that would not end fails the test.
class LockingHandler : public vst3::IComponentHandler {
 public:
  explicit LockingHandler(vst3::IEditController* controller,
                          bool floats = false)
      : controller_(controller), floats_(floats) {}

  // Runs `call` as the host runs a call into the plug-in: holding its lock.
  void hostCall(const std::function<void()>& call) {
    if (!lock()) return;
    call();
    unlock();
  }
  // The host's own control of `id` set to `normalized`.
  void hostEdit(vst3::ParamID id, double normalized) {
    copy_[id] = keep(normalized);
    hostCall([&] { controller_->setParamNormalized(id, copy_[id]); });
  }
  // Reads every value into the copy, as hosts do once a plug-in is loaded.
  void readAll() {
    for (vst3::ParamID id = 0; id <= kCycle; ++id) {
      copy_[id] = keep(controller_->getParamNormalized(id));
    }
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
  vst3::tresult beginEdit(vst3::ParamID id) override {
    if (!open_.insert(id).second) ADD_FAILURE() << "two gestures of " << id;
    return vst3::kResultOk;
  }
  vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) override {
    ++performs_;
    if (open_.count(id) == 0) {
      ADD_FAILURE() << "an edit of " << id << " outside its gesture";
    }
    if (echoing_) {
      ADD_FAILURE() << "performEdit from inside its echo";
      return vst3::kResultOk;
    }
    copy_[id] = keep(value);
    const bool inHostCall = heldHere();
    if (!inHostCall && !lock()) return vst3::kResultOk;
    echoing_ = true;
    controller_->setParamNormalized(id, copy_[id]);
    echoing_ = false;
    if (!inHostCall) unlock();
    return vst3::kResultOk;
  }
  vst3::tresult endEdit(vst3::ParamID id) override {
    if (open_.erase(id) == 0) ADD_FAILURE() << "an end of no gesture of " << id;
    return vst3::kResultOk;
  }
  vst3::tresult restartComponent(std::int32_t) override {
    ++restarts_;
    if (heldHere()) {
      ADD_FAILURE() << "restartComponent from inside a call of the host's";
      return vst3::kResultOk;
    }
    if (!lock()) return vst3::kResultOk;
    readAll();
    unlock();
    return vst3::kResultOk;
  }

  double keep(double normalized) const {
    return floats_ ? static_cast<double>(static_cast<float>(normalized))
                   : normalized;
  }
  // The host's copy of `id`'s value; -1 if it has none.
  double copy(vst3::ParamID id) const {
    const auto found = copy_.find(id);
    return found == copy_.end() ? -1.0 : found->second;
  }
  int references() const { return references_ - 1; }
  int restarts() const { return restarts_; }
  int performs() const { return performs_; }
  std::size_t openGestures() const { return open_.size(); }

 private:
  // Takes the host's lock, waiting a bounded time; fails the test if it
  // does not come.
  bool lock() {
    if (heldHere() || !lock_.try_lock_for(std::chrono::seconds(10))) {
      ADD_FAILURE() << "the host's lock would never come";
      return false;
    }
    owner_ = std::this_thread::get_id();
    return true;
  }
  void unlock() {
    owner_ = std::thread::id();
    lock_.unlock();
  }
  bool heldHere() const { return owner_ == std::this_thread::get_id(); }

  vst3::IEditController* controller_;
  bool floats_;
  std::timed_mutex lock_;
  std::thread::id owner_;
  std::map<vst3::ParamID, double> copy_;
  std::set<vst3::ParamID> open_;
  bool echoing_ = false;
  int references_ = 1;
  int restarts_ = 0;
  int performs_ = 0;
};

TEST_F(PluginHostTest, AHostHoldingItsLockSeesAChosenPresetBeforeAnyBlock) {
  // No audio runs: the processor is never switched on. Before each choice
  // the host's own controls set every saved value to the far end from the
  // preset's, so that each must move; the host holds its lock while it
  // sets the Preset parameter, as Ardour 7.3 does.
  for (bool floats : {false, true}) {
    SCOPED_TRACE(floats ? "a host of 32-bit floats" : "a host of doubles");
    HostApplication host;
    ConnectedPlugin plugin(factory(), host, floats);
    ASSERT_TRUE(plugin.ready());
    vst3::IEditController* controller = plugin.controller();
    LockingHandler handler(controller, floats);
    ASSERT_EQ(controller->setComponentHandler(&handler), vst3::kResultOk);
    handler.readAll();
    for (int i = 0; i < kPresetCount; ++i) {
      const FactoryPreset& preset = kFactoryPresets[i];
      SCOPED_TRACE(preset.name);
      std::vector<double> wanted;
      for (size_t k = 0; k < kSavedParamIds.size(); ++k) {
        const vst3::ParamID id = kSavedParamIds[k];
        wanted.push_back(
            controller->plainParamToNormalized(id, preset.plain[k]));
        handler.hostEdit(id, wanted.back() < 0.5 ? 1.0 : 0.0);
      }
      const int performs = handler.performs();
      handler.hostCall([&] {
        EXPECT_EQ(controller->setParamNormalized(
                      kPreset, handler.keep(presetNormalized(i))),
                  vst3::kResultOk);
      });
      // Every value, in the controller and in the host's copy, before any
      // block; each told once, in a gesture of its own.
      for (size_t k = 0; k < kSavedParamIds.size(); ++k) {
        const vst3::ParamID id = kSavedParamIds[k];
        SCOPED_TRACE(testing::Message() << "id " << id);
        EXPECT_EQ(controller->getParamNormalized(id), wanted[k]);
        EXPECT_EQ(handler.copy(id), handler.keep(wanted[k]));
      }
      EXPECT_EQ(handler.performs() - performs,
                static_cast<int>(kSavedParamIds.size()));
      EXPECT_EQ(handler.openGestures(), 0u);
      EXPECT_EQ(plugin.processorValues(), preset.plain);
    }
    EXPECT_EQ(handler.restarts(), 0);
    ASSERT_EQ(controller->setComponentHandler(&plugin.handler()),
              vst3::kResultOk);
    EXPECT_EQ(handler.references(), 0);
  }
}

TEST_F(PluginHostTest, NoCallOfTheHostsReachesRestartComponent) {
  HostApplication host;
  ConnectedPlugin plugin(factory(), host);
  ASSERT_TRUE(plugin.ready());
  vst3::IEditController* controller = plugin.controller();
  LockingHandler handler(controller);
  ASSERT_EQ(controller->setComponentHandler(&handler), vst3::kResultOk);
  const SavedPlugin saved = plugin.save();
  for (int i = 0; i < kPresetCount; ++i) {
    SCOPED_TRACE(kFactoryPresets[i].name);
    handler.hostCall([&] {
      EXPECT_EQ(controller->setParamNormalized(kPreset, presetNormalized(i)),
                vst3::kResultOk);
    });
    handler.hostCall([&] {
      EXPECT_EQ(controller->setParamNormalized(kDepth, 0.25), vst3::kResultOk);
    });
    handler.hostCall([&] {
      MemoryStream state(presetState(i));
      EXPECT_EQ(controller->setComponentState(&state), vst3::kResultOk);
      MemoryStream own(saved.controller);
      EXPECT_EQ(controller->setState(&own), vst3::kResultOk);
    });
    // A state the processor loads reaches the controller as a message.
    handler.hostCall([&] {
      MemoryStream state(presetState((i + 5) % kPresetCount));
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
      EXPECT_EQ(saved.component, presetState(values, preset));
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
