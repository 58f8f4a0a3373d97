// How a host embeds the editor: the one view it offers and its size,
// scaling while shown, attaching and removing it again and again, refusing
// cleanly where it cannot be shown, XEmbed, and hosts that hide the window
// or move it to another parent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editor_fixture.h"

namespace {

// One view serves the whole test, and its reference count is part of what is checked: each
// interface that the table's loop obtains is given back there, so that the release() at the end
// can return 0.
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
  // The expected size is read from the bundle's own description instead of being written here, so
  // the test follows a panel whose size changes. Without a template the size stays 0 by 0; with
  // several, the last would count.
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
  // A size asked of it becomes the nearest of the panel's own (100, 125,
  // 150 and 200 %): 990 wide is nearest 150 %.
  vst3::ViewRect asked{10, 20, 1000, 1000};
  // The rectangle asked for does not start at 0, so its size has to be taken as a difference: 1000
  // - 10 is 990 wide, 1000 - 20 is 980 high. The view corrects the rectangle in place, which is
  // why the same variable is read afterwards.
  EXPECT_EQ(view->checkSizeConstraint(&asked), vst3::kResultTrue);
  // Multiplying before dividing keeps the half: a width of 301 gives 903 / 2 = 451, whereas 3 / 2
  // worked out first would be 1 in integers.
  EXPECT_EQ(asked.right - asked.left, panel.width * 3 / 2);
  EXPECT_EQ(asked.bottom - asked.top, panel.height * 3 / 2);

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
    // Starts as something other than null, so that a refusal passes only if the view itself writes
    // null. A view that left the pointer alone would fail the check on obj below.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(view->queryInterface(iidBytes(i.id), &obj) == vst3::kResultOk,
              i.answered)
        << i.name;
    EXPECT_EQ(obj != nullptr, i.answered) << i.name;
    // queryInterface adds a reference for what it hands out. Kept here, it would make the view's
    // last release() return more than 0.
    if (obj != nullptr) static_cast<vst3::FUnknown*>(obj)->release();
  }
  EXPECT_EQ(view->release(), 0u);
}

TEST_F(EditorTest, ScalingWhileShownAsksTheFrameForTheDoubleSize) {
  HostWindow window(panelWidth(), panelHeight());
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
    int scale;
    size_t resizes;
  };
  // The steps build on one another, and resizes is the total so far: 1.25 stays at the single size
  // and asks nothing, 2.0 makes the first request, 3.0 stays at double and adds none, 1.0 makes
  // the second. Reordering the rows means counting again.
  const Step steps[] = {
      {1.25f, 1, 0}, {2.0f, 2, 1}, {3.0f, 2, 1}, {1.0f, 1, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "factor " << s.factor);
    EXPECT_EQ(scaling->setContentScaleFactor(s.factor), vst3::kResultOk);
    runLoop_.pump(100);
    vst3::ViewRect size{};
    view->getSize(&size);
    const int width = panelWidth() * s.scale;
    const int height = panelHeight() * s.scale;
    EXPECT_EQ(size.right, width);
    EXPECT_EQ(size.bottom, height);
    ASSERT_EQ(frame.resizes().size(), s.resizes);
    // Comparing the whole list checks two things at once: the child window has followed the new
    // size, and there is exactly one of it.
    EXPECT_EQ(window.childSizes(),
              (std::vector<std::pair<int, int>>{{width, height}}));
    const Image shown = window.capture();
    // The logo is found by its place, second in the list of views. A view put in front of it in
    // the description would make this test, and showsPanel() below, look for another picture.
    const UiView logo = uiViews()[1];
    const int scale = s.scale;
    // At scale 2 both the picture and the place change: the file with "_2x" before ".png" is
    // compared, at twice the logo's x and y. The single picture stretched to double size is not
    // what is asked for.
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
  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  // What must hold whenever no view is attached: the run loop has no handler or timer of the
  // view's and nobody holds a reference to it, and the parent has no child window. The text passed
  // in tells a failure after one removal from a failure after the cycles.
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
  // The second round uses the same view again, which shows that removed() leaves it fit to be
  // attached once more.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(view->attached(window.parent(), "X11EmbedWindowID"),
              vst3::kResultOk);
    EXPECT_EQ(view->attached(window.parent(), "X11EmbedWindowID"),
              vst3::kResultFalse)
        << "attached twice";
    // Still one of each after the second, refused attached(): the refusal must not have registered
    // anything on top of the first.
    EXPECT_EQ(runLoop_.handlerCount(), 1);
    EXPECT_EQ(runLoop_.timerCount(), 1);
    runLoop_.pump(60);
    EXPECT_EQ(window.childSizes().size(), 1u);
    EXPECT_EQ(view->removed(), vst3::kResultOk);
    nothingLeft("removed");
    EXPECT_EQ(view->removed(), vst3::kResultFalse) << "removed twice";
  }
  EXPECT_EQ(view->release(), 0u);

  // Counted only after a view has already been attached and released, so that descriptors opened
  // once and kept for the life of the process are in the number and do not look like a leak of the
  // cycles.
  const int descriptors = openFileDescriptors();
  for (int cycle = 0; cycle < 50; ++cycle) {
    vst3::IPlugView* v = openView(window, frame);
    ASSERT_NE(v, nullptr) << "cycle " << cycle;
    runLoop_.pump(5);
    // Even cycles go through closeView() and odd ones only release the view, 25 of each, so both
    // ways of letting go have to clean up equally well.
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
  HostWindow window(panelWidth(), panelHeight());
  TestFrame withLoop(&runLoop_, &window);
  TestFrame withoutLoop(nullptr, &window);
  struct Case {
    const char* name;
    TestFrame* frame;
    void* parent;
    const char* type;
    const char* display;  // DISPLAY while attaching; null: as it is
  };
  // Each row spoils one thing and leaves the others usable, so a refusal can be put down to that
  // one thing.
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
    // Copied into a string because the pointer getenv() returns may no longer hold the old value
    // once setenv() has changed the variable.
    const std::string display = std::getenv("DISPLAY");
    vst3::IPlugView* view = createView();
    ASSERT_NE(view, nullptr);
    if (c.frame != nullptr) view->setFrame(c.frame);
    if (c.display != nullptr) setenv("DISPLAY", c.display, 1);
    // Any result but kResultOk will do: the test fixes that the view refuses, not which error it
    // gives.
    EXPECT_NE(view->attached(c.parent, c.type), vst3::kResultOk);
    // Put back right after the attempt, before any check, so that the next case starts from the
    // real display again.
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(runLoop_.handlerCount(), 0);
    EXPECT_EQ(runLoop_.timerCount(), 0);
    EXPECT_EQ(runLoop_.references(), 0);
    EXPECT_TRUE(window.childSizes().empty());
    // A refused attached() must leave the view as if it had never been tried, so there is nothing
    // to remove, and the view can simply be released.
    EXPECT_EQ(view->removed(), vst3::kResultFalse);
    EXPECT_EQ(view->release(), 0u);
  }
}

// The editor in hosts that embed it in other ways than giving a parent:
// the checks each step ends with.
class EmbeddingTest : public EditorTest {
 protected:
  // Pumps the run loop and handles `window`'s events until `done` holds,
  // for at most 500 rounds of 10 ms and at most 10 s in all, however long
  // `done` takes to look; whether it came to hold. Once one wait of the
  // test has run out, the test has failed, and later waits look only once.
  bool pumpUntil(HostWindow& window, const std::function<bool()>& done) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The rounds alone allow 500 x 10 ms = 5 s of pumping, but `done` may capture the window each
    // time. At 100 ms a look, 500 rounds would take 55 s; the deadline cuts that to about 10 s.
    for (int i = 0;
         i < 500 && !waitedInVain_ && std::chrono::steady_clock::now() < end;
         ++i) {
      if (done()) return true;
      runLoop_.pump(10);
      window.handleEvents();
    }
    // The loop looks before it pumps, so what the last round brought about is seen only here. This
    // is also the single look that is left once waitedInVain_ is set.
    if (done()) return true;
    waitedInVain_ = true;
    return false;
  }

  // Whether `window` shows the panel: its logo, and Sync's switch as the
  // host last set it.
  bool showsPanel(HostWindow& window) {
    const Image shown = window.capture();
    const UiView logo = uiViews()[1];
    const UiView sync = uiView("COnOffButton", "Sync");
    // Both pictures are references into pictures_. A std::map leaves its elements where they are
    // when others are added, so this one stays valid while the next call may insert the switch's
    // picture.
    const Image& logoPicture = picture(logo["bitmap"]);
    const Image& switchPicture =
        picture(sync_ >= 0.5 ? "switch_on" : "switch_off");
    // The places are used unscaled, so this holds only for a panel shown at 100 %.
    return matchShare(shown, logoPicture, logo.x, logo.y) >= 0.97 &&
           matchShare(shown, switchPicture, sync.x, sync.y) >= 0.97;
  }

  // The bundle's picture `name`, read once.
  const Image& picture(const std::string& name) {
    auto found = pictures_.find(name);
    if (found == pictures_.end()) {
      const std::string resources = resourcesOf(scratch_.path()).string();
      found = pictures_.emplace(name, readPng(resources + "/" + name + ".png"))
                  .first;
    }
    return found->second;
  }

  // The panel in `window` is drawn, shows a change from the host, and
  // takes a click on the Bypass button (or, unless `takesInput`, ignores
  // it).
  void expectDrawsAndTakesInput(HostWindow& window, bool takesInput) {
    EXPECT_TRUE(pumpUntil(window, [&] { return showsPanel(window); }))
        << "the panel is not drawn";
    // Flipped on every call, so the picture that was right a moment ago is now wrong: with sync_
    // going from 0 to 1, the wait below needs "switch_on" and cannot be met by the old drawing.
    sync_ = 1.0 - sync_;
    ASSERT_EQ(controller_->setParamNormalized(3, sync_), vst3::kResultOk);
    EXPECT_TRUE(pumpUntil(window, [&] { return showsPanel(window); }))
        << "a change from the host is not drawn";
    clickBypass(window);
    // A reference to the recorder's own list, not a copy, so the wait below sees edits as they
    // arrive.
    std::vector<EditRecorder::Edit>& edits = edits_.edits();
    // That nothing happens cannot be waited for, so the loop gets a fixed 100 ms in which a wrong
    // edit would show up. bypass_ keeps its value, since the click is not to change it.
    if (!takesInput) {
      runLoop_.pump(100);
      EXPECT_TRUE(edits.empty()) << "edited";
      return;
    }
    ASSERT_TRUE(pumpUntil(window, [&] { return edits.size() >= 3; }))
        << "the click made no edit";
    // The wait stops at three or more; this makes it exactly three, one begin, one value and one
    // end, before they are read by index.
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].kind, 'b');
    EXPECT_EQ(edits[1].kind, 'p');
    EXPECT_EQ(edits[2].kind, 'e');
    EXPECT_EQ(edits[1].id, 2u);
    EXPECT_EQ(edits[1].value, bypass_ >= 0.5 ? 0.0 : 1.0);
    // Remembered so that the next call expects the opposite: the first click gives 1, the second
    // 0. A test that clicks Bypass by another way and has it take effect must update this too.
    bypass_ = edits[1].value;
  }

  // Clicks the middle of the Bypass button in `window`; no edit recorded
  // before.
  void clickBypass(HostWindow& window) {
    const UiView button = uiViewWith("bitmap", "bypass_button");
    edits_.edits().clear();
    window.movePointer(button.x + button.width / 2,
                       button.y + button.height / 2);
    window.pressButton(1);
    window.releaseButton(1);
  }

  // Sync and Bypass as the tests last set them.
  double sync_ = 0.0;
  double bypass_ = 0.0;
  std::map<std::string, Image> pictures_;
  // Never reset here: googletest builds a new fixture for each test, so the next one starts with
  // full waits again.
  bool waitedInVain_ = false;
};

TEST_F(EmbeddingTest, SpeaksXembedToAHostThatEmbedsThatWay) {
  HostWindow window(panelWidth(), panelHeight(), Embedding::kXembed);
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  // The window asks to be mapped; the host reads its _XEMBED_INFO then,
  // and maps it only if that says so.
  ASSERT_TRUE(pumpUntil(window, [&] { return !window.mapRequests().empty(); }))
      << "the window never asked to be mapped";
  ASSERT_EQ(window.mapRequests().size(), 1u);
  const MapRequest& request = window.mapRequests().front();
  EXPECT_EQ(request.window, window.child());
  EXPECT_TRUE(request.info.present) << "no _XEMBED_INFO at the map request";
  EXPECT_TRUE(request.info.typed) << "not of type _XEMBED_INFO";
  EXPECT_EQ(request.info.format, 32);
  // Version 0, mapped.
  EXPECT_EQ(request.info.values, (std::vector<std::uint32_t>{0, 1}));
  expectDrawsAndTakesInput(window, true);

  struct Message {
    const char* name;
    std::uint32_t message;
    std::uint32_t detail;
    std::uint32_t reply;  // sent back to the host, or kNone
    bool takesInput;      // after it
    const char* type;
  };
  // All bits set, a value that none of the replies in the table has.
  constexpr std::uint32_t kNone = ~0u;
  // The rows run in order on one view, and the state carries over. MODALITY_ON must be followed by
  // MODALITY_OFF before any row that expects edits, and the same number under another type comes
  // before it, while edits are still allowed, to show that the type is looked at.
  const Message messages[] = {
      {"EMBEDDED_NOTIFY", kEmbeddedNotify, 0, kNone, true, "_XEMBED"},
      {"WINDOW_ACTIVATE", kWindowActivate, 0, kNone, true, "_XEMBED"},
      {"FOCUS_IN, the focus given", kFocusIn, 0, kNone, true, "_XEMBED"},
      {"FOCUS_IN by Tab: on to the next", kFocusIn, 1, kFocusNext, true,
       "_XEMBED"},
      {"FOCUS_IN by Shift+Tab: back to the previous", kFocusIn, 2, kFocusPrev,
       true, "_XEMBED"},
      {"FOCUS_OUT", kFocusOut, 0, kNone, true, "_XEMBED"},
      {"WINDOW_DEACTIVATE", kWindowDeactivate, 0, kNone, true, "_XEMBED"},
      {"REQUEST_FOCUS, the client's to send", kRequestFocus, 0, kNone, true,
       "_XEMBED"},
      {"FOCUS_NEXT, the client's to send", kFocusNext, 0, kNone, true,
       "_XEMBED"},
      {"FOCUS_PREV, the client's to send", kFocusPrev, 0, kNone, true,
       "_XEMBED"},
      {"MODALITY_ON's number in a message of another type", kModalityOn, 0,
       kNone, true, "_QUORVEL_OTHER_MESSAGE"},
      {"MODALITY_ON: no edits under a modal dialog", kModalityOn, 0, kNone,
       false, "_XEMBED"},
      {"MODALITY_OFF", kModalityOff, 0, kNone, true, "_XEMBED"},
      {"unknown 8", 8, 0, kNone, true, "_XEMBED"},
      {"unknown 9", 9, 0, kNone, true, "_XEMBED"},
      {"unknown 12", 12, 0, kNone, true, "_XEMBED"},
      {"unknown 13", 13, 0, kNone, true, "_XEMBED"},
      {"unknown 65535", 65535, 7, kNone, true, "_XEMBED"},
  };
  for (const Message& m : messages) {
    SCOPED_TRACE(m.name);
    // Emptied for each row, so that element 0 and the count below belong to this message alone.
    window.xembedReceived().clear();
    // EMBEDDED_NOTIFY names the embedder and its version; the others carry
    // nothing there.
    const bool notify = m.message == kEmbeddedNotify;
    window.sendXembed(m.message, m.detail, notify ? window.id() : 0, 0, m.type);
    if (m.reply != kNone) {
      ASSERT_TRUE(pumpUntil(window, [&] {
        return !window.xembedReceived().empty();
      })) << "nothing sent back";
      const std::vector<std::uint32_t>& reply = window.xembedReceived()[0];
      // XEmbed puts a time first and the message's number second, hence index 1.
      EXPECT_EQ(reply[1], m.reply);
    }
    // Run before the replies are counted: its drawing and clicking give a reply that should not
    // have been sent, or a second one, time to arrive.
    expectDrawsAndTakesInput(window, m.takesInput);
    EXPECT_EQ(window.xembedReceived().size(), m.reply != kNone ? 1u : 0u);
  }
  closeView(view);
  EXPECT_TRUE(window.childSizes().empty());
}

TEST_F(EmbeddingTest, FollowsAHostThatHidesItOrMovesItToAnotherWindow) {
  HostWindow window(panelWidth(), panelHeight());
  // Below the first, apart from it.
  HostWindow other(panelWidth(), panelHeight(), Embedding::kParent, 0,
                   panelHeight() + 20);
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  // A host that only gives a parent finds the XEmbed info all the same.
  EXPECT_EQ(window.xembedInfo(window.child()).values,
            (std::vector<std::uint32_t>{0, 1}));
  expectDrawsAndTakesInput(window, true);
  struct Step {
    const char* name;
    std::function<void()> act;
    HostWindow* shownIn;  // null: hidden
  };
  // Each step starts where the one before left the window, so the order matters: the child must be
  // in `other` before it can be unmapped there, and it ends in `window` again.
  const Step steps[] = {
      {"unmapped", [&] { window.unmapChild(); }, nullptr},
      {"mapped again", [&] { window.mapChild(); }, &window},
      {"moved into another window", [&] { window.moveChildTo(other); }, &other},
      {"unmapped there", [&] { other.unmapChild(); }, nullptr},
      {"mapped again there", [&] { other.mapChild(); }, &other},
      {"moved back", [&] { other.moveChildTo(window); }, &window},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    if (step.shownIn != nullptr) {
      EXPECT_EQ(
          step.shownIn->childSizes(),
          (std::vector<std::pair<int, int>>{{panelWidth(), panelHeight()}}));
      expectDrawsAndTakesInput(*step.shownIn, true);
      continue;
    }
    // Hidden: a change from the host waits for it to be shown again, and
    // a click where it was reaches it not.
    sync_ = 1.0 - sync_;
    ASSERT_EQ(controller_->setParamNormalized(3, sync_), vst3::kResultOk);
    runLoop_.pump(100);
    clickBypass(window);
    runLoop_.pump(100);
    EXPECT_TRUE(edits_.edits().empty());
  }
  closeView(view);
  EXPECT_TRUE(window.childSizes().empty());
  EXPECT_TRUE(other.childSizes().empty());
}

TEST_F(EmbeddingTest, ADragEndsWhenTheHostHidesThePanelOrGoesModal) {
  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  const UiView knob = uiView("CKnob", "Depth");
  const int kx = knob.x + knob.width / 2, ky = knob.y + knob.height / 2;
  struct Case {
    const char* name;
    std::function<void()> interrupt;
    std::function<void()> restore;
  };
  // This host only gives a parent, yet the second case sends it XEmbed messages: the view has to
  // heed them there as well. Each restore undoes its interrupt, as the next case needs a panel
  // that takes input.
  const Case cases[] = {
      {"unmapped", [&] { window.unmapChild(); }, [&] { window.mapChild(); }},
      {"a modal dialog", [&] { window.sendXembed(kModalityOn); },
       [&] { window.sendXembed(kModalityOff); }},
  };
  std::vector<EditRecorder::Edit>& edits = edits_.edits();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runLoop_.pump(500);  // past a double-click's time
    edits.clear();
    window.movePointer(kx, ky);
    window.pressButton(1);
    window.movePointer(kx, ky - 10);
    // Two edits are the begin and at least one value, so the drag is truly under way when it is
    // interrupted. It also makes sure that the list is not empty when back() is called on it
    // below.
    ASSERT_TRUE(pumpUntil(window, [&] { return edits.size() >= 2; }))
        << "the drag made no edit";
    c.interrupt();
    // Ended at once, before the button comes up.
    EXPECT_TRUE(pumpUntil(window, [&] { return edits.back().kind == 'e'; }))
        << "the drag goes on";
    // Taken after the end has been recorded. The later movement and the button's release must
    // leave the count as it is, so the release may not end the drag a second time.
    const size_t ended = edits.size();
    window.movePointer(kx, ky - 30);
    runLoop_.pump(50);
    window.releaseButton(1);
    runLoop_.pump(50);
    EXPECT_EQ(edits.size(), ended) << "edited after the drag ended";
    // Each comparison adds 1 or 0. The number of values between is left open, since it depends on
    // how the movement is reported; only one begin and one end are required.
    int begins = 0, ends = 0;
    for (const EditRecorder::Edit& e : edits) {
      begins += e.kind == 'b';
      ends += e.kind == 'e';
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    c.restore();
    // Clears the recorded edits and clicks Bypass, so it has to come after the counts. It shows
    // that the broken-off drag does not keep the panel from taking the next click.
    expectDrawsAndTakesInput(window, true);
  }
  closeView(view);
}

}  // namespace
