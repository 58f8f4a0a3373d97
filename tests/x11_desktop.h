#ifndef QUORVEL_TESTS_X11_DESKTOP_H_
#define QUORVEL_TESTS_X11_DESKTOP_H_
// The windows another program (a host such as Ardour) shows on the X server
// of DISPLAY, as a test finds, reads and drives them: pointer and keys
// through the server's test extension, at screen coordinates.
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "x11_host.h"

// A window's place on the screen and its size.
struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A connection of the test's own to the X server of DISPLAY.
class Desktop {
 public:
  Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  ~Desktop();

  bool ok() const { return connection_ != nullptr; }

  // The first mapped top-level window whose name holds `part`, or 0.
  std::uint32_t topLevelNamed(const std::string& part);
  // The mapped windows inside `window`, at any depth, in stacking order.
  std::vector<std::uint32_t> descendants(std::uint32_t window);
  // Where `window` is on the screen and its size; all zero when it is gone.
  Geometry geometry(std::uint32_t window);
  // Whether any client selects key presses on `window`.
  bool selectsKeys(std::uint32_t window);
  // The window's contents.
  Image capture(std::uint32_t window);

  // Clicks button 1 at (x, y) on the screen, leaving the pointer there.
  void click(int x, int y);
  // Presses and releases the key of `keysym`, with Control held when asked
  // (and Shift when only the shifted column has it).
  void pressKey(std::uint32_t keysym, bool control = false);
  // Types `text` key by key, "\n" as Return.
  void typeText(const std::string& text);
  // Waits until the server has handled everything sent.
  void sync();

 private:
  void key(int keycode, bool down);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

#endif  // QUORVEL_TESTS_X11_DESKTOP_H_
