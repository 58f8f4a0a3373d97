// The editor and saved states: with the panel open, a state the host loads
// shows within one refresh, as the processor plays it, and again when the
// panel is closed and opened; and the panel's edits are values whose text
// reads the same wherever the host keeps them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor_fixture.h"

namespace {

int differingPixels(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    count += a.pixels[i] != b.pixels[i];
  }
  return count;
}

// Loads `saved` into `component` and `controller` as a host does in
// `order` (see LoadOrder).
void load(vst3::IComponent* component, vst3::IEditController* controller,
          const SavedPlugin& saved, LoadOrder order) {
  if (order != LoadOrder::kControllerAlone) {
    MemoryStream stream(saved.component);
    EXPECT_EQ(component->setState(&stream), vst3::kResultOk);
  }
  if (order == LoadOrder::kAll || order == LoadOrder::kWithoutControllerState) {
    MemoryStream stream(saved.component);
    EXPECT_EQ(controller->setComponentState(&stream), vst3::kResultOk);
  }
  if (order == LoadOrder::kAll || order == LoadOrder::kControllerAlone) {
    MemoryStream stream(saved.controller);
    EXPECT_EQ(controller->setState(&stream), vst3::kResultOk);
  }
}

TEST_F(EditorTest, LoadedStatesShowWithinOneRefreshAndAfterReopening) {
  // A processor joined to the controller, as a host joins them; no audio
  // runs.
  RunningProcessor processor(module_->factory(), 48000, vst3::kSample32, "",
                             vst3::kStereo, &host_, false);
  ASSERT_TRUE(processor.ready());
  void* obj = nullptr;
  ASSERT_EQ(processor.component()->queryInterface(
                iidBytes(vst3::kIConnectionPointIid), &obj),
            vst3::kResultOk);
  auto* processorPoint = static_cast<vst3::IConnectionPoint*>(obj);
  ASSERT_EQ(
      controller_->queryInterface(iidBytes(vst3::kIConnectionPointIid), &obj),
      vst3::kResultOk);
  auto* controllerPoint = static_cast<vst3::IConnectionPoint*>(obj);
  ConnectionProxy fromProcessor(processorPoint);
  ConnectionProxy fromController(controllerPoint);
  ASSERT_EQ(fromProcessor.connect(controllerPoint), vst3::kResultOk);
  ASSERT_EQ(fromController.connect(processorPoint), vst3::kResultOk);

  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);

  const std::vector<double> set = {6.99, 80.0, 0.0, 1.0, 13.0};
  const std::vector<double> defaults = {4.0, 50.0, 0.0, 0.0, 8.0};
  const std::vector<double> other = {12.5, 10.0, 1.0, 0.0, 2.0};
  auto state = [](const std::vector<double>& v) {
    return quorvelState(v[0], v[1], v[2], v[3], v[4]);
  };
  auto setAll = [this](const std::vector<double>& plain) {
    for (vst3::ParamID id = 0; id < plain.size(); ++id) {
      ASSERT_EQ(controller_->setParamNormalized(
                    id, controller_->plainParamToNormalized(id, plain[id])),
                vst3::kResultOk);
    }
  };
  struct Case {
    const char* what;
    SavedPlugin saved;
    LoadOrder order;
    std::vector<double> shown;
  };
  const Case cases[] = {
      {"saved where no audio ran, loaded in full",
       {state(set), state(set)},
       LoadOrder::kAll,
       set},
      {"the processor's state alone",
       {state(set), state(set)},
       LoadOrder::kProcessorAlone,
       set},
      {"processor and component state",
       {state(set), state(set)},
       LoadOrder::kWithoutControllerState,
       set},
      {"an earlier version's state, its processor's values stale",
       {state(defaults), state(set)},
       LoadOrder::kAll,
       defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The panel as it should look, then showing something else.
    setAll(c.shown);
    runLoop_.pump(150);
    const Image expected = window.capture();
    setAll(other);
    runLoop_.pump(150);
    ASSERT_GT(differingPixels(window.capture(), expected), 1000);

    load(processor.component(), controller_, c.saved, c.order);
    runLoop_.pump(40);  // one refresh, and a little
    auto showsExpected = [&](const Image& look) {
      return differingPixels(look, expected) == 0;
    };
    EXPECT_EQ(differingPixels(window.captureWhen(showsExpected), expected), 0);
    // What plays is what shows.
    MemoryStream playing;
    ASSERT_EQ(processor.component()->getState(&playing), vst3::kResultOk);
    EXPECT_EQ(playing.bytes(), state(c.shown));

    closeView(view);
    view = openView(window, frame);
    ASSERT_NE(view, nullptr);
    runLoop_.pump(40);
    EXPECT_EQ(differingPixels(window.captureWhen(showsExpected), expected), 0)
        << "after reopening";
  }
  closeView(view);
  ASSERT_EQ(fromProcessor.disconnect(controllerPoint), vst3::kResultOk);
  ASSERT_EQ(fromController.disconnect(processorPoint), vst3::kResultOk);
  processorPoint->release();
  controllerPoint->release();
}

TEST_F(EditorTest, PanelEditsAreValuesWhoseTextsReadTheSameAsFloats) {
  // A value is one the text shows exactly when its own text leads back to
  // it; and it reads the same after a host keeps it as a 32-bit float.
  auto textOf = [this](vst3::ParamID id, double normalized) {
    vst3::String128 text{};
    controller_->getParamStringByValue(id, normalized, text);
    return narrow(text);
  };
  auto onItsText = [&](vst3::ParamID id, double normalized) {
    vst3::String128 text{};
    controller_->getParamStringByValue(id, normalized, text);
    double back = -1;
    controller_->getParamValueByString(id, text, back);
    return back == normalized &&
           textOf(id, static_cast<float>(normalized)) == textOf(id, normalized);
  };
  struct Drag {
    const char* what;
    const char* knob;
    vst3::ParamID id;
    int scale;
    bool shift;
    int pixels;   // device pixels, one at a time, upwards
    double from;  // plain values
    double to;
  };
  const Drag drags[] = {
      // 20 units of 0.5 % of 19.9 Hz.
      {"Rate", "Rate", 0, 1, false, 20, 4.0, 5.99},
      // 30 units of 0.1 %: each a step of 0.0199 Hz, shown to 0.01 Hz.
      {"Rate with Shift", "Rate", 0, 1, true, 30, 4.0, 4.6},
      // Half a unit a pixel: 0.05 %, half of what Depth's text shows.
      {"Depth with Shift at twice the size", "Depth", 1, 2, true, 60, 50.0,
       53.0},
      {"Rate with Shift at twice the size", "Rate", 0, 2, true, 60, 4.0, 4.6},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.what);
    HostWindow window(panelWidth() * d.scale, panelHeight() * d.scale);
    TestFrame frame(&runLoop_, &window);
    vst3::IPlugView* view = openView(window, frame, d.scale);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(controller_->setParamNormalized(
                  d.id, controller_->plainParamToNormalized(d.id, d.from)),
              vst3::kResultOk);
    runLoop_.pump(100);
    std::vector<EditRecorder::Edit>& edits = edits_.edits();
    edits.clear();
    const UiView knob = uiView("CKnob", d.knob);
    const int x = (knob.x + knob.width / 2) * d.scale;
    const int y = (knob.y + knob.height / 2) * d.scale;
    window.movePointer(x, y);
    if (d.shift) window.holdShift(true);
    window.pressButton(1);
    runLoop_.pump(10);
    for (int p = 1; p <= d.pixels; ++p) {
      window.movePointer(x, y - p);
      runLoop_.pump(5);
    }
    window.releaseButton(1);
    if (d.shift) window.holdShift(false);
    runLoop_.pump(50);
    int performed = 0;
    for (const EditRecorder::Edit& e : edits) {
      if (e.kind != 'p') continue;
      ++performed;
      EXPECT_TRUE(onItsText(d.id, e.value))
          << e.value << " shows as " << textOf(d.id, e.value);
    }
    EXPECT_GT(performed, 2);
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(controller_->getParamNormalized(d.id),
              controller_->plainParamToNormalized(d.id, d.to));
    closeView(view);
  }
}

}  // namespace
