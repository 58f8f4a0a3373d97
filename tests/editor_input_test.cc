// The editor and its parameters: changes from the host shown within one
// refresh, the pointer's gestures edited through the component handler,
// and the presets chosen on the panel, shown as the host chooses them and
// marked while a value differs from the chosen one's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "editor_fixture.h"

namespace {

// Pixels that differ between two captures within a rectangle.
int differingPixels(const Image& a, const Image& b, int x, int y, int width,
                    int height) {
  int count = 0;
  for (int py = y; py < y + height; ++py) {
    for (int px = x; px < x + width; ++px) {
      count += a.at(px, py) != b.at(px, py);
    }
  }
  return count;
}

// Parameter `id`'s information; the controller lists them by index, which
// differs from the id for the later ids.
vst3::ParameterInfo infoOf(vst3::IEditController* controller,
                           vst3::ParamID id) {
  vst3::ParameterInfo info{};
  for (int i = 0; i < controller->getParameterCount(); ++i) {
    controller->getParameterInfo(i, info);
    if (info.id == id) return info;
  }
  ADD_FAILURE() << "no parameter " << id;
  return vst3::ParameterInfo{};
}

TEST_F(EditorTest, ChangesFromTheHostShowWithinOneRefresh) {
  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(runLoop_.timerInterval(), 33u) << "30 refreshes a second";
  const UiView wave = uiViewWith("custom-view-name", "WaveDisplay");
  struct Case {
    const char* name;
    vst3::ParamID id;
    double from;
    double to;
    UiView where;
    const char* picture;  // shown after, or null
    bool curve;           // the wave display changes too
  };
  const Case cases[] = {
      {"Depth 0 to 1 turns its knob", 1, 0.0, 1.0, uiView("CKnob", "Depth"),
       nullptr, true},
      {"Depth 0 to 1 shows in its display", 1, 0.0, 1.0,
       uiView("CParamDisplay", "Depth"), nullptr, true},
      {"Depth 0 to 1 deepens the wave", 1, 0.0, 1.0, wave, nullptr, true},
      {"Rate turns its knob", 0, 0.2, 0.8, uiView("CKnob", "Rate"), nullptr,
       false},
      {"Bypass lights its LED", 2, 0.0, 1.0, uiViewWith("bitmap", "led_on"),
       "led_on", false},
      {"Sync turns its switch on", 3, 0.0, 1.0, uiView("COnOffButton", "Sync"),
       "switch_on", false},
      {"Division shows its note value", 4, 0.0, 1.0,
       uiView("CParamDisplay", "Division"), nullptr, false},
      {"Shape shows its name", 6, 0.0, 1.0, uiView("CParamDisplay", "Shape"),
       nullptr, true},
      {"Shape Sine to Square changes the wave", 6, 0.0, 2.0 / 6, wave, nullptr,
       true},
      {"Smoothing turns its knob", 7, 0.0, 1.0, uiView("CKnob", "Smoothing"),
       nullptr, true},
      {"Smoothing shows in its display", 7, 0.0, 0.35,
       uiView("CParamDisplay", "Smoothing"), nullptr, true},
      {"Spread turns its knob", 8, 0.0, 0.5, uiView("CKnob", "Spread"),
       nullptr, true},
      {"Spread shows in its display", 8, 0.0, 0.5,
       uiView("CParamDisplay", "Spread"), nullptr, true},
      {"Spread draws the right channel's curve", 8, 0.0, 0.5, wave, nullptr,
       true},
      {"Offset turns its knob", 9, 0.0, 0.25, uiView("CKnob", "Offset"),
       nullptr, true},
      {"Offset shows in its display", 9, 0.0, 0.25,
       uiView("CParamDisplay", "Offset"), nullptr, true},
      {"Offset moves the wave", 9, 0.0, 0.25, wave, nullptr, true},
      {"Symmetry turns its knob", 12, 0.0, 1.0, uiView("CKnob", "Symmetry"),
       nullptr, true},
      {"Symmetry shows in its display", 12, 0.0, 0.25,
       uiView("CParamDisplay", "Symmetry"), nullptr, true},
      {"Symmetry changes Square's wave", 12, 0.25, 0.75, wave, nullptr, true},
  };
  // Each case leaves its value as it set it: Depth at 100 % from the
  // first cases on, so that the shapes' curves show.
  // A corner no parameter's view reaches: drawing the whole panel again
  // would paint over a marker there.
  const int markX = 2, markY = panelHeight() - 14;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(controller_->setParamNormalized(c.id, c.from), vst3::kResultOk);
    runLoop_.pump(150);
    window.markChild(markX, markY, 6, 6, 0xFF00FF);
    const Image before = window.capture();
    ASSERT_EQ(before.at(markX + 2, markY + 2) & 0xFFFFFF, 0xFF00FFu);
    ASSERT_EQ(controller_->setParamNormalized(c.id, c.to), vst3::kResultOk);
    runLoop_.pump(40);  // one refresh, and a little
    const Image after = window.captureWhen([&](const Image& look) {
      return differingPixels(before, look, c.where.x, c.where.y,
                             c.where.width, c.where.height) > 0;
    });
    EXPECT_EQ(after.at(markX + 2, markY + 2) & 0xFFFFFF, 0xFF00FFu)
        << "drew more than what changed";
    EXPECT_GT(differingPixels(before, after, c.where.x, c.where.y,
                              c.where.width, c.where.height),
              20);
    if (c.picture != nullptr) {
      const Image on = readPng(
          (resourcesOf(scratch_.path()) / (std::string(c.picture) + ".png"))
              .string());
      EXPECT_GE(matchShare(after, on, c.where.x, c.where.y), 0.97);
    }
    // Only what changed is drawn: nothing outside the parameter's views
    // (and the wave display, for what shapes its curves).
    const vst3::ParameterInfo info = infoOf(controller_, c.id);
    std::vector<UiView> own;
    for (const UiView& v : uiViews()) {
      if (v["control-tag"] == narrow(info.title)) own.push_back(v);
    }
    if (c.curve) own.push_back(wave);
    int outside = 0;
    for (int y = 0; y < panelHeight(); ++y) {
      for (int x = 0; x < panelWidth(); ++x) {
        bool inView = false;
        for (const UiView& v : own) {
          inView = inView || (x >= v.x - 2 && x < v.x + v.width + 2 &&
                              y >= v.y - 2 && y < v.y + v.height + 2);
        }
        outside += !inView && before.at(x, y) != after.at(x, y);
      }
    }
    EXPECT_EQ(outside, 0);
  }
  closeView(view);
}

// The centre of a uidesc view.
std::pair<int, int> centreOf(const UiView& v) {
  return {v.x + v.width / 2, v.y + v.height / 2};
}

TEST_F(EditorTest, GesturesEditThroughTheComponentHandler) {
  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  runLoop_.pump(100);
  const auto [kx, ky] = centreOf(uiView("CKnob", "Depth"));
  std::vector<EditRecorder::Edit>& edits = edits_.edits();
  const auto normalized = [this](vst3::ParamID id, double plain) {
    return controller_->plainParamToNormalized(id, plain);
  };

  // Drags up 40 pixels on each knob, plain (20 % of the range) and with
  // Shift (4 %), each edit a value its text shows (Smoothing in whole
  // percent, Spread and Offset in whole degrees); then a double-click sets
  // the default.
  struct Drag {
    const char* knob;
    vst3::ParamID id;
    bool shift;
    double from;  // plain values
    double to;
  };
  const Drag drags[] = {
      {"Depth", 1, false, 50, 70},    {"Depth", 1, true, 50, 54},
      {"Smoothing", 7, false, 50, 70}, {"Smoothing", 7, true, 50, 54},
      {"Spread", 8, false, 90, 126},  {"Spread", 8, true, 90, 97},
      {"Offset", 9, false, 180, 252}, {"Offset", 9, true, 180, 194},
      {"Symmetry", 12, false, 50, 66}, {"Symmetry", 12, true, 50, 53.2},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(testing::Message()
                 << d.knob << (d.shift ? ", drag with Shift" : ", drag"));
    const auto [x, y] = centreOf(uiView("CKnob", d.knob));
    ASSERT_EQ(controller_->setParamNormalized(d.id, normalized(d.id, d.from)),
              vst3::kResultOk);
    runLoop_.pump(500);  // past a double-click's time
    edits.clear();
    window.movePointer(x, y);
    if (d.shift) window.holdShift(true);
    window.pressButton(1);
    runLoop_.pump(20);
    for (int step = 1; step <= 4; ++step) {
      window.movePointer(x, y - 10 * step);
      runLoop_.pump(20);
    }
    window.releaseButton(1);
    if (d.shift) window.holdShift(false);
    runLoop_.pump(50);
    ASSERT_GE(edits.size(), 4u);
    EXPECT_EQ(edits.front().kind, 'b');
    EXPECT_EQ(edits.back().kind, 'e');
    double last = normalized(d.id, d.from);
    for (size_t i = 0; i < edits.size(); ++i) {
      EXPECT_EQ(edits[i].id, d.id) << i;
      if (i == 0 || i + 1 == edits.size()) continue;
      EXPECT_EQ(edits[i].kind, 'p') << i;
      EXPECT_GT(edits[i].value, last) << i;
      // A value its text shows exactly: the text reads back as it.
      vst3::String128 text{};
      controller_->getParamStringByValue(d.id, edits[i].value, text);
      double back = -1;
      controller_->getParamValueByString(d.id, text, back);
      EXPECT_EQ(back, edits[i].value) << i << ": " << narrow(text);
      last = edits[i].value;
    }
    EXPECT_NEAR(last, normalized(d.id, d.to), 1e-9);
    EXPECT_NEAR(controller_->getParamNormalized(d.id), last, 1e-12);
    if (!d.shift) continue;

    // A double-click sets the default: 50 % for Depth and Symmetry, 0 for
    // the others.
    runLoop_.pump(500);
    edits.clear();
    window.movePointer(x, y);
    for (int click = 0; click < 2; ++click) {
      window.pressButton(1);
      window.releaseButton(1);
      runLoop_.pump(30);
    }
    const vst3::ParameterInfo info = infoOf(controller_, d.id);
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back().kind, 'e');
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits[edits.size() - 2].kind, 'p');
    EXPECT_DOUBLE_EQ(edits[edits.size() - 2].value,
                     info.defaultNormalizedValue);
    EXPECT_DOUBLE_EQ(controller_->getParamNormalized(d.id),
                     info.defaultNormalizedValue);
  }
  ASSERT_EQ(controller_->setParamNormalized(1, 0.5), vst3::kResultOk);

  // One press each, from the defaults: Bypass and Sync off, Division 1/8
  // (the 9th of 14).
  struct Click {
    const char* name;
    std::pair<int, int> at;
    int button;
    vst3::ParamID id;
    double value;  // -1: no edit
  };
  const UiView division = uiView("CParamDisplay", "Division");
  const UiView shape = uiView("CParamDisplay", "Shape");
  // The Bypass area: the word, the LED and the button. The word and the
  // LED take no input of their own; editor.uidesc has a transparent switch
  // for Bypass under all three, which takes a click on any of them.
  const UiView bypassWord = uiViewWith("title", "BYPASS");
  const UiView bypassLed = uiViewWith("bitmap", "led_on");
  const UiView bypassButton = uiViewWith("bitmap", "bypass_button");
  EXPECT_EQ(bypassWord["mouse-enabled"], "false");
  EXPECT_EQ(bypassLed["mouse-enabled"], "false");
  const std::vector<UiView> views = uiViews();
  const auto under =
      std::find_if(views.begin(), views.end(), [](const UiView& v) {
        return v["class"] == "COnOffButton" && v["control-tag"] == "Bypass" &&
               v["transparent"] == "true";
      });
  ASSERT_NE(under, views.end()) << "no switch for the Bypass area";
  for (const UiView& part : {bypassWord, bypassLed, bypassButton}) {
    SCOPED_TRACE(part["origin"]);
    EXPECT_LE(under->x, part.x);
    EXPECT_LE(under->y, part.y);
    EXPECT_GE(under->x + under->width, part.x + part.width);
    EXPECT_GE(under->y + under->height, part.y + part.height);
    // Drawn, and so lying, under the part.
    EXPECT_LT(under - views.begin(),
              std::find_if(views.begin(), views.end(), [&](const UiView& v) {
                return v["origin"] == part["origin"];
              }) - views.begin());
  }
  const Click clicks[] = {
      {"wheel up on Depth", {kx, ky}, 4, 1, 0.51},
      {"wheel down on Depth", {kx, ky}, 5, 1, 0.50},
      {"Bypass button", centreOf(bypassButton), 1, 2, 1.0},
      {"Bypass button again", centreOf(bypassButton), 1, 2, 0.0},
      {"Bypass LED", centreOf(bypassLed), 1, 2, 1.0},
      {"the word BYPASS", centreOf(bypassWord), 1, 2, 0.0},
      {"the word SYNC, which takes no input",
       centreOf(uiViewWith("title", "SYNC")), 1, 3, -1},
      {"Sync switch", centreOf(uiView("COnOffButton", "Sync")), 1, 3, 1.0},
      {"Division's right arrow",
       {division.x + division.width - 6, division.y + 10},
       1,
       4,
       9.0 / 13},
      {"Division's left arrow",
       {division.x + 6, division.y + 10},
       1,
       4,
       8.0 / 13},
      {"wheel up on Division", centreOf(division), 4, 4, 9.0 / 13},
      // From their defaults, as the double-clicks above left them.
      {"wheel up on Smoothing", centreOf(uiView("CKnob", "Smoothing")), 4, 7,
       0.01},
      {"wheel up on Spread, to the whole degree", centreOf(uiView("CKnob", "Spread")),
       4, 8, 2.0 / 180},
      {"wheel up on Offset, to the whole degree", centreOf(uiView("CKnob", "Offset")),
       4, 9, 4.0 / 360},
      {"wheel down on Offset", centreOf(uiView("CKnob", "Offset")), 5, 9, 0.0},
      // Shape from Sine, the first of six.
      {"Shape's right arrow", {shape.x + shape.width - 6, shape.y + 10}, 1, 6,
       1.0 / 6},
      {"Shape's right arrow again", {shape.x + shape.width - 6, shape.y + 10},
       1, 6, 2.0 / 6},
      {"Shape's left arrow", {shape.x + 6, shape.y + 10}, 1, 6, 1.0 / 6},
      {"the middle of Shape's display", centreOf(shape), 1, 6, 2.0 / 6},
      {"wheel down on Shape", centreOf(shape), 5, 6, 1.0 / 6},
      {"the wave display, which takes no input",
       centreOf(uiViewWith("custom-view-name", "WaveDisplay")), 1, 6, -1},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.name);
    runLoop_.pump(450);
    edits.clear();
    window.movePointer(c.at.first, c.at.second);
    window.pressButton(c.button);
    window.releaseButton(c.button);
    runLoop_.pump(50);
    if (c.value < 0) {
      EXPECT_TRUE(edits.empty());
      continue;
    }
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].kind, 'b');
    EXPECT_EQ(edits[1].kind, 'p');
    EXPECT_EQ(edits[2].kind, 'e');
    for (const auto& e : edits) EXPECT_EQ(e.id, c.id);
    EXPECT_NEAR(edits[1].value, c.value, 1e-9);
    EXPECT_NEAR(controller_->getParamNormalized(c.id), c.value, 1e-9);
  }
  closeView(view);
}

// The pixels of `v`'s area of `shown`.
Image crop(const Image& shown, const UiView& v) {
  Image part;
  part.width = v.width;
  part.height = v.height;
  for (int y = v.y; y < v.y + v.height; ++y) {
    for (int x = v.x; x < v.x + v.width; ++x) {
      part.pixels.push_back(shown.at(x, y));
    }
  }
  return part;
}

int differing(const Image& a, const Image& b) {
  int count = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    count += a.pixels[i] != b.pixels[i];
  }
  return count;
}

// The first and last columns of a stepper's area `part` (see crop) where
// its text is inked, between the arrow areas: pixels of the displays'
// green, whose green stands well above their red, where the glass's and
// the orange arrows' do not. {-1, -1} when none is.
std::pair<int, int> textColumns(const Image& part) {
  int first = -1, last = -1;
  for (int x = 24; x < part.width - 24; ++x) {
    for (int y = 0; y < part.height; ++y) {
      const std::uint32_t p = part.at(x, y);
      if ((p >> 8 & 255) <= (p >> 16 & 255) + 40) continue;
      if (first < 0) first = x;
      last = x;
      break;
    }
  }
  return {first, last};
}

// The factory presets, and preset `index`'s value of the Preset parameter
// (id 10): entry i of kPresets.
constexpr int kPresets = 21;
double presetValue(int index) {
  return static_cast<double>(index) / (kPresets - 1);
}

TEST_F(EditorTest, PresetsChosenOnThePanelAreEditsTheHostRereadsFromTheTimer) {
  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  runLoop_.pump(100);
  const UiView preset = uiView("CParamDisplay", "Preset");
  const int y = preset.y + preset.height / 2;
  const int name = preset.x + preset.width / 2;
  const int back = preset.x + 6;
  const int on = preset.x + preset.width - 6;
  std::vector<EditRecorder::Edit>& edits = edits_.edits();
  std::vector<EditRecorder::Restart>& restarts = edits_.restarts();

  // A press on the display: the preset it chooses, or -1 for none. Each
  // choice is one gesture of the Preset parameter, the display shows the
  // new name at once, and the host is asked to read every value again
  // once, after the gesture, from the run loop's timer: not from the
  // handler that took the click, nor inside any call of the host's.
  const auto press = [&](const char* what, int x, int button, int chosen,
                         Image& shown) {
    SCOPED_TRACE(what);
    runLoop_.pump(450);  // never a double-click
    edits.clear();
    restarts.clear();
    window.movePointer(x, y);
    window.pressButton(button);
    window.releaseButton(button);
    runLoop_.pump(80);  // the click, and two refreshes
    const Image now = crop(window.capture(), preset);
    if (chosen < 0) {
      EXPECT_TRUE(edits.empty());
      EXPECT_TRUE(restarts.empty());
      EXPECT_EQ(differing(now, shown), 0);
      return;
    }
    EXPECT_GT(differing(now, shown), 20) << "the name did not change";
    shown = now;
    EXPECT_NEAR(controller_->getParamNormalized(10), presetValue(chosen),
                1e-12);
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].kind, 'b');
    EXPECT_EQ(edits[1].kind, 'p');
    EXPECT_EQ(edits[2].kind, 'e');
    for (const auto& e : edits) EXPECT_EQ(e.id, 10u);
    EXPECT_NEAR(edits[1].value, presetValue(chosen), 1e-12);
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].flags, vst3::kParamValuesChanged);
    EXPECT_EQ(restarts[0].afterEdits, 3u) << "before the gesture ended";
    EXPECT_TRUE(restarts[0].fromTimer);
    EXPECT_FALSE(restarts[0].fromEventHandler);
    EXPECT_EQ(restarts[0].hostCalls, 0);
  };
  struct Press {
    const char* what;
    int x;
    int button;
    int chosen;
  };
  const Press presses[] = {
      {"the name goes on to Amp Tremolo", name, 1, 1},
      {"the right arrow to Gentle Swell", on, 1, 2},
      {"the right arrow to Chopper 1/8", on, 1, 3},
      {"the left arrow back to Gentle Swell", back, 1, 2},
      {"the left arrow to Amp Tremolo", back, 1, 1},
      {"the left arrow to Default", back, 1, 0},
      {"the left arrow at Default leaves it", back, 1, -1},
      {"the wheel up leaves it", name, 4, -1},
      {"the wheel down leaves it", name, 5, -1},
  };
  Image shown = crop(window.capture(), preset);
  for (const Press& p : presses) press(p.what, p.x, p.button, p.chosen, shown);

  // Every preset by a click on its name, round to Default after the last:
  // each name as the panel shows it once it chose it.
  std::vector<Image> names(kPresets);
  for (int i = 1; i <= kPresets; ++i) {
    const int chosen = i % kPresets;
    press(("the name, to preset " + std::to_string(chosen)).c_str(), name, 1,
          chosen, shown);
    names[chosen] = shown;
  }
  for (int a = 0; a < kPresets; ++a) {
    for (int b = a + 1; b < kPresets; ++b) {
      EXPECT_GT(differing(names[a], names[b]), 20)
          << "presets " << a << " and " << b << " look the same";
    }
  }

  // The host chooses (the same one twice at the end): each shows as the
  // panel showed it, within one refresh; the host is told of the values
  // that changed as their own edits, inside its call, and asked for nothing
  // later.
  int before = 0;
  for (int chosen : {7, 3, 15, 0, 9, 9}) {
    SCOPED_TRACE(testing::Message() << "the host chooses preset " << chosen);
    edits.clear();
    restarts.clear();
    {
      EditRecorder::HostCall call(edits_);
      ASSERT_EQ(controller_->setParamNormalized(10, presetValue(chosen)),
                vst3::kResultOk);
    }
    for (const EditRecorder::Edit& e : edits) EXPECT_NE(e.id, 10u);
    if (chosen == before) EXPECT_TRUE(edits.empty());
    before = chosen;
    edits.clear();
    runLoop_.pump(40);  // one refresh, and a little
    const Image shown = window.captureWhen([&](const Image& look) {
      return differing(crop(look, preset), names[chosen]) == 0;
    });
    EXPECT_EQ(differing(crop(shown, preset), names[chosen]), 0);
    runLoop_.pump(80);
    EXPECT_TRUE(edits.empty());
    EXPECT_TRUE(restarts.empty());
  }
  closeView(view);
}

TEST_F(EditorTest, ThePresetsNameIsMarkedWhileAValueDiffersFromThePresets) {
  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  const UiView preset = uiView("CParamDisplay", "Preset");
  const auto host = [this](vst3::ParamID id, double value) {
    EditRecorder::HostCall call(edits_);
    ASSERT_EQ(controller_->setParamNormalized(id, value), vst3::kResultOk);
  };
  // Chopper 1/8: Depth 100 %, Spread 0.
  host(10, presetValue(3));
  runLoop_.pump(100);
  const Image plain = crop(window.capture(), preset);
  const auto [plainFirst, plainLast] = textColumns(plain);
  ASSERT_GE(plainFirst, 0) << "no name";
  const auto [depthX, depthY] = centreOf(uiView("CKnob", "Depth"));
  struct Case {
    const char* what;
    int wheel;  // on Depth, or 0 for the host's change
    vst3::ParamID id;
    double value;
    bool marked;
  };
  const Case cases[] = {
      {"the panel's wheel on Depth: 99 %", 5, 1, 0, true},
      {"the wheel back to 100 %, the preset's", 4, 1, 0, false},
      {"the host sets Depth to 50 %", 0, 1, 0.5, true},
      {"the host sets it back to 100 %", 0, 1, 1.0, false},
      {"the host sets Depth to 99.99 %, which shows as 100.0 %", 0, 1, 0.9999,
       false},
      {"the host sets Spread to 90 degrees", 0, 8, 0.5, true},
      {"the host chooses the preset again", 0, 10, presetValue(3), false},
  };
  Image marked;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runLoop_.pump(450);
    edits_.edits().clear();
    if (c.wheel != 0) {
      window.movePointer(depthX, depthY);
      window.pressButton(c.wheel);
      window.releaseButton(c.wheel);
      runLoop_.pump(80);
      EXPECT_EQ(edits_.edits().size(), 3u) << "no edit of Depth";
    } else {
      host(c.id, c.value);
      runLoop_.pump(40);  // one refresh, and a little
    }
    const Image now = crop(window.capture(), preset);
    if (!c.marked) {
      EXPECT_EQ(differing(now, plain), 0) << "still marked";
      continue;
    }
    // The name with the mark after it: the text, centred, reaches further
    // both ways; and the same however the values came to differ.
    const auto [first, last] = textColumns(now);
    EXPECT_LT(first, plainFirst - 4);
    EXPECT_GT(last, plainLast + 4);
    if (marked.pixels.empty()) {
      marked = now;
    } else {
      EXPECT_EQ(differing(now, marked), 0);
    }
  }
  EXPECT_TRUE(edits_.restarts().empty()) << "asked to read again for no preset";
  closeView(view);
}

}  // namespace
