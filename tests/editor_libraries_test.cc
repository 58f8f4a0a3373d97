// The editor without the libraries it loads at run time, libxcb and cairo,
// and with them.
#include <cairo/cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>

#include "editor_fixture.h"

namespace {

namespace fs = std::filesystem;

// The editor's libraries are loaded at run time: without them createView
// refuses and the audio side goes on. Each case runs in a child process,
// which loads the module afresh with the folder it loads them from set.
TEST(EditorLibrariesTest, WithoutThemCreateViewRefusesAndAudioGoesOn) {
  ScratchDir scratch;
  const fs::path module = layOutBundle(scratch.path() / "bundle");
  Dl_info xcb{}, cairo{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&xcb_connect), &xcb), 0);
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&cairo_create), &cairo), 0);
  struct Case {
    const char* name;
    bool withXcb;
    bool withCairo;
  };
  const Case cases[] = {{"neither", false, false},
                        {"libxcb only", true, false},
                        {"cairo only", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = scratch.path() / c.name;
    fs::create_directories(folder);
    if (c.withXcb) fs::create_symlink(xcb.dli_fname, folder / "libxcb.so.1");
    if (c.withCairo) {
      fs::create_symlink(cairo.dli_fname, folder / "libcairo.so.2");
    }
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
