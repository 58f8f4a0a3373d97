// The editor's text field and sizes on a real X server: keys and clicks
// through XTest, the keyboard taken only while a field is open (the X input
// focus from a host that gives a parent, XEmbed's REQUEST_FOCUS from an
// embedder), and the panel at each size asked of the host, its hit-testing
// and pixels, kept in the controller's state.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editor_fixture.h"

namespace {

// The size button's centre, in panel units.
constexpr int kSizeButtonX = kSizeButtonArea.x + kSizeButtonArea.width / 2;
constexpr int kSizeButtonY = kSizeButtonArea.y + kSizeButtonArea.height / 2;
// The refusal's colour, as the panel has it (0.62, 0.10, 0.10).
constexpr std::uint32_t kRefused = 0x9E1A1A;

bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) -
                  static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

class EditorFieldTest : public EditorTest {
 protected:
  // Clicks at (x, y) in panel units at `scale` device pixels per unit.
  void clickAt(HostWindow& window, double x, double y, double scale = 1) {
    window.movePointer(static_cast<int>(x * scale),
                       static_cast<int>(y * scale));
    window.pressButton(1);
    window.releaseButton(1);
    settle(window);
  }
  void clickOn(HostWindow& window, const UiView& v, double scale = 1) {
    clickAt(window, v.x + v.width / 2.0, v.y + v.height / 2.0, scale);
  }
  // Lets the view take what was sent: a few rounds of its run loop.
  void settle(HostWindow& window) {
    for (int i = 0; i < 5; ++i) {
      runLoop_.pump(20);
      window.handleEvents();
    }
  }
  std::string textOf(vst3::ParamID id) {
    vst3::String128 text{};
    controller_->getParamStringByValue(id, controller_->getParamNormalized(id),
                                       text);
    return narrow(text);
  }
  // Edits of parameter `id` recorded, by kind, as "bpe".
  std::string editsOf(vst3::ParamID id) {
    std::string kinds;
    for (const EditRecorder::Edit& e : edits_.edits()) {
      if (e.id == id) kinds += e.kind;
    }
    return kinds;
  }
};

TEST_F(EditorFieldTest, TypedValuesAreTakenAndKeysReachTheHostWithoutAField) {
  HostWindow window(panelWidth(), panelHeight());
  window.listenToKeys();
  window.takeFocus();
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  settle(window);
  const UiView rate = uiView("CParamDisplay", "Rate");
  const UiView depth = uiView("CParamDisplay", "Depth");
  const UiView offset = uiView("CParamDisplay", "Offset");
  const UiView rateKnob = uiView("CKnob", "Rate");

  // No field: the space bar is the host's, and the focus stays with it.
  window.movePointer(rate.x + 5, rate.y + 5);
  window.pressKey(' ');
  settle(window);
  EXPECT_EQ(window.keysReceived().size(), 1u) << "the host lost its key";
  EXPECT_EQ(window.inputFocus(), window.id());

  struct Case {
    const char* name;
    UiView display;
    vst3::ParamID id;
    const char* keys;
    // The parameter's text afterwards, as narrow() gives it ("" for
    // unchanged, without an edit); whether the field showed a refusal.
    const char* text;
    bool refused;
  };
  const Case cases[] = {
      {"2.5 Enter", rate, 0, "2.5\n", "2.50 Hz", false},
      {"abc Enter is refused", rate, 0, "abc\n", "", true},
      {"Escape leaves it", rate, 0, "9\x1b", "", false},
      {"900 into Offset is clamped", offset, 9, "900\n", "360\xB0", false},
      {"Tab takes it", rate, 0, "3\t", "3.00 Hz", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edits_.edits().clear();
    const std::string before = textOf(c.id);
    clickOn(window, c.display);
    // The field is open and has the keyboard: the X input focus.
    EXPECT_EQ(window.inputFocus(), window.child());
    window.keysReceived().clear();
    window.typeText(c.keys);
    settle(window);
    EXPECT_TRUE(window.keysReceived().empty()) << "keys reached the host";
    if (*c.text == '\0') {
      EXPECT_EQ(editsOf(c.id), "");
      EXPECT_EQ(textOf(c.id), before);
    } else {
      EXPECT_EQ(editsOf(c.id), "bpe");
      EXPECT_EQ(textOf(c.id), c.text);
    }
    const Image shown = window.capture();
    const UiView& field = c.display;
    if (c.refused) {
      EXPECT_TRUE(
          near(shown.at(field.x + 3, field.y + 3) & 0xFFFFFF, kRefused, 3))
          << std::hex << shown.at(field.x + 3, field.y + 3);
      window.pressKey(0xFF1B);  // Escape
      settle(window);
    }
    if (std::string(c.keys).back() == '\t') {
      // The next display's field is open, with the keyboard; its text goes
      // in as typed.
      EXPECT_EQ(window.inputFocus(), window.child());
      window.typeText("75\n");
      settle(window);
      EXPECT_EQ(editsOf(1), "bpe");
      EXPECT_EQ(textOf(1).substr(0, 2), "75");
      (void)depth;
    }
    // Closed: the keyboard is the host's again.
    EXPECT_EQ(window.inputFocus(), window.id());
  }

  // A click elsewhere closes the field and leaves the value.
  const std::string rateText = textOf(0);
  edits_.edits().clear();
  clickOn(window, rate);
  window.typeText("12");
  clickAt(window, 150, 300);
  EXPECT_EQ(window.inputFocus(), window.id());
  window.keysReceived().clear();
  window.pressKey('5');
  settle(window);
  EXPECT_EQ(window.keysReceived().size(), 1u);
  EXPECT_EQ(textOf(0), rateText);
  EXPECT_EQ(editsOf(0), "");

  // A double-click on a knob still sets its default.
  window.movePointer(rateKnob.x + rateKnob.width / 2,
                     rateKnob.y + rateKnob.height / 2);
  for (int i = 0; i < 2; ++i) {
    window.pressButton(1);
    window.releaseButton(1);
  }
  settle(window);
  EXPECT_EQ(textOf(0), "4.00 Hz");
  closeView(view);
}

TEST_F(EditorFieldTest, AnXembedEmbedderIsAskedForTheFocusAndHandedItOn) {
  HostWindow window(panelWidth(), panelHeight(), Embedding::kXembed);
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  settle(window);
  window.sendXembed(kEmbeddedNotify, 0, window.id(), 0);
  settle(window);
  window.xembedReceived().clear();
  const UiView rate = uiView("CParamDisplay", "Rate");
  clickOn(window, rate);
  ASSERT_EQ(window.xembedReceived().size(), 1u);
  EXPECT_EQ(window.xembedReceived()[0][1], kRequestFocus);
  // The embedder gives it the focus; a Tab that brings the focus in now
  // leaves it here.
  window.sendXembed(kFocusIn, 1);
  settle(window);
  EXPECT_EQ(window.xembedReceived().size(), 1u);
  window.typeText("2.5\n");
  settle(window);
  EXPECT_EQ(textOf(0), "2.50 Hz");
  ASSERT_EQ(window.xembedReceived().size(), 2u);
  EXPECT_EQ(window.xembedReceived()[1][1], kFocusNext);
  closeView(view);
}

TEST_F(EditorFieldTest, EachSizeIsAskedOfTheHostDrawnHitAndKeptInTheState) {
  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->canResize(), vst3::kResultFalse);
  settle(window);
  const Image first = window.capture();
  const UiView rate = uiView("CParamDisplay", "Rate");
  struct Step {
    int percent;
    bool refused;  // the host refuses it, and the panel keeps its size
  };
  const Step steps[] = {{125, false}, {150, false}, {200, false},
                        {100, false}, {125, false}, {150, true}};
  int shownPercent = 100;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.percent << " %");
    if (s.refused) frame.refuseResizes();
    const std::size_t asked = frame.resizes().size();
    clickAt(window, kSizeButtonX, kSizeButtonY, shownPercent / 100.0);
    ASSERT_EQ(frame.resizes().size(), asked + 1);
    const int width = panelWidth() * s.percent / 100;
    const int height = panelHeight() * s.percent / 100;
    EXPECT_EQ(frame.resizes().back().right, width);
    EXPECT_EQ(frame.resizes().back().bottom, height);
    if (!s.refused) shownPercent = s.percent;
    const double scale = shownPercent / 100.0;
    const int shownWidth = panelWidth() * shownPercent / 100;
    const int shownHeight = panelHeight() * shownPercent / 100;
    vst3::ViewRect size{};
    view->getSize(&size);
    EXPECT_EQ(size.right, shownWidth);
    EXPECT_EQ(size.bottom, shownHeight);
    EXPECT_EQ(window.childSizes(),
              (std::vector<std::pair<int, int>>{{shownWidth, shownHeight}}));
    // checkSizeConstraint and onSize agree: sizes of their own are taken,
    // others are not.
    vst3::ViewRect asking{0, 0, width + 3, height - 2};
    EXPECT_EQ(view->checkSizeConstraint(&asking), vst3::kResultTrue);
    EXPECT_EQ(asking.right, width);
    EXPECT_EQ(asking.bottom, height);
    vst3::ViewRect odd{0, 0, shownWidth + 1, shownHeight};
    EXPECT_EQ(view->onSize(&odd), vst3::kResultFalse);
    // The pixels: each point of a grid of panel units as at 100 %, but
    // where edges and strokes fall between them.
    settle(window);
    const Image shown = window.capture();
    int points = 0, alike = 0;
    for (int y = 2; y < panelHeight(); y += 6) {
      for (int x = 2; x < panelWidth(); x += 6) {
        ++points;
        alike += near(shown.at(static_cast<int>((x + 0.5) * scale),
                               static_cast<int>((y + 0.5) * scale)) &
                          0xFFFFFF,
                      first.at(x, y) & 0xFFFFFF, 24);
      }
    }
    EXPECT_GE(alike, points * 95 / 100) << alike << " of " << points;
    // Hit-testing at the size shown: Rate's display opens its field.
    clickOn(window, rate, scale);
    EXPECT_EQ(window.inputFocus(), window.child());
    window.pressKey(0xFF1B);  // Escape
    settle(window);
  }
  // The size shown is the controller's: its state holds it, and another
  // controller that loads that state opens its view at it.
  MemoryStream saved;
  ASSERT_EQ(controller_->getState(&saved), vst3::kResultOk);
  closeView(view);
  vst3::IEditController* other = createController(module_->factory());
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->initialize(&host_), vst3::kResultOk);
  MemoryStream loaded(saved.bytes());
  ASSERT_EQ(other->setState(&loaded), vst3::kResultOk);
  auto* reopened = static_cast<vst3::IPlugView*>(other->createView("editor"));
  ASSERT_NE(reopened, nullptr);
  vst3::ViewRect size{};
  reopened->getSize(&size);
  EXPECT_EQ(size.right, panelWidth() * 125 / 100);
  EXPECT_EQ(size.bottom, panelHeight() * 125 / 100);
  EXPECT_EQ(reopened->release(), 0u);
  EXPECT_EQ(other->terminate(), vst3::kResultOk);
  EXPECT_EQ(other->release(), 0u);
}

}  // namespace
