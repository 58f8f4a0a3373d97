#ifndef QUORVEL_TESTS_EDITOR_FIXTURE_H_
#define QUORVEL_TESTS_EDITOR_FIXTURE_H_

// What the editor's tests share: the module loaded from a bundle laid out as
// installed (or, for the sanitizer run, the module QUORVEL_PLUGIN_MODULE in
// its place), editor.uidesc read, pixels compared, and the EditorTest
// fixture, whose view is embedded in a window of a real X server (Xvfb) that
// each test starts, driven by the host's run loop, its pixels read back and
// pointer input sent through XTest.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/vst3/editing.h"
#include "plugin/vst3/view.h"
#include "plugin_fixture.h"
#include "plugin_host.h"
#include "x11_host.h"

// Lays out the bundle from the embedded archive under `folder`, with the
// module under test in it; returns the module's path.
std::filesystem::path layOutBundle(const std::filesystem::path& folder);

// The bundle's folder of pictures and editor.uidesc.
std::filesystem::path resourcesOf(const std::filesystem::path& bundle);

// One element of editor.uidesc: its attributes.
using Element = std::map<std::string, std::string>;

// The elements named `tag` in `xml`, in order; enough of XML for
// editor.uidesc, whose attribute values hold no quotes or '>'.
std::vector<Element> elements(const std::string& xml, const std::string& tag);

// Two numbers "a, b", as editor.uidesc gives origins and sizes.
std::pair<int, int> pairOf(const std::string& text);

// A view of editor.uidesc, where it is.
struct UiView {
  Element attributes;
  int x, y, width, height;
  std::string operator[](const std::string& name) const {
    const auto found = attributes.find(name);
    return found == attributes.end() ? "" : found->second;
  }
};

// The views of the bundle's editor.uidesc, in the order they are drawn.
std::vector<UiView> uiViews();

// The panel's size in editor.uidesc (its template's), in panel units.
int panelWidth();
int panelHeight();

// The first uidesc view of `cls` for parameter `tag` name.
UiView uiView(const std::string& cls, const std::string& tag);

// The first uidesc view whose attribute `attribute` is `value`.
UiView uiViewWith(const std::string& attribute, const std::string& value);

// A rectangle in window pixels.
struct Area {
  int x, y, width, height;
  bool contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// The panel's size button, which the panel draws over the header and
// editor.uidesc does not name, in panel units.
constexpr Area kSizeButtonArea = {464, 12, 72, 20};

// Share of the opaque pixels of `picture` that `window` shows at (x, y),
// each channel within `tolerance`; pixels in `covered` are left out.
double matchShare(const Image& window, const Image& picture, int x, int y,
                  const std::vector<Area>& covered = {}, int tolerance = 3);

// Plays one 512-frame block of a sine of `amplitude` through `processor`
// (stereo, 32-bit, 48 kHz), hands the output level it reports to
// `controller` as a host does, and returns the output's peak.
double play(RunningProcessor& processor, double amplitude,
            vst3::IEditController* controller);

// The factory's controller, not yet initialized; null if it made none.
vst3::IEditController* createController(vst3::IPluginFactory* factory);

// The module in a bundle of its own, its controller, and an X server.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  vst3::IPlugView* createView() {
    return static_cast<vst3::IPlugView*>(controller_->createView("editor"));
  }

  // A view attached to `window` through `frame`; null on failure.
  vst3::IPlugView* openView(HostWindow& window, TestFrame& frame,
                            float scale = 1.0f);

  void closeView(vst3::IPlugView* view);

  VirtualDisplay display_;
  ScratchDir scratch_;
  std::unique_ptr<PluginModule> module_;
  // The context the controller is initialized with.
  HostApplication host_;
  vst3::IEditController* controller_ = nullptr;
  EditRecorder edits_;
  TestRunLoop runLoop_;
};

// An EditorTest with the view open in a window of the panel's size.
class OpenEditorTest : public EditorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sets parameters as a host does, and waits for a refresh or two.
  void set(const std::vector<std::pair<vst3::ParamID, double>>& values);

  // On the fixture's X server, which is there before them.
  HostWindow window_{panelWidth(), panelHeight()};
  TestFrame frame_{&runLoop_, &window_};
  vst3::IPlugView* view_ = nullptr;
};

#endif  // QUORVEL_TESTS_EDITOR_FIXTURE_H_
