// The controller's side that only its editor reaches (EditTarget), tested
// on the controller made from its sources, without a module or an X
// server: whether the values differ from the chosen preset, and asking the
// host to read every value again after the panel chose a preset, only from
// idle() (the editor view's timer), never from inside a call of the host's.
#include "plugin/controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/editor/edit_target.h"
#include "plugin/settings/presets.h"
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

}  // namespace
}  // namespace quorvel
