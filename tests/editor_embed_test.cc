// How a host embeds the editor: the one view it offers and its size,
// scaling while shown, attaching and removing it again and again, and
// refusing cleanly where it cannot be shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "editor_fixture.h"

namespace {

TEST_F(EditorTest, OffersOneViewNamedEditorForX11Windows) {
  EXPECT_EQ(controller_->createView("other"), nullptr);
  EXPECT_EQ(controller_->createView(""), nullptr);
  EXPECT_EQ(controller_->createView(nullptr), nullptr);
  vst3::IPlugView* view = createView();
  ASSERT_NE(view, nullptr);

  struct Type {
    const char* type;
    vst3::tresult supported;
  };
  const Type types[] = {{"X11EmbedWindowID", vst3::kResultTrue},
                        {"HWND", vst3::kResultFalse},
                        {"NSView", vst3::kResultFalse},
                        {"", vst3::kResultFalse},
                        {nullptr, vst3::kResultFalse}};
  for (const Type& t : types) {
    EXPECT_EQ(view->isPlatformTypeSupported(t.type), t.supported)
        << (t.type ? t.type : "null");
  }

  vst3::ViewRect size{};
  ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
  const UiView panel = [] {
    UiView v{};
    for (const Element& e : elements(
             bundleMember("./Contents/Resources/editor.uidesc"), "template")) {
      const auto [w, h] = pairOf(e.at("size"));
      v.width = w;
      v.height = h;
    }
    return v;
  }();
  EXPECT_EQ(size.left, 0);
  EXPECT_EQ(size.top, 0);
  EXPECT_EQ(size.right, panel.width);
  EXPECT_EQ(size.bottom, panel.height);
  EXPECT_EQ(view->canResize(), vst3::kResultFalse);
  vst3::ViewRect asked{10, 20, 1000, 1000};
  EXPECT_EQ(view->checkSizeConstraint(&asked), vst3::kResultTrue);
  EXPECT_EQ(asked.right - asked.left, panel.width);
  EXPECT_EQ(asked.bottom - asked.top, panel.height);

  struct Interface {
    const char* name;
    vst3::Uid id;
    bool answered;
  };
  const Interface interfaces[] = {
      {"FUnknown", vst3::kFUnknownIid, true},
      {"IPlugView", vst3::kIPlugViewIid, true},
      {"IPlugViewContentScaleSupport", vst3::kIPlugViewContentScaleSupportIid,
       true},
      {"IEditController", vst3::kIEditControllerIid, false},
      {"random", vst3::makeUid(1, 2, 3, 4), false},
  };
  for (const Interface& i : interfaces) {
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(view->queryInterface(iidBytes(i.id), &obj) == vst3::kResultOk,
              i.answered)
        << i.name;
    EXPECT_EQ(obj != nullptr, i.answered) << i.name;
    if (obj != nullptr) static_cast<vst3::FUnknown*>(obj)->release();
  }
  EXPECT_EQ(view->release(), 0u);
}

TEST_F(EditorTest, ScalingWhileShownAsksTheFrameForTheDoubleSize) {
  HostWindow window(480, 240);
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  void* obj = nullptr;
  ASSERT_EQ(view->queryInterface(
                iidBytes(vst3::kIPlugViewContentScaleSupportIid), &obj),
            vst3::kResultOk);
  auto* scaling = static_cast<vst3::IPlugViewContentScaleSupport*>(obj);
  struct Step {
    float factor;
    int width;
    size_t resizes;
  };
  const Step steps[] = {
      {1.25f, 480, 0}, {2.0f, 960, 1}, {3.0f, 960, 1}, {1.0f, 480, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "factor " << s.factor);
    EXPECT_EQ(scaling->setContentScaleFactor(s.factor), vst3::kResultOk);
    runLoop_.pump(100);
    vst3::ViewRect size{};
    view->getSize(&size);
    EXPECT_EQ(size.right, s.width);
    EXPECT_EQ(size.bottom, s.width / 2);
    ASSERT_EQ(frame.resizes().size(), s.resizes);
    EXPECT_EQ(window.childSizes(),
              (std::vector<std::pair<int, int>>{{s.width, s.width / 2}}));
    const Image shown = window.capture();
    const UiView logo = uiViews()[1];
    const int scale = s.width / 480;
    const Image picture =
        readPng((resourcesOf(scratch_.path()) /
                 (logo["bitmap"] + (scale == 2 ? "_2x" : "") + ".png"))
                    .string());
    EXPECT_GE(matchShare(shown, picture, logo.x * scale, logo.y * scale), 0.97);
  }
  scaling->release();
  closeView(view);
}

TEST_F(EditorTest, AttachRemoveAgainAndFiftyCyclesLeaveNothingBehind) {
  HostWindow window(480, 240);
  TestFrame frame(&runLoop_, &window);
  const auto nothingLeft = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(runLoop_.handlerCount(), 0);
    EXPECT_EQ(runLoop_.timerCount(), 0);
    EXPECT_EQ(runLoop_.references(), 0);
    EXPECT_TRUE(window.childSizes().empty());
  };
  vst3::IPlugView* view = createView();
  ASSERT_NE(view, nullptr);
  view->setFrame(&frame);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(view->attached(window.parent(), "X11EmbedWindowID"),
              vst3::kResultOk);
    EXPECT_EQ(view->attached(window.parent(), "X11EmbedWindowID"),
              vst3::kResultFalse)
        << "attached twice";
    EXPECT_EQ(runLoop_.handlerCount(), 1);
    EXPECT_EQ(runLoop_.timerCount(), 1);
    runLoop_.pump(60);
    EXPECT_EQ(window.childSizes().size(), 1u);
    EXPECT_EQ(view->removed(), vst3::kResultOk);
    nothingLeft("removed");
    EXPECT_EQ(view->removed(), vst3::kResultFalse) << "removed twice";
  }
  EXPECT_EQ(view->release(), 0u);

  const int descriptors = openFileDescriptors();
  for (int cycle = 0; cycle < 50; ++cycle) {
    vst3::IPlugView* v = openView(window, frame);
    ASSERT_NE(v, nullptr) << "cycle " << cycle;
    runLoop_.pump(5);
    if (cycle % 2 == 0) {
      closeView(v);
    } else {
      // A host may let the view go without removing it first.
      EXPECT_EQ(v->release(), 0u);
    }
  }
  nothingLeft("50 cycles");
  EXPECT_EQ(openFileDescriptors(), descriptors);
}

TEST_F(EditorTest, RefusesCleanlyWithoutServerRunLoopOrParent) {
  HostWindow window(480, 240);
  TestFrame withLoop(&runLoop_, &window);
  TestFrame withoutLoop(nullptr, &window);
  struct Case {
    const char* name;
    TestFrame* frame;
    void* parent;
    const char* type;
    const char* display;  // DISPLAY while attaching; null: as it is
  };
  const Case cases[] = {
      {"no frame", nullptr, window.parent(), "X11EmbedWindowID", nullptr},
      {"a frame without a run loop", &withoutLoop, window.parent(),
       "X11EmbedWindowID", nullptr},
      {"another platform", &withLoop, window.parent(), "HWND", nullptr},
      {"no parent", &withLoop, nullptr, "X11EmbedWindowID", nullptr},
      {"a parent that is no window", &withLoop,
       reinterpret_cast<void*>(0x3FFFFFF), "X11EmbedWindowID", nullptr},
      {"no X server", &withLoop, window.parent(), "X11EmbedWindowID", ":4095"},
      {"no DISPLAY", &withLoop, window.parent(), "X11EmbedWindowID", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string display = std::getenv("DISPLAY");
    vst3::IPlugView* view = createView();
    ASSERT_NE(view, nullptr);
    if (c.frame != nullptr) view->setFrame(c.frame);
    if (c.display != nullptr) setenv("DISPLAY", c.display, 1);
    EXPECT_NE(view->attached(c.parent, c.type), vst3::kResultOk);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(runLoop_.handlerCount(), 0);
    EXPECT_EQ(runLoop_.timerCount(), 0);
    EXPECT_EQ(runLoop_.references(), 0);
    EXPECT_TRUE(window.childSizes().empty());
    EXPECT_EQ(view->removed(), vst3::kResultFalse);
    EXPECT_EQ(view->release(), 0u);
  }
}

}  // namespace
