// The controller's side that only its editor reaches (EditTarget), tested
// on the controller made from its sources, without a module or an X
// server: whether the values differ from the chosen preset, and asking the
// host to read every value again after the panel chose a preset, only from
// idle() (the editor view's timer), never from inside a call of the host's;
// the text the panel's field reads as the host's typed text; and the
// editor's size, kept in the controller's own state.
#include "plugin/controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin/editor/edit_target.h"
#include "plugin/settings/presets.h"
#include "plugin/settings/state.h"
#include "plugin/vst3/view.h"
#include "plugin_host.h"

namespace quorvel {
namespace {

// A controller made and initialized as a host does, released at the end.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = Controller::create();
    ASSERT_NE(controller_, nullptr);
    ASSERT_EQ(controller_->initialize(&host_), vst3::kResultOk);
  }
  void TearDown() override {
    EXPECT_EQ(controller_->terminate(), vst3::kResultOk);
    EXPECT_EQ(controller_->release(), 0u);
  }

  EditTarget& target() { return controller_->editTarget(); }
  double normalized(int preset) {
    return static_cast<double>(preset) / (kPresetCount - 1);
  }

  HostApplication host_;
  Controller* controller_ = nullptr;
};

TEST_F(ControllerTest, ModifiedMeansAValueDiffersFromTheChosenPresetAsShown) {
  EXPECT_FALSE(target().presetModified()) << "the defaults are Default's";
  for (int preset = 0; preset < kPresetCount; ++preset) {
    SCOPED_TRACE(presetName(preset));
    ASSERT_EQ(controller_->setParamNormalized(kPresetId, normalized(preset)),
              vst3::kResultOk);
    EXPECT_FALSE(target().presetModified());
    // Every value back from a host's 32-bit float still reads as the
    // preset's.
    for (ParamId id : kSavedIds) {
      const double value = controller_->getParamNormalized(id);
      controller_->setParamNormalized(id, static_cast<float>(value));
    }
    EXPECT_FALSE(target().presetModified());
    // A value its text shows otherwise is an edit, whichever.
    for (ParamId id : kSavedIds) {
      SCOPED_TRACE(testing::Message() << "id " << id);
      const double value = controller_->getParamNormalized(id);
      const int steps = stepCount(id);
      // One step of a list, or one of the text's last digits.
      const double step =
          steps > 0 ? 1.0 / steps
                    : toNormalized(id, param(id).min +
                                           (param(id).decimals == 2   ? 0.01
                                            : param(id).decimals == 1 ? 0.1
                                                                      : 1.0));
      const double other = value + step <= 1.0 ? value + step : value - step;
      controller_->setParamNormalized(id, other);
      EXPECT_TRUE(target().presetModified());
      controller_->setParamNormalized(id, value);
      EXPECT_FALSE(target().presetModified());
    }
  }
}

TEST_F(ControllerTest, LoadedStatesComeWithTheirPresetAndOlderOnesWithDefault) {
  struct Case {
    const char* what;
    std::string state;
    int preset;
    bool modified;
  };
  const Case cases[] = {
      {"version 1 at the defaults", firstQuorvelState(4.0, 50.0, 0.0), 0,
       false},
      {"version 1", firstQuorvelState(7.5, 50.0, 0.0), 0, true},
      {"version 2 at the defaults",
       secondQuorvelState(4.0, 50.0, 0.0, 0.0, 8.0), 0, false},
      {"version 2, synced", secondQuorvelState(4.0, 50.0, 0.0, 1.0, 8.0), 0,
       true},
      {"version 2, bypassed", secondQuorvelState(4.0, 50.0, 1.0), 0, true},
      {"Auto-Pan", quorvelState(1, 100, 0, 0, 8, 0, 0, 180, 0, 9), 9, false},
      {"Auto-Pan, deeper", quorvelState(1, 80, 0, 0, 8, 0, 0, 180, 0, 9), 9,
       true},
      {"Auto-Pan's values as Default's",
       quorvelState(1, 100, 0, 0, 8, 0, 0, 180, 0, 0), 0, true},
      {"Stereo Shimmer", quorvelState(7, 35, 0, 0, 8, 0, 0, 120, 0, 15), 15,
       false},
  };
  for (bool asComponent : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.what
                   << (asComponent ? ", the processor's state"
                                   : ", the controller's own"));
      // A controller of its own (its own state counts only until it is
      // given the processor's), over another preset, so that the index
      // shows.
      Controller* controller = Controller::create();
      ASSERT_EQ(controller->initialize(&host_), vst3::kResultOk);
      ASSERT_EQ(controller->setParamNormalized(kPresetId, normalized(5)),
                vst3::kResultOk);
      MemoryStream stream(c.state);
      ASSERT_EQ(asComponent ? controller->setComponentState(&stream)
                            : controller->setState(&stream),
                vst3::kResultOk);
      EXPECT_EQ(controller->getParamNormalized(kPresetId),
                normalized(c.preset));
      EditTarget& target = controller->editTarget();
      EXPECT_EQ(target.value(kPresetId), normalized(c.preset));
      EXPECT_EQ(target.presetModified(), c.modified);
      EXPECT_EQ(controller->terminate(), vst3::kResultOk);
      EXPECT_EQ(controller->release(), 0u);
    }
  }
}

// The host's component handler, which records what reaches it, and for
// each call says whether it came while the test was inside one of its own
// calls into the controller. From restartComponent it reads every value
// and sets the preset again, as a host that reads back may.
class RecordingHandler : public vst3::IComponentHandler {
 public:
  explicit RecordingHandler(Controller& controller) : controller_(controller) {}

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
    calls_.push_back("begin " + std::to_string(id));
    return vst3::kResultOk;
  }
  vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) override {
    calls_.push_back("perform " + std::to_string(id));
    // Echoed to the controller, as hosts do: a call of the host's.
    ++inHostCall_;
    controller_.setParamNormalized(id, static_cast<float>(value));
    --inHostCall_;
    return vst3::kResultOk;
  }
  vst3::tresult endEdit(vst3::ParamID id) override {
    calls_.push_back("end " + std::to_string(id));
    return vst3::kResultOk;
  }
  vst3::tresult restartComponent(std::int32_t flags) override {
    calls_.push_back("restart " + std::to_string(flags));
    if (inHostCall_ > 0) ADD_FAILURE() << "restartComponent inside a host call";
    ++inHostCall_;
    for (vst3::ParamID id = 0; id < kIdLimit; ++id) {
      controller_.getParamNormalized(id);
    }
    controller_.setParamNormalized(kPresetId,
                                   controller_.getParamNormalized(kPresetId));
    --inHostCall_;
    return vst3::kResultOk;
  }

  // Counts the test's own calls into the controller as the host's.
  void enter() { ++inHostCall_; }
  void leave() { --inHostCall_; }
  std::vector<std::string> take() {
    std::vector<std::string> calls;
    calls.swap(calls_);
    return calls;
  }
  int references() const { return references_ - 1; }

 private:
  Controller& controller_;
  std::vector<std::string> calls_;
  int inHostCall_ = 0;
  int references_ = 1;
};

TEST_F(ControllerTest, APresetThePanelChoseIsReadAgainByTheHostOnlyFromIdle) {
  RecordingHandler handler(*controller_);
  ASSERT_EQ(controller_->setComponentHandler(&handler), vst3::kResultOk);
  const std::string preset = std::to_string(kPresetId);
  const std::string restart =
      "restart " + std::to_string(vst3::kParamValuesChanged);
  using Calls = std::vector<std::string>;

  // The panel's stepper: one gesture. The host hears the edit at once, and
  // is asked to read the values again at the next idle, once.
  target().beginEdit(kPresetId);
  target().performEdit(kPresetId, normalized(9));
  target().endEdit(kPresetId);
  EXPECT_EQ(handler.take(),
            (Calls{"begin " + preset, "perform " + preset, "end " + preset}));
  EXPECT_EQ(controller_->getParamNormalized(kDepthId), 1.0);
  target().idle();
  EXPECT_EQ(handler.take(), Calls{restart});
  target().idle();
  EXPECT_EQ(handler.take(), Calls{});

  // Not while the gesture is open.
  target().beginEdit(kPresetId);
  target().performEdit(kPresetId, normalized(3));
  target().idle();
  EXPECT_EQ(handler.take(), (Calls{"begin " + preset, "perform " + preset}));
  target().endEdit(kPresetId);
  target().idle();
  EXPECT_EQ(handler.take(), (Calls{"end " + preset, restart}));

  // Another parameter's edit, and a state the host loads, ask for nothing:
  // the host knows of them. The host's own choice of a preset is answered
  // at once, inside its call, with an edit of each value it changed (from
  // Chopper 1/8 with Depth edited to Chopper 1/16: Rate, Depth, Division
  // and Smoothing), never with a restart.
  target().beginEdit(kDepthId);
  target().performEdit(kDepthId, 0.3);
  target().endEdit(kDepthId);
  const auto edit = [](int id) {
    const std::string name = std::to_string(id);
    return Calls{"begin " + name, "perform " + name, "end " + name};
  };
  EXPECT_EQ(handler.take(), edit(kDepthId));
  handler.enter();
  controller_->setParamNormalized(kPresetId, normalized(4));
  Calls told;
  for (int id : {kRateId, kDepthId, kDivisionId, kSmoothingId}) {
    const Calls one = edit(id);
    told.insert(told.end(), one.begin(), one.end());
  }
  EXPECT_EQ(handler.take(), told);
  EXPECT_EQ(controller_->getParamNormalized(kDepthId), 1.0);
  MemoryStream state(quorvelState(1, 100, 0, 0, 8, 0, 0, 180, 0, 9));
  controller_->setComponentState(&state);
  handler.leave();
  target().idle();
  EXPECT_EQ(handler.take(), Calls{});

  // Without a handler, nothing goes anywhere.
  ASSERT_EQ(controller_->setComponentHandler(nullptr), vst3::kResultOk);
  EXPECT_EQ(handler.references(), 0);
  target().beginEdit(kPresetId);
  target().performEdit(kPresetId, normalized(2));
  target().endEdit(kPresetId);
  target().idle();
  EXPECT_EQ(handler.take(), Calls{});
  EXPECT_EQ(controller_->getParamNormalized(kPresetId), normalized(2));
}

TEST_F(ControllerTest, TheEditorViewCallsIdleFromItsTimer) {
  RecordingHandler handler(*controller_);
  ASSERT_EQ(controller_->setComponentHandler(&handler), vst3::kResultOk);
  vst3::FUnknown* view = controller_->createView("editor");
  if (view == nullptr) {
    GTEST_SKIP() << "the editor's libraries (libxcb, cairo) are missing";
  }
  void* obj = nullptr;
  ASSERT_EQ(view->queryInterface(vst3::tuid(vst3::kITimerHandlerIid), &obj),
            vst3::kResultOk);
  auto* timer = static_cast<vst3::ITimerHandler*>(obj);
  target().beginEdit(kPresetId);
  target().performEdit(kPresetId, normalized(7));
  target().endEdit(kPresetId);
  handler.take();
  timer->onTimer();
  EXPECT_EQ(handler.take(),
            std::vector<std::string>{
                "restart " + std::to_string(vst3::kParamValuesChanged)});
  timer->release();
  EXPECT_EQ(view->release(), 0u);
  ASSERT_EQ(controller_->setComponentHandler(nullptr), vst3::kResultOk);
}

TEST_F(ControllerTest, TheFieldsTextReadsAsTheHostsTypedText) {
  struct Case {
    const char* name;
    int id;
    const char* text;
    bool reads;
  };
  const Case cases[] = {
      {"a number", kRateId, "2.5", true},
      {"with its units", kRateId, "2.5 Hz", true},
      {"out of range", kOffsetId, "900", true},
      {"the degree sign", kOffsetId, "90\xC2\xB0", true},
      {"letters", kRateId, "abc", false},
      {"empty", kRateId, "", false},
      {"a list's entry", kShapeId, "Square", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the host's own parser makes of the same text, in UTF-16.
    vst3::String128 wide{};
    std::u16string text;
    for (const char* p = c.text; *p != '\0'; ++p) {
      const auto byte = static_cast<unsigned char>(*p);
      if (byte == 0xC2) continue;
      text += static_cast<char16_t>(byte);
    }
    std::copy(text.begin(), text.end(), wide);
    vst3::ParamValue byHost = -1;
    const bool hostReads = controller_->getParamValueByString(
                               c.id, wide, byHost) == vst3::kResultOk;
    double byPanel = -1;
    EXPECT_EQ(target().readText(c.id, c.text, byPanel), c.reads);
    EXPECT_EQ(hostReads, c.reads);
    if (c.reads) {
      EXPECT_EQ(byPanel, byHost);
    } else {
      EXPECT_EQ(byPanel, -1) << "left alone";
    }
  }
  double clamped = 0;
  ASSERT_TRUE(target().readText(kOffsetId, "900", clamped));
  EXPECT_EQ(clamped, 1.0);
}

TEST_F(ControllerTest, TheEditorsSizeIsKeptInTheControllersOwnState) {
  EXPECT_EQ(target().editorSize(), 100);
  for (int percent : {125, 150, 200, 100}) {
    SCOPED_TRACE(testing::Message() << percent << " %");
    target().setEditorSize(percent);
    MemoryStream saved;
    ASSERT_EQ(controller_->getState(&saved), vst3::kResultOk);
    // An older bundle reads the settings and leaves the editor's record.
    MemoryStream older(saved.bytes());
    Settings settings;
    ASSERT_TRUE(readState(&older, settings));
    EXPECT_EQ(older.position() + 16,
              static_cast<std::int64_t>(saved.bytes().size()));
    // A controller that loads the state has the size.
    Controller* other = Controller::create();
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->initialize(&host_), vst3::kResultOk);
    MemoryStream loaded(saved.bytes());
    EXPECT_EQ(other->setState(&loaded), vst3::kResultOk);
    EXPECT_EQ(other->editTarget().editorSize(), percent);
    // So does one that has the processor's state already.
    MemoryStream component(saved.bytes().substr(0, 12 + 216));
    Controller* third = Controller::create();
    ASSERT_EQ(third->initialize(&host_), vst3::kResultOk);
    ASSERT_EQ(third->setComponentState(&component), vst3::kResultOk);
    MemoryStream again(saved.bytes());
    EXPECT_EQ(third->setState(&again), vst3::kResultOk);
    EXPECT_EQ(third->editTarget().editorSize(), percent);
    for (Controller* c : {other, third}) {
      EXPECT_EQ(c->terminate(), vst3::kResultOk);
      EXPECT_EQ(c->release(), 0u);
    }
  }
  // States without the record, or with one that does not read, open at
  // 100 %. The settings are 228 bytes.
  constexpr int kSettingsSize = 12 + 216;
  MemoryStream full;
  target().setEditorSize(200);
  ASSERT_EQ(controller_->getState(&full), vst3::kResultOk);
  const std::string settingsOnly = full.bytes().substr(0, kSettingsSize);
  std::string badSize = full.bytes();
  badSize[kSettingsSize + 12] = 99;
  std::string badMagic = full.bytes();
  badMagic[kSettingsSize] = 'X';
  std::string cut = full.bytes().substr(0, full.bytes().size() - 2);
  std::string later = full.bytes();
  // A later version with more after the size is still read.
  later[kSettingsSize + 4] = 2;
  later[kSettingsSize + 8] = 8;
  later += std::string(4, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    vst3::tresult result;
    int percent;
  };
  const Case cases[] = {
      // Refused: the size stays as it was.
      {"empty", "", vst3::kResultFalse, 150},
      {"settings only, as older bundles saved", settingsOnly, vst3::kResultOk,
       100},
      {"a size it does not have", badSize, vst3::kResultOk, 100},
      {"another record", badMagic, vst3::kResultOk, 100},
      {"cut short", cut, vst3::kResultOk, 100},
      {"a later version", later, vst3::kResultOk, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target().setEditorSize(150);
    MemoryStream stream(c.bytes);
    EXPECT_EQ(controller_->setState(&stream), c.result);
    EXPECT_EQ(target().editorSize(), c.percent);
  }
}

}  // namespace
}  // namespace quorvel
