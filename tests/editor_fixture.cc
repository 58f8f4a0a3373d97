/*
 * Gives the editor tests their ground truth and their running plug-in. The embedded archive is
 * unpacked into a scratch bundle and the module is loaded from there. The expected geometry is
 * parsed from the archive's own copy of editor.uidesc, so it needs no bundle on disk. Tests take
 * positions from those parsed views and compare captured pixels there. The fixtures build up in
 * the order display, module, controller, view and take down in reverse, checking reference counts
 * on the way.
 */
#include "editor_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kContents = "./Contents/";
const std::string kModuleMember = "./Contents/x86_64-linux/Quorvel_1_1.so";

}  // namespace

fs::path layOutBundle(const fs::path& folder) {
  for (const TarMember& member : tarMembers(embeddedArchive())) {
    // Archive names start with "./", which substr(2) strips: "./Contents/Resources/editor.uidesc"
    // lands in folder/Contents/Resources.
    if (!member.name.starts_with(kContents)) continue;
    const fs::path path = folder / member.name.substr(2);
    if (member.directory) {
      fs::create_directories(path);
    } else {
      // A stream creates no folders, so a directory's entry must come before its files in the
      // archive. The temporary closes at the end of the statement, so the file is complete before
      // it is replaced or loaded.
      std::ofstream(path, std::ios::binary) << member.data;
    }
  }
  const fs::path module = folder / kModuleMember.substr(2);
  const std::string sanitized = QUORVEL_PLUGIN_MODULE;
  if (!sanitized.empty()) {
    // The archive's module already lies at this path, and copy_file throws on an existing target
    // unless told to overwrite.
    fs::copy_file(sanitized, module, fs::copy_options::overwrite_existing);
  }
  return module;
}

fs::path resourcesOf(const fs::path& bundle) {
  return bundle / "Contents" / "Resources";
}

std::vector<Element> elements(const std::string& xml, const std::string& tag) {
  std::vector<Element> found;
  // The trailing space keeps "view" from matching a longer name such as "views"; it also passes
  // over a tag without attributes.
  const std::string open = "<" + tag + " ";
  for (size_t at = xml.find(open); at != std::string::npos;
       at = xml.find(open, at + 1)) {
    const size_t start = at + open.size();
    const std::string body = xml.substr(start, xml.find('>', at) - start);
    Element attributes;
    for (size_t equals = body.find("=\""); equals != std::string::npos;
         equals = body.find("=\"", equals + 1)) {
      // For origin="10, 20" size="5, 6" the first "=" is at 6 with no space before it, so the name
      // starts at 0. The second is at 20, the space before it at 15, so "size" starts at 16.
      const size_t space = body.rfind(' ', equals);
      const size_t name = space == std::string::npos ? 0 : space + 1;
      const size_t value = equals + 2;
      const size_t close = body.find('"', value);
      attributes[body.substr(name, equals - name)] =
          body.substr(value, close - value);
      // The search resumes past the closing quote, so the next name is looked for outside this
      // value.
      equals = close;
    }
    found.push_back(attributes);
  }
  return found;
}

std::pair<int, int> pairOf(const std::string& text) {
  int a = 0, b = 0;
  std::sscanf(text.c_str(), "%d, %d", &a, &b);
  return {a, b};
}

std::vector<UiView> uiViews() {
  std::vector<UiView> views;
  for (const Element& e :
       elements(bundleMember("./Contents/Resources/editor.uidesc"), "view")) {
    // at() throws when a view lacks its origin or size, so a malformed description stops the test
    // instead of giving a view at 0, 0.
    const auto [x, y] = pairOf(e.at("origin"));
    const auto [w, h] = pairOf(e.at("size"));
    views.push_back({e, x, y, w, h});
  }
  return views;
}

namespace {

std::pair<int, int> templateSize() {
  // Parsed once per process, as the panel's size is asked for in loops over pixels. With several
  // templates the last one's size stands; with none it is 0 by 0.
  static const std::pair<int, int> size = [] {
    std::pair<int, int> found{0, 0};
    for (const Element& e : elements(
             bundleMember("./Contents/Resources/editor.uidesc"), "template")) {
      found = pairOf(e.at("size"));
    }
    return found;
  }();
  return size;
}

}  // namespace

int panelWidth() { return templateSize().first; }
int panelHeight() { return templateSize().second; }

UiView uiView(const std::string& cls, const std::string& tag) {
  for (const UiView& v : uiViews()) {
    if (v["class"] == cls && v["control-tag"] == tag) return v;
  }
  // This failure does not stop the caller, which goes on with a view without attributes and with
  // zero position and size.
  ADD_FAILURE() << "no " << cls << " for " << tag << " in editor.uidesc";
  return {};
}

UiView uiViewWith(const std::string& attribute, const std::string& value) {
  for (const UiView& v : uiViews()) {
    if (v[attribute] == value) return v;
  }
  ADD_FAILURE() << "no view with " << attribute << "=\"" << value
                << "\" in editor.uidesc";
  return {};
}

double matchShare(const Image& window, const Image& picture, int x, int y,
                  const std::vector<Area>& covered, int tolerance) {
  int opaque = 0, same = 0;
  for (int py = 0; py < picture.height; ++py) {
    for (int px = 0; px < picture.width; ++px) {
      const std::uint32_t p = picture.at(px, py);
      // Alpha is the top byte. A partly transparent pixel would show a blend with what lies
      // beneath, so only full alpha is compared.
      if (p >> 24 != 255) continue;
      if (std::any_of(covered.begin(), covered.end(), [&](const Area& a) {
            return a.contains(x + px, y + py);
          })) {
        continue;
      }
      // Counted before the bounds check, so opaque pixels beyond the window's right or bottom edge
      // are misses: with 100 opaque, 10 of them outside and the rest equal, the share is 0.9.
      ++opaque;
      if (x + px >= window.width || y + py >= window.height) continue;
      const std::uint32_t w = window.at(x + px, y + py);
      bool close = true;
      // Shifts 0, 8 and 16 compare the three colour channels and leave out the window's alpha. The
      // casts to int let a difference go negative; at tolerance 3, 200 matches 203 but not 204.
      for (int shift = 0; shift < 24; shift += 8) {
        close =
            close && std::abs(static_cast<int>(p >> shift & 255) -
                              static_cast<int>(w >> shift & 255)) <= tolerance;
      }
      same += close;
    }
  }
  // With nothing to compare the share is 0, so a test asking for a minimum fails instead of
  // passing on no evidence.
  return opaque == 0 ? 0.0 : static_cast<double>(same) / opaque;
}

double play(RunningProcessor& processor, double amplitude,
            vst3::IEditController* controller) {
  Stereo in;
  for (int c = 0; c < 2; ++c) {
    // 512 frames hold about 4.7 periods of 440 Hz, so the block contains full crests. Each call
    // starts again at phase 0.
    for (int n = 0; n < 512; ++n) {
      in[c].push_back(static_cast<float>(
          amplitude * std::sin(2 * M_PI * 440 * n / 48000.0)));
    }
  }
  const Stereo out = processor.block(in);
  // Must follow block(), since the level handed over is the one that block produced.
  controller->setParamNormalized(5, processor.outputLevel());
  double peak = 0;
  // Only the left channel is measured.
  for (double s : out[0]) peak = std::max(peak, std::fabs(s));
  return peak;
}

vst3::IEditController* createController(vst3::IPluginFactory* factory) {
  // Starts null so that a factory that leaves it untouched yields null. The caller owns the
  // reference returned and must release it.
  void* obj = nullptr;
  factory->createInstance(
      classIdOf(factory, "Component Controller Class").data(),
      iidBytes(vst3::kIEditControllerIid), &obj);
  return static_cast<vst3::IEditController*>(obj);
}

void EditorTest::SetUp() {
  ASSERT_TRUE(display_.running()) << "Xvfb did not start";
  module_ = std::make_unique<PluginModule>(layOutBundle(scratch_.path()));
  ASSERT_TRUE(module_->loaded());
  controller_ = createController(module_->factory());
  ASSERT_NE(controller_, nullptr);
  ASSERT_EQ(controller_->initialize(&host_), vst3::kResultOk);
  ASSERT_EQ(controller_->setComponentHandler(&edits_), vst3::kResultOk);
  edits_.watch(&runLoop_);
}

void EditorTest::TearDown() {
  // GoogleTest runs TearDown even after a fatal failure in SetUp, so the controller may never have
  // been made.
  if (controller_ != nullptr) {
    EXPECT_EQ(controller_->terminate(), vst3::kResultOk);
    // Checked between terminate() and release(): the controller has to give up the handler and the
    // host application when terminated, not merely when destroyed.
    EXPECT_EQ(edits_.references(), 0) << "component handler kept";
    EXPECT_EQ(host_.references(), 0) << "host application kept";
    EXPECT_EQ(controller_->release(), 0u) << "controller kept";
  }
  // The controller's code lives in the module, so the module goes last.
  module_.reset();
}

void OpenEditorTest::SetUp() {
  EditorTest::SetUp();
  // An ASSERT in the base SetUp returns only from that function; without this check openView would
  // go on to use a null controller.
  if (HasFatalFailure()) return;
  view_ = openView(window_, frame_);
  ASSERT_NE(view_, nullptr);
}

void OpenEditorTest::TearDown() {
  // The view closes while its controller, window and frame still exist.
  if (view_ != nullptr) closeView(view_);
  EditorTest::TearDown();
}

void OpenEditorTest::set(
    const std::vector<std::pair<vst3::ParamID, double>>& values) {
  for (const auto& [id, value] : values) {
    ASSERT_EQ(controller_->setParamNormalized(id, value), vst3::kResultOk);
  }
  // The view's timer runs every 33 ms, so 80 ms leaves room for two refreshes.
  runLoop_.pump(80);
}

// Scale and frame are set before attached(), so the view has both when it opens its window; on
// Linux a VST3 view finds the host's run loop through its frame. The caller owns the view returned
// and hands it to closeView.
vst3::IPlugView* EditorTest::openView(HostWindow& window, TestFrame& frame,
                                      float scale) {
  vst3::IPlugView* view = createView();
  if (view == nullptr) return nullptr;
  if (scale != 1.0f) {
    void* obj = nullptr;
    EXPECT_EQ(view->queryInterface(
                  iidBytes(vst3::kIPlugViewContentScaleSupportIid), &obj),
              vst3::kResultOk);
    auto* scaling = static_cast<vst3::IPlugViewContentScaleSupport*>(obj);
    EXPECT_EQ(scaling->setContentScaleFactor(scale), vst3::kResultOk);
    // queryInterface added a reference; keeping it would make closeView's check for 0 fail.
    scaling->release();
  }
  EXPECT_EQ(view->setFrame(&frame), vst3::kResultOk);
  if (view->attached(window.parent(), "X11EmbedWindowID") != vst3::kResultOk) {
    // A view that never attached is released without removed(), which pairs with a successful
    // attached().
    view->release();
    return nullptr;
  }
  return view;
}

void EditorTest::closeView(vst3::IPlugView* view) {
  EXPECT_EQ(view->removed(), vst3::kResultOk);
  // A count of 0 shows that neither the view's own parts nor the controller still hold it.
  EXPECT_EQ(view->release(), 0u);
}
