// Quorvel's own editor as a Linux host shows it: the module loaded from a
// bundle laid out as installed (or, for the sanitizer run, the module
// QUORVEL_PLUGIN_MODULE in its place), its view embedded in a window of a
// real X server (Xvfb) that each test starts, driven by the host's run loop,
// its pixels read back and pointer input sent through XTest.
#include <cairo/cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "plugin/vst3/editing.h"
#include "plugin/vst3/view.h"
#include "plugin_fixture.h"
#include "plugin_host.h"
#include "test_support.h"
#include "x11_host.h"

namespace {

namespace fs = std::filesystem;

// Archive members outside this folder are skipped when the bundle is laid out. The leading "./" is
// two characters long, which is why the paths below are cut with substr(2):
// "./Contents/Resources/knob.png" becomes "Contents/Resources/knob.png".
const std::string kContents = "./Contents/";
const std::string kModuleMember = "./Contents/x86_64-linux/Quorvel_1_1.so";

// Lays out the bundle from the embedded archive under `folder`, with the
// module under test in it; returns the module's path.
fs::path layOutBundle(const fs::path& folder) {
  // An ofstream makes no folders, so a file can be written only once its folder exists: the
  // archive has to list a directory before the files in it.
  for (const TarMember& member : tarMembers(embeddedArchive())) {
    if (!member.name.starts_with(kContents)) continue;
    const fs::path path = folder / member.name.substr(2);
    if (member.directory) {
      fs::create_directories(path);
    } else {
      std::ofstream(path, std::ios::binary) << member.data;
    }
  }
  const fs::path module = folder / kModuleMember.substr(2);
  const std::string sanitized = QUORVEL_PLUGIN_MODULE;
  // An empty setting keeps the module from the archive. Otherwise the named one replaces it, and
  // since the archive has just put a file of that name there, copy_file would fail without
  // overwrite_existing.
  if (!sanitized.empty()) {
    fs::copy_file(sanitized, module, fs::copy_options::overwrite_existing);
  }
  return module;
}

// One element of editor.uidesc: its attributes.
using Element = std::map<std::string, std::string>;

// The elements named `tag` in `xml`, in order; enough of XML for
// editor.uidesc, whose attribute values hold no quotes or '>'.
std::vector<Element> elements(const std::string& xml, const std::string& tag) {
  std::vector<Element> found;
  // The space at the end keeps a search for "view" from stopping at a longer tag such as "views",
  // and closing tags never match. An element is thus found only if a space follows its name.
  const std::string open = "<" + tag + " ";
  for (size_t at = xml.find(open); at != std::string::npos;
       at = xml.find(open, at + 1)) {
    const size_t start = at + open.size();
    const std::string body = xml.substr(start, xml.find('>', at) - start);
    Element attributes;
    // Each attribute is found by its =" and read in both directions: back to the last space for
    // the name, on to the next quote for the value. In `name="Rate" tag="0"` the first has no
    // space before it, so its name starts at 0; the second starts just after the space at 11.
    for (size_t equals = body.find("=\""); equals != std::string::npos;
         equals = body.find("=\"", equals + 1)) {
      const size_t space = body.rfind(' ', equals);
      const size_t name = space == std::string::npos ? 0 : space + 1;
      const size_t value = equals + 2;
      const size_t close = body.find('"', value);
      attributes[body.substr(name, equals - name)] =
          body.substr(value, close - value);
      // The search goes on behind the closing quote. Starting any earlier, a value that ends in
      // '=' would have its last two characters taken for the start of another attribute.
      equals = close;
    }
    found.push_back(attributes);
  }
  return found;
}

// Reads an origin or size: "480, 240" gives {480, 240}. A number that is not there stays 0, so
// "12" gives {12, 0} and an empty text {0, 0}.
std::pair<int, int> pairOf(const std::string& text) {
  int a = 0, b = 0;
  std::sscanf(text.c_str(), "%d, %d", &a, &b);
  return {a, b};
}

// A view of editor.uidesc, where it is.
struct UiView {
  Element attributes;
  int x, y, width, height;
  // An attribute the element lacks reads as empty, so callers can compare or test with empty()
  // without asking first. The map's own operator[] would add the missing name and could not be
  // used on a const view.
  std::string operator[](const std::string& name) const {
    const auto found = attributes.find(name);
    return found == attributes.end() ? "" : found->second;
  }
};

// The list keeps the order of editor.uidesc, and callers rely on it: a later view counts as drawn
// over an earlier one, and the first match wins in uiView. The file is parsed again at each call.
// A view without an origin or size makes at() throw.
std::vector<UiView> uiViews() {
  std::vector<UiView> views;
  for (const Element& e :
       elements(bundleMember("./Contents/Resources/editor.uidesc"), "view")) {
    const auto [x, y] = pairOf(e.at("origin"));
    const auto [w, h] = pairOf(e.at("size"));
    views.push_back({e, x, y, w, h});
  }
  return views;
}

// The first uidesc view of `cls` for parameter `tag` name.
UiView uiView(const std::string& cls, const std::string& tag) {
  for (const UiView& v : uiViews()) {
    if (v["class"] == cls && v["control-tag"] == tag) return v;
  }
  // The failure is not fatal: the caller goes on with an empty view of zero size at (0, 0), and
  // the test is reported as failed in any case.
  ADD_FAILURE() << "no " << cls << " for " << tag << " in editor.uidesc";
  return {};
}

// A rectangle in window pixels.
struct Area {
  int x, y, width, height;
  // The right and bottom edges are outside: an area at x = 10 that is 5 wide holds 10 to 14. Two
  // areas side by side therefore share no pixel.
  bool contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// Share of the opaque pixels of `picture` that `window` shows at (x, y),
// each channel within `tolerance`; pixels in `covered` are left out.
double matchShare(const Image& window, const Image& picture, int x, int y,
                  const std::vector<Area>& covered = {}, int tolerance = 3) {
  int opaque = 0, same = 0;
  for (int py = 0; py < picture.height; ++py) {
    for (int px = 0; px < picture.width; ++px) {
      const std::uint32_t p = picture.at(px, py);
      // Where the picture is see-through, the colour on screen also depends on what lies beneath,
      // so there is nothing fixed to compare with.
      if (p >> 24 != 255) continue;
      if (std::any_of(covered.begin(), covered.end(), [&](const Area& a) {
            return a.contains(x + px, y + py);
          })) {
        continue;
      }
      ++opaque;
      // The pixel has been counted as opaque by now, so a picture that reaches past the window's
      // right or bottom edge loses share for the part cut off instead of having it overlooked.
      if (x + px >= window.width || y + py >= window.height) continue;
      const std::uint32_t w = window.at(x + px, y + py);
      bool close = true;
      // Compares the three low bytes, the colour channels, one at a time and leaves out the top
      // one. With a tolerance of 3, channel values of 100 and 103 match and 100 and 104 do not.
      for (int shift = 0; shift < 24; shift += 8) {
        close =
            close && std::abs(static_cast<int>(p >> shift & 255) -
                              static_cast<int>(w >> shift & 255)) <= tolerance;
      }
      same += close;
    }
  }
  // With nothing to compare, because the picture is empty or wholly covered, the share is 0 and
  // not 1, so a check for a minimum share fails instead of passing on no evidence.
  return opaque == 0 ? 0.0 : static_cast<double>(same) / opaque;
}

// Pixels that differ between two captures within a rectangle.
int differingPixels(const Image& a, const Image& b, int x, int y, int width,
                    int height) {
  // Compares whole 32-bit values, with no tolerance. Both captures must contain the rectangle, as
  // the loops do not clip it.
  int count = 0;
  for (int py = y; py < y + height; ++py) {
    for (int px = x; px < x + width; ++px) {
      count += a.at(px, py) != b.at(px, py);
    }
  }
  return count;
}

// A processor set up and processing stereo 32-bit blocks, whose output
// level the test forwards to the controller as a host does.
// Plays one 512-frame block of a sine of `amplitude` through `processor`
// (stereo, 32-bit, 48 kHz), hands the output level it reports to
// `controller` as a host does, and returns the output's peak.
double play(RunningProcessor& processor, double amplitude,
            vst3::IEditController* controller) {
  // At 48 kHz, 512 frames last about 10.7 ms and hold some 4.7 periods of 440 Hz, enough for the
  // sine to reach its full amplitude. The phase starts at 0 again in each block.
  Stereo in;
  for (int c = 0; c < 2; ++c) {
    for (int n = 0; n < 512; ++n) {
      in[c].push_back(static_cast<float>(
          amplitude * std::sin(2 * M_PI * 440 * n / 48000.0)));
    }
  }
  const Stereo out = processor.block(in);
  // Parameter 5 is the output level. The processor does not reach the controller by itself here:
  // without this call the meter in the view would get no new value.
  controller->setParamNormalized(5, processor.outputLevel());
  double peak = 0;
  // The peak is that of the first channel; both channels are fed the same signal.
  for (double s : out[0]) peak = std::max(peak, std::fabs(s));
  return peak;
}

vst3::IEditController* createController(vst3::IPluginFactory* factory) {
  // Starts as null, so a factory call that hands nothing back yields a null controller, which
  // SetUp tests for. The reference obtained belongs to the caller.
  void* obj = nullptr;
  factory->createInstance(
      classIdOf(factory, "Component Controller Class").data(),
      iidBytes(vst3::kIEditControllerIid), &obj);
  return static_cast<vst3::IEditController*>(obj);
}

// The module in a bundle of its own, its controller, and an X server.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the tests can use the controller
    // without checking it. Each step needs the one before: the module is loaded from the laid-out
    // bundle, and the controller comes from that module's factory.
    ASSERT_TRUE(display_.running()) << "Xvfb did not start";
    module_ = std::make_unique<PluginModule>(layOutBundle(scratch_.path()));
    ASSERT_TRUE(module_->loaded());
    controller_ = createController(module_->factory());
    ASSERT_NE(controller_, nullptr);
    ASSERT_EQ(controller_->initialize(nullptr), vst3::kResultOk);
    ASSERT_EQ(controller_->setComponentHandler(&edits_), vst3::kResultOk);
  }

  void TearDown() override {
    // The controller is null if SetUp stopped before making it. The handler's references are
    // counted after terminate and before release, so the controller has to let go of it in
    // terminate. A release that does not return 0 means that something, such as a view, still
    // holds the controller.
    if (controller_ != nullptr) {
      EXPECT_EQ(controller_->terminate(), vst3::kResultOk);
      EXPECT_EQ(edits_.references(), 0) << "component handler kept";
      EXPECT_EQ(controller_->release(), 0u) << "controller kept";
    }
    // The module goes last, because the controller's code lives in it: releasing the controller
    // after the unload would call into code that is gone.
    module_.reset();
  }

  vst3::IPlugView* createView() {
    return static_cast<vst3::IPlugView*>(controller_->createView("editor"));
  }

  // A view attached to `window` through `frame`; null on failure.
  vst3::IPlugView* openView(HostWindow& window, TestFrame& frame,
                            float scale = 1.0f) {
    vst3::IPlugView* view = createView();
    if (view == nullptr) return nullptr;
    // At factor 1 the scaling interface is left alone, so those tests see a view whose host never
    // mentions scale. Any other factor is set before attaching, so the view has to open at that
    // size straight away.
    if (scale != 1.0f) {
      void* obj = nullptr;
      EXPECT_EQ(view->queryInterface(
                    iidBytes(vst3::kIPlugViewContentScaleSupportIid), &obj),
                vst3::kResultOk);
      auto* scaling = static_cast<vst3::IPlugViewContentScaleSupport*>(obj);
      EXPECT_EQ(scaling->setContentScaleFactor(scale), vst3::kResultOk);
      scaling->release();
    }
    // The frame comes before attached, since the view gets its run loop through it; attaching
    // without a frame is refused.
    EXPECT_EQ(view->setFrame(&frame), vst3::kResultOk);
    // On refusal the view is released here, because the caller gets only null and has no pointer
    // left to release it with.
    if (view->attached(window.parent(), "X11EmbedWindowID") !=
        vst3::kResultOk) {
      view->release();
      return nullptr;
    }
    return view;
  }

  // The view must be down to its last reference: a scaling interface still held by the test would
  // make the count come out above 0. Call it before TearDown, which expects the controller to be
  // free.
  void closeView(vst3::IPlugView* view) {
    EXPECT_EQ(view->removed(), vst3::kResultOk);
    EXPECT_EQ(view->release(), 0u);
  }

  // Members are destroyed from the last to the first, so the X server, declared first, outlives
  // the run loop, the recorder and the scratch folder.
  VirtualDisplay display_;
  ScratchDir scratch_;
  std::unique_ptr<PluginModule> module_;
  vst3::IEditController* controller_ = nullptr;
  EditRecorder edits_;
  TestRunLoop runLoop_;
};

fs::path resourcesOf(const fs::path& bundle) {
  return bundle / "Contents" / "Resources";
}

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
  // The expected size is read from the template element and not written down here, so a panel of
  // another size needs no change in this test.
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
  // Asks for 990 by 980, away from the origin. The view is to answer yes and correct the rectangle
  // in place; only its width and height are checked, not where it ends up.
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
    // Starts as something other than null, so a refused query passes only if the view itself
    // writes null. With a null start, a pointer left untouched would look the same.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(view->queryInterface(iidBytes(i.id), &obj) == vst3::kResultOk,
              i.answered)
        << i.name;
    EXPECT_EQ(obj != nullptr, i.answered) << i.name;
    // Each answered query adds a reference. It is given back at once, or the final release could
    // not return 0.
    if (obj != nullptr) static_cast<vst3::FUnknown*>(obj)->release();
  }
  EXPECT_EQ(view->release(), 0u);
}

TEST_F(EditorTest, UidescNamesOnlyTheParametersWithTheirIdsAndItsPictures) {
  const std::string uidesc = bundleMember("./Contents/Resources/editor.uidesc");
  std::map<std::string, int> tags;
  for (const Element& tag : elements(uidesc, "control-tag")) {
    tags[tag.at("name")] = std::stoi(tag.at("tag"));
  }
  // Names are the map's keys, so two tags of one name would count once and show up here as a tag
  // too few.
  EXPECT_EQ(static_cast<int>(tags.size()), controller_->getParameterCount());
  for (const auto& [name, id] : tags) {
    vst3::ParameterInfo info{};
    // getParameterInfo takes an index, and the tag's id is passed for it. This holds while
    // parameter ids run from 0 in the controller's order; a parameter with an id out of that order
    // would need a search instead.
    ASSERT_EQ(controller_->getParameterInfo(id, info), vst3::kResultOk) << name;
    EXPECT_EQ(narrow(info.title), name) << "tag " << id;
  }

  std::map<std::string, std::string> bitmaps;
  for (const Element& b : elements(uidesc, "bitmap")) {
    bitmaps[b.at("name")] = b.at("path");
  }
  EXPECT_EQ(bitmaps.size(), 17u);
  // The loop below gathers pictures from view elements alone, so the panel's background counts as
  // used from the start.
  std::set<std::string> used = {"background"};
  const std::vector<UiView> views = uiViews();
  ASSERT_FALSE(views.empty());
  for (const UiView& v : views) {
    SCOPED_TRACE(v["class"] + " at " + v["origin"]);
    if (!v["control-tag"].empty()) {
      EXPECT_TRUE(tags.count(v["control-tag"])) << v["control-tag"];
    }
    for (const auto& [attribute, name] : v.attributes) {
      // Catches "bitmap", "off-bitmap" and "handle-bitmap" alike, so each picture a view names is
      // checked, whatever part it plays.
      if (!attribute.ends_with("bitmap")) continue;
      used.insert(name);
      ASSERT_TRUE(bitmaps.count(name)) << name;
      for (const auto& [suffix, scale] :
           {std::pair<std::string, int>{"", 1}, {"_2x", 2}}) {
        // The last four characters are taken to be ".png" and the suffix goes in before them:
        // "knob.png" is looked up as "knob.png" and "knob_2x.png". Both must be there.
        const std::string file = bitmaps[name];
        const std::string path =
            (scratch_.path() / "Contents/Resources" /
             (file.substr(0, file.size() - 4) + suffix + ".png"))
                .string();
        const Image picture = readPng(path);
        ASSERT_GT(picture.width, 0) << path;
        if (attribute == "handle-bitmap") continue;  // the knob's cap
        // The views are measured at scale 1, so a view 30 pixels wide needs a picture 30 wide and
        // a _2x picture 60 wide.
        EXPECT_EQ(picture.width, v.width * scale) << path;
        EXPECT_EQ(picture.height, v.height * scale) << path;
      }
    }
  }
  // Comparing the counts is enough, since each name taken from a view has already been found among
  // the bitmaps. A smaller count means a picture that is shipped but never named.
  EXPECT_EQ(used.size(), bitmaps.size()) << "a picture no view shows";
}

// Which picture of a uidesc view shows at the parameters' defaults.
std::string shownPicture(const UiView& v) {
  // An empty name tells callers to skip the view: a knob or a label is not compared with a
  // picture. For a view with two pictures the off one is expected, as Bypass and Sync are off by
  // default.
  if (v["class"] == "CKnob" || v["class"] == "CTextLabel") return "";
  return v["off-bitmap"].empty() ? v["bitmap"] : v["off-bitmap"];
}

TEST_F(EditorTest, PanelShowsThePicturesWhereTheUidescPutsThemAtEachScale) {
  struct Case {
    const char* name;
    float factor;
    int scale;
    const char* suffix;
  };
  // The editor draws at 1 or 2 and nothing between: 1.25 gives the plain pictures at 480 by 240,
  // 1.5 already the _2x ones at 960 by 480. The host window is made large enough for the double
  // size.
  const Case cases[] = {{"scale 1", 1.0f, 1, ""},
                        {"scale 1.25", 1.25f, 1, ""},
                        {"scale 1.5", 1.5f, 2, "_2x"},
                        {"scale 2", 2.0f, 2, "_2x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostWindow window(960, 480);
    TestFrame frame(&runLoop_, &window);
    vst3::IPlugView* view = openView(window, frame, c.factor);
    ASSERT_NE(view, nullptr);
    vst3::ViewRect size{};
    view->getSize(&size);
    EXPECT_EQ(size.right, 480 * c.scale);
    EXPECT_EQ(size.bottom, 240 * c.scale);
    // The view paints while the host's loop runs, so the loop gets some time before the window is
    // read back.
    runLoop_.pump(100);
    // Exactly one child window is expected, of the very size the view reports.
    EXPECT_EQ(window.childSizes(),
              (std::vector<std::pair<int, int>>{{size.right, size.bottom}}));
    const Image shown = window.capture();
    const std::vector<UiView> views = uiViews();
    for (size_t i = 0; i < views.size(); ++i) {
      const UiView& v = views[i];
      const std::string name = shownPicture(v);
      if (name.empty()) continue;
      // What the views drawn after this one cover, with the edges their
      // strokes and anti-aliasing reach.
      std::vector<Area> covered;
      // A margin of 2 on each side is added before scaling. At scale 2 a view at x = 10 that is 20
      // wide covers (10 - 2) * 2 = 16 up to 63, as (20 + 4) * 2 = 48.
      for (size_t j = i + 1; j < views.size(); ++j) {
        const UiView& o = views[j];
        covered.push_back({(o.x - 2) * c.scale, (o.y - 2) * c.scale,
                           (o.width + 4) * c.scale, (o.height + 4) * c.scale});
      }
      const Image picture = readPng(
          (resourcesOf(scratch_.path()) / (name + c.suffix + ".png")).string());
      // A display writes its value over its own picture, and those text pixels cannot match, so 60
      // % is enough there. The other pictures must show almost untouched.
      const bool hasText = v["class"] == "CParamDisplay";
      EXPECT_GE(
          matchShare(shown, picture, v.x * c.scale, v.y * c.scale, covered),
          hasText ? 0.6 : 0.99)
          << name << " at " << v["origin"];
    }
    closeView(view);
  }
}

TEST_F(EditorTest, ChangesFromTheHostShowWithinOneRefresh) {
  HostWindow window(480, 240);
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(runLoop_.timerInterval(), 33u) << "30 refreshes a second";
  struct Case {
    const char* name;
    vst3::ParamID id;
    double from;
    double to;
    UiView where;
    const char* picture;  // shown after, or null
  };
  const Case cases[] = {
      {"Depth 0 to 1 turns its knob", 1, 0.0, 1.0, uiView("CKnob", "Depth"),
       nullptr},
      {"Depth 0 to 1 shows in its display", 1, 0.0, 1.0,
       uiView("CParamDisplay", "Depth"), nullptr},
      {"Rate turns its knob", 0, 0.2, 0.8, uiView("CKnob", "Rate"), nullptr},
      {"Bypass lights its LED", 2, 0.0, 1.0, uiView("COnOffButton", "Bypass"),
       "led_on"},
      {"Sync turns its switch on", 3, 0.0, 1.0, uiView("COnOffButton", "Sync"),
       "switch_on"},
      {"Division shows its note value", 4, 0.0, 1.0,
       uiView("CParamDisplay", "Division"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets its own starting value and lets it be drawn before the first capture, so what
    // the case before left behind cannot count as a change.
    ASSERT_EQ(controller_->setParamNormalized(c.id, c.from), vst3::kResultOk);
    runLoop_.pump(150);
    // A marker in a corner no parameter's view reaches: drawing the whole
    // panel again would paint over it.
    window.markChild(2, 226, 6, 6, 0xFF00FF);
    const Image before = window.capture();
    // Makes sure the marker really is on screen, as the same check after the change would prove
    // nothing otherwise. The point (4, 228) lies inside the square from (2, 226) to (7, 231).
    ASSERT_EQ(before.at(4, 228) & 0xFFFFFF, 0xFF00FFu);
    ASSERT_EQ(controller_->setParamNormalized(c.id, c.to), vst3::kResultOk);
    runLoop_.pump(40);  // one refresh, and a little
    const Image after = window.capture();
    EXPECT_EQ(after.at(4, 228) & 0xFFFFFF, 0xFF00FFu)
        << "drew more than what changed";
    // A floor of 20 pixels asks for a visible change and not a stray pixel, without fixing how
    // much a knob or a text has to move.
    EXPECT_GT(differingPixels(before, after, c.where.x, c.where.y,
                              c.where.width, c.where.height),
              20);
    if (c.picture != nullptr) {
      const Image on = readPng(
          (resourcesOf(scratch_.path()) / (std::string(c.picture) + ".png"))
              .string());
      EXPECT_GE(matchShare(after, on, c.where.x, c.where.y), 0.97);
    }
    // Only what changed is drawn: nothing outside the parameter's views.
    vst3::ParameterInfo info{};
    controller_->getParameterInfo(c.id, info);
    // A parameter can have several views, as Depth has a knob and a display, and all of them may
    // change at once. They are found by the parameter's title, which is the control-tag's name in
    // editor.uidesc.
    std::vector<UiView> own;
    for (const UiView& v : uiViews()) {
      if (v["control-tag"] == narrow(info.title)) own.push_back(v);
    }
    int outside = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 480; ++x) {
        bool inView = false;
        for (const UiView& v : own) {
          inView = inView || (x >= v.x - 2 && x < v.x + v.width + 2 &&
                              y >= v.y - 2 && y < v.y + v.height + 2);
        }
        // Counts changed pixels beyond the parameter's views and their 2-pixel margin. The marker
        // is in both captures, so it adds nothing to the count.
        outside += !inView && before.at(x, y) != after.at(x, y);
      }
    }
    EXPECT_EQ(outside, 0);
  }
  closeView(view);
}

// Lit pixels of the meter: those that differ from its unlit picture.
int meterLit(const Image& shown, const std::string& resources) {
  const UiView meter = uiView("CVuMeter", "Output level");
  const Image off = readPng(resources + "/meter_background.png");
  int lit = 0;
  for (int y = 0; y < off.height; ++y) {
    for (int x = 0; x < off.width; ++x) {
      // As in matchShare, only opaque pixels tell anything. Here the colours must be equal, with
      // no tolerance, so the faintest light counts; the window must be at scale 1, as the plain
      // picture is used.
      if (off.at(x, y) >> 24 != 255) continue;
      lit += (shown.at(meter.x + x, meter.y + y) & 0xFFFFFF) !=
             (off.at(x, y) & 0xFFFFFF);
    }
  }
  return lit;
}

TEST_F(EditorTest, MeterMovesWhileAudioPlaysAndFallsBackInSilence) {
  RunningProcessor playback(module_->factory(), 48000, vst3::kSample32);
  ASSERT_TRUE(playback.ready());
  HostWindow window(480, 240);
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  const std::string resources = resourcesOf(scratch_.path()).string();
  runLoop_.pump(100);
  EXPECT_EQ(meterLit(window.capture(), resources), 0) << "lit before audio";

  // About 10 ms of audio per 10 ms of pumping, as a host plays.
  int loudest = 0;
  // Thirty rounds are about 0.3 s. The largest count is kept, since a single capture could fall
  // before the meter has caught up with the level.
  for (int i = 0; i < 30; ++i) {
    // The output itself must be audible; a meter that moves over silent output would be no sign
    // that it follows the audio.
    EXPECT_GT(play(playback, 0.5, controller_), 0.1);
    runLoop_.pump(10);
    loudest = std::max(loudest, meterLit(window.capture(), resources));
  }
  EXPECT_GT(loudest, 200) << "the meter did not move";
  int last = loudest;
  bool fell = false;
  // At most 300 rounds of 10 ms, the 3 s named below, and it ends as soon as the meter is dark.
  // Each count is held against the one before: standing still is allowed, rising is not.
  for (int i = 0; i < 300 && last > 0; ++i) {
    play(playback, 0.0, controller_);
    runLoop_.pump(10);
    const int now = meterLit(window.capture(), resources);
    EXPECT_LE(now, last) << "rose in silence";
    fell = fell || now < last;
    last = now;
  }
  EXPECT_TRUE(fell);
  EXPECT_EQ(last, 0) << "still lit after 3 s of silence";
  closeView(view);
}

// The centre of a uidesc view.
std::pair<int, int> centreOf(const UiView& v) {
  return {v.x + v.width / 2, v.y + v.height / 2};
}

TEST_F(EditorTest, GesturesEditThroughTheComponentHandler) {
  HostWindow window(480, 240);
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  runLoop_.pump(100);
  const auto [kx, ky] = centreOf(uiView("CKnob", "Depth"));
  std::vector<EditRecorder::Edit>& edits = edits_.edits();

  // Drags up 40 pixels on the Depth knob, plain and with Shift.
  struct Drag {
    const char* name;
    bool shift;
    double rise;
  };
  // The 40 pixels raise the value by 0.2, which is 0.005 a pixel. Shift makes the drag five times
  // finer: 0.001 a pixel, so 0.04 in all.
  const Drag drags[] = {{"drag", false, 0.2}, {"drag with Shift", true, 0.04}};
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.name);
    ASSERT_EQ(controller_->setParamNormalized(1, 0.5), vst3::kResultOk);
    runLoop_.pump(500);  // past a double-click's time
    edits.clear();
    window.movePointer(kx, ky);
    // Shift goes down before the button and up after it, so the whole drag is made with it held.
    if (d.shift) window.holdShift(true);
    window.pressButton(1);
    runLoop_.pump(20);
    // The loop runs after each 10-pixel step, so the view sees the drag as several moves and has
    // to send values along the way, not just one at the end.
    for (int step = 1; step <= 4; ++step) {
      window.movePointer(kx, ky - 10 * step);
      runLoop_.pump(20);
    }
    window.releaseButton(1);
    if (d.shift) window.holdShift(false);
    runLoop_.pump(50);
    // At the least one begin, two values and one end. The first and last entries are checked by
    // kind; those between must be values that rise each time, starting from 0.5.
    ASSERT_GE(edits.size(), 4u);
    EXPECT_EQ(edits.front().kind, 'b');
    EXPECT_EQ(edits.back().kind, 'e');
    double last = 0.5;
    for (size_t i = 0; i < edits.size(); ++i) {
      EXPECT_EQ(edits[i].id, 1u) << i;
      if (i == 0 || i + 1 == edits.size()) continue;
      EXPECT_EQ(edits[i].kind, 'p') << i;
      EXPECT_GT(edits[i].value, last) << i;
      last = edits[i].value;
    }
    EXPECT_NEAR(last, 0.5 + d.rise, 1e-9);
    // The controller's own value has to follow the edits, not just the handler's record of them.
    EXPECT_NEAR(controller_->getParamNormalized(1), last, 1e-12);
  }

  // A double-click sets the default, 50 %.
  runLoop_.pump(500);
  edits.clear();
  for (int click = 0; click < 2; ++click) {
    window.pressButton(1);
    window.releaseButton(1);
    runLoop_.pump(30);
  }
  // The Shift drag left the knob at 0.54, so the 0.5 expected here is a real change. The first
  // click may add edits of its own, which is why only the end of the record is examined: the
  // value, then the end of the gesture.
  ASSERT_FALSE(edits.empty());
  EXPECT_EQ(edits.back().kind, 'e');
  ASSERT_GE(edits.size(), 3u);
  EXPECT_EQ(edits[edits.size() - 2].kind, 'p');
  EXPECT_DOUBLE_EQ(edits[edits.size() - 2].value, 0.5);
  EXPECT_DOUBLE_EQ(controller_->getParamNormalized(1), 0.5);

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
  // The LED comes first in editor.uidesc, then the button.
  const UiView bypassLed = uiView("COnOffButton", "Bypass");
  // Looked up by its picture, because uiView returns the first Bypass view, which is the LED.
  const UiView bypassButton = [] {
    for (const UiView& v : uiViews()) {
      if (v["bitmap"] == "bypass_button") return v;
    }
    return UiView{};
  }();
  EXPECT_EQ(bypassLed["mouse-enabled"], "false");
  // The order counts, as each case starts from the value the one before left: the wheel goes from
  // 0.50 to 0.51 and back. Division has 14 values, so one step is 1/13: the 9th is 8/13, the right
  // arrow leads to 9/13, the left arrow back to 8/13 and the wheel up to 9/13 again.
  const Click clicks[] = {
      {"wheel up on Depth", {kx, ky}, 4, 1, 0.51},
      {"wheel down on Depth", {kx, ky}, 5, 1, 0.50},
      {"Bypass button", centreOf(bypassButton), 1, 2, 1.0},
      {"Bypass button again", centreOf(bypassButton), 1, 2, 0.0},
      {"Bypass LED, which takes no input", centreOf(bypassLed), 1, 2, -1},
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
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.name);
    // Long enough that two clicks on the same spot, as for the Bypass button, are not taken for a
    // double-click.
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
    // One click or one wheel notch is a complete gesture: begin, a single value, end. A host
    // records automation between the begin and the end, so neither may be missing.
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
  // The resizes are a running total. 1.25 stays at scale 1 and asks for nothing, 2 asks once, 3 is
  // held at scale 2 and asks for nothing more, and going back to 1 makes the second request.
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
    // The logo is taken by its place, the second view in editor.uidesc; putting a view before it
    // there changes what is compared here.
    const UiView logo = uiViews()[1];
    const int scale = s.width / 480;
    const Image picture =
        readPng((resourcesOf(scratch_.path()) /
                 (logo["bitmap"] + (scale == 2 ? "_2x" : "") + ".png"))
                    .string());
    EXPECT_GE(matchShare(shown, picture, logo.x * scale, logo.y * scale), 0.97);
  }
  // This is a reference to the view as well, so it has to go before closeView, which expects to
  // hold the last one.
  scaling->release();
  closeView(view);
}

TEST_F(EditorTest, AttachRemoveAgainAndFiftyCyclesLeaveNothingBehind) {
  HostWindow window(480, 240);
  TestFrame frame(&runLoop_, &window);
  // What an attached view holds in the host: its handler and timer in the run loop, references to
  // the loop, and its child window. All of it must be gone.
  const auto nothingLeft = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(runLoop_.handlerCount(), 0);
    EXPECT_EQ(runLoop_.timerCount(), 0);
    EXPECT_EQ(runLoop_.references(), 0);
    EXPECT_TRUE(window.childSizes().empty());
  };
  vst3::IPlugView* view = createView();
  ASSERT_NE(view, nullptr);
  // The frame is set once for both rounds, so removed has to leave the view fit to be attached
  // again without a new one.
  view->setFrame(&frame);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(view->attached(window.parent(), "X11EmbedWindowID"),
              vst3::kResultOk);
    // The second call must change nothing: the counts after it still show one handler and one
    // timer.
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

  // Counted after the two rounds above, so a file opened on first use and then kept is already
  // included. From here on, a single descriptor left open per cycle would show as 50 too many.
  const int descriptors = openFileDescriptors();
  for (int cycle = 0; cycle < 50; ++cycle) {
    vst3::IPlugView* v = openView(window, frame);
    ASSERT_NE(v, nullptr) << "cycle " << cycle;
    runLoop_.pump(5);
    // Even cycles take the view down in the usual way; in odd ones the last release has to do the
    // work of removed as well.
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
    // A copy is kept, because the pointer from getenv need not stay valid once setenv changes the
    // variable.
    const std::string display = std::getenv("DISPLAY");
    vst3::IPlugView* view = createView();
    ASSERT_NE(view, nullptr);
    if (c.frame != nullptr) view->setFrame(c.frame);
    if (c.display != nullptr) setenv("DISPLAY", c.display, 1);
    EXPECT_NE(view->attached(c.parent, c.type), vst3::kResultOk);
    // Put back before anything is checked, so the next case finds the test's own server again.
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(runLoop_.handlerCount(), 0);
    EXPECT_EQ(runLoop_.timerCount(), 0);
    EXPECT_EQ(runLoop_.references(), 0);
    EXPECT_TRUE(window.childSizes().empty());
    // A refused attach leaves the view unattached, so there is nothing to remove and the call says
    // so; the view can still be released as usual.
    EXPECT_EQ(view->removed(), vst3::kResultFalse);
    EXPECT_EQ(view->release(), 0u);
  }
}

TEST_F(EditorTest, MissingOrDamagedPicturesAreDrawnAsPlainShapes) {
  const fs::path resources = resourcesOf(scratch_.path());
  // The files are spoilt before the view opens, each in its own way: one missing, one cut off
  // after 100 bytes, one with other contents, and one that can be read but has the wrong size.
  // Opening the view must succeed all the same.
  fs::remove(resources / "logo.png");
  std::ofstream(resources / "knob.png", std::ios::binary)
      << bundleMember("./Contents/Resources/knob.png").substr(0, 100);
  std::ofstream(resources / "header.png", std::ios::binary) << "not a PNG";
  // The right format at the wrong size.
  fs::copy_file(resources / "led_on.png", resources / "switch_off.png",
                fs::copy_options::overwrite_existing);
  HostWindow window(480, 240);
  TestFrame frame(&runLoop_, &window);
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  runLoop_.pump(100);
  const Image shown = window.capture();
  // Plain shapes of one colour where each picture should be.
  for (const char* name : {"logo", "header", "switch_off"}) {
    for (const UiView& v : uiViews()) {
      if (shownPicture(v) != name) continue;
      SCOPED_TRACE(name);
      // Compares two opposite corners, each one pixel in from the edge: for a view at x = 10 that
      // is 20 wide, columns 11 and 28. In a shape of one colour they are equal.
      EXPECT_EQ(shown.at(v.x + 1, v.y + 1),
                shown.at(v.x + v.width - 2, v.y + v.height - 2));
    }
  }
  closeView(view);
}

TEST_F(EditorTest, TakesAScreenshotOfThePanel) {
  HostWindow window(480, 240);
  TestFrame frame(&runLoop_, &window);
  // Turns a plain value into the normalized one: 2.5 on a range from 0.1 to 20 is 2.4 / 19.9,
  // about 0.12. The 5.0 / 13 below picks the 6th of Division's 14 values. All are set before the
  // view is made, so it has to open with them.
  controller_->setParamNormalized(0, (2.5 - 0.1) / 19.9);
  controller_->setParamNormalized(1, 0.72);
  controller_->setParamNormalized(3, 1.0);
  controller_->setParamNormalized(4, 5.0 / 13);
  controller_->setParamNormalized(5, 0.35);  // about -9 dB
  vst3::IPlugView* view = openView(window, frame);
  ASSERT_NE(view, nullptr);
  runLoop_.pump(100);
  // The variable names a place to keep the picture; without it the file goes to the scratch
  // folder.
  const char* wanted = std::getenv("QUORVEL_EDITOR_SCREENSHOT");
  const std::string path = wanted != nullptr
                               ? std::string(wanted)
                               : (scratch_.path() / "editor.png").string();
  ASSERT_TRUE(writePng(window.capture(), path)) << path;
  // Reading the file back shows that a whole PNG of the panel's size was written, not merely that
  // the write reported success.
  const Image written = readPng(path);
  EXPECT_EQ(written.width, 480);
  EXPECT_EQ(written.height, 240);
  closeView(view);
}

// Not a check: the figures the README gives for the editor's cost, printed.
// Run with --gtest_also_run_disabled_tests.
TEST_F(EditorTest, DISABLED_MeasuresOpenTimeAndCpu) {
  HostWindow window(480, 240);
  TestFrame frame(&runLoop_, &window);
  // User and system time of the whole process, so the host's loop and the test itself are
  // included. That is why a phase without a view is measured first.
  const auto cpuSeconds = [] {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  };
  const auto xvfbCpuSeconds = [this] {
    std::ifstream stat("/proc/" + std::to_string(display_.pid()) + "/stat");
    std::string field;
    double ticks = 0;
    // On Linux, fields 14 and 15 of this file are the user and system time in clock ticks, hence
    // the division by the ticks per second. Reading word by word works as long as the process
    // name, field 2, holds no space.
    for (int i = 1; i <= 15 && stat >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stod(field);
    }
    return ticks / sysconf(_SC_CLK_TCK);
  };
  std::vector<double> opens;
  double first = 0;
  for (int i = 0; i < 20; ++i) {
    const auto start = std::chrono::steady_clock::now();
    vst3::IPlugView* view = openView(window, frame);
    window.sync();
    opens.push_back(std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - start)
                        .count());
    ASSERT_NE(view, nullptr);
    closeView(view);
    // Kept before the sort below, which loses the order of the runs. The first open is reported
    // apart from the median, as it can include work done once per process.
    if (i == 0) first = opens[0];
  }
  std::sort(opens.begin(), opens.end());
  std::printf(
      "open (createView + attached, first paint): first run %.2f ms, "
      "median of 20 %.2f ms\n",
      first, opens[10]);

  // The host's own loop with no view, then with the view idle, then with
  // the meter moving.
  vst3::IPlugView* view = nullptr;
  const double seconds = 10;
  // The view opened in phase 1 stays open for phase 2, so the difference between those two is what
  // the moving meter costs.
  for (int phase = 0; phase < 3; ++phase) {
    const bool moving = phase == 2;
    if (phase == 1) {
      view = openView(window, frame);
      ASSERT_NE(view, nullptr);
      runLoop_.pump(500);
    }
    // Both clocks only ever count up, so a phase's cost is the difference from these readings.
    // 0.05 s of processor time over the 10 s is printed as 0.5 %.
    const double cpu = cpuSeconds(), xvfb = xvfbCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    while (
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count() < seconds) {
      if (moving) {
        // A new level every refresh, over the meter's whole range.
        controller_->setParamNormalized(
            5, std::pow(10.0, -3.0 * (0.5 + 0.5 * std::sin(frames * 0.3))));
      }
      runLoop_.pump(33);
      ++frames;
    }
    const char* names[] = {"host loop alone", "editor idle",
                           "meter moving, 30 levels a second"};
    std::printf("%s: process %.3f %% of a core, Xvfb %.3f %%\n", names[phase],
                100 * (cpuSeconds() - cpu) / seconds,
                100 * (xvfbCpuSeconds() - xvfb) / seconds);
  }
  closeView(view);
}

// The editor's libraries are loaded at run time: without them createView
// refuses and the audio side goes on. Each case runs in a child process,
// which loads the module afresh with the folder it loads them from set.
TEST(EditorLibrariesTest, WithoutThemCreateViewRefusesAndAudioGoesOn) {
  ScratchDir scratch;
  const fs::path module = layOutBundle(scratch.path() / "bundle");
  // dladdr tells which file a function was loaded from, so the links made below lead to the
  // libraries this test itself runs with, wherever the system keeps them. It returns 0 if it finds
  // none.
  Dl_info xcb{}, cairo{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&xcb_connect), &xcb), 0);
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&cairo_create), &cairo), 0);
  struct Case {
    const char* name;
    bool withXcb;
    bool withCairo;
  };
  // These are the three ways in which something is absent. The case with both libraries comes
  // after the loop, because its expected result is the opposite.
  const Case cases[] = {{"neither", false, false},
                        {"libxcb only", true, false},
                        {"cairo only", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = scratch.path() / c.name;
    fs::create_directories(folder);
    // The links must bear the names the module asks for; a wrong one would make the last case,
    // with both there, fail.
    if (c.withXcb) fs::create_symlink(xcb.dli_fname, folder / "libxcb.so.1");
    if (c.withCairo) {
      fs::create_symlink(cairo.dli_fname, folder / "libcairo.so.2");
    }
    // The block runs in a child process, so the variable and the loaded module do not carry over
    // to the next case. The exit code tells what happened: 2 if a view was made, 3 if the audio
    // was silent, 0 if all is well. The braces around the playback end it before std::exit, which
    // destroys no local objects.
    EXPECT_EXIT(
        {
          setenv("QUORVEL_EDITOR_LIBRARY_PATH", folder.c_str(), 1);
          PluginModule loaded(module);
          vst3::IEditController* controller =
              createController(loaded.factory());
          controller->initialize(nullptr);
          const bool refused = controller->createView("editor") == nullptr;
          double peak = 0.0;
          {
            RunningProcessor playback(loaded.factory(), 48000, vst3::kSample32);
            if (playback.ready()) peak = play(playback, 0.5, controller);
          }
          controller->terminate();
          controller->release();
          std::exit(!refused ? 2 : peak < 0.1 ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
  }
  // And with them there, the same way, a view.
  const fs::path folder = scratch.path() / "both";
  fs::create_directories(folder);
  fs::create_symlink(xcb.dli_fname, folder / "libxcb.so.1");
  fs::create_symlink(cairo.dli_fname, folder / "libcairo.so.2");
  // The counterpart to the cases above: with the same variable and the same links a view is made,
  // so the refusals come from the absent libraries and not from the way the child is set up. The
  // view is released before the controller terminates.
  EXPECT_EXIT(
      {
        setenv("QUORVEL_EDITOR_LIBRARY_PATH", folder.c_str(), 1);
        PluginModule loaded(module);
        vst3::IEditController* controller = createController(loaded.factory());
        controller->initialize(nullptr);
        vst3::FUnknown* view = controller->createView("editor");
        const bool made = view != nullptr;
        if (made) view->release();
        controller->terminate();
        controller->release();
        std::exit(made ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
