#ifndef QUORVEL_PLUGIN_VST3_VIEW_H_
#define QUORVEL_PLUGIN_VST3_VIEW_H_

// A plug-in's own editor: the view, the host's frame and run loop, and
// content scaling.

#include "plugin/vst3/base.h"

namespace vst3 {

using int16 = std::int16_t;
using uint64 = std::uint64_t;

constexpr Uid kIPlugViewIid =
    makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
constexpr Uid kIPlugFrameIid =
    makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
constexpr Uid kIRunLoopIid =
    makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
constexpr Uid kIEventHandlerIid =
    makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
constexpr Uid kITimerHandlerIid =
    makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
constexpr Uid kIPlugViewContentScaleSupportIid =
    makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

// The one kind of parent window a Linux host gives: an X11 window id, cast
// to a pointer.
constexpr char kPlatformTypeX11EmbedWindowId[] = "X11EmbedWindowID";

// A view's rectangle in physical pixels.
struct ViewRect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};
static_assert(sizeof(ViewRect) == 16);

class IPlugFrame;

// The virtual key codes of IPlugView::onKeyDown's keyCode, those the editor
// reads, and the modifier it reads.
enum VirtualKey : int16 {
  kKeyBack = 1,
  kKeyTab = 2,
  kKeyReturn = 4,
  kKeyEscape = 6,
  kKeySpace = 7,
  kKeyEnd = 9,
  kKeyHome = 10,
  kKeyLeft = 11,
  kKeyRight = 13,
  kKeyEnter = 19,
  kKeyDelete = 22,
  kKeyNumpad0 = 24,
  kKeyNumpad9 = 33,
  kKeyAdd = 35,
  kKeySubtract = 37,
  kKeyDecimal = 38,
};
constexpr int16 kShiftKey = 1 << 0;

class IPlugView : public FUnknown {
 public:
  virtual tresult isPlatformTypeSupported(FIDString type) = 0;
  virtual tresult attached(void* parent, FIDString type) = 0;
  virtual tresult removed() = 0;
  virtual tresult onWheel(float distance) = 0;
  virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult getSize(ViewRect* size) = 0;
  virtual tresult onSize(ViewRect* newSize) = 0;
  virtual tresult onFocus(TBool state) = 0;
  virtual tresult setFrame(IPlugFrame* frame) = 0;
  virtual tresult canResize() = 0;
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
 public:
  virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IEventHandler : public FUnknown {
 public:
  virtual void onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown {
 public:
  virtual void onTimer() = 0;
};

class IRunLoop : public FUnknown {
 public:
  virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
  virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
  virtual tresult registerTimer(ITimerHandler* handler,
                                uint64 milliseconds) = 0;
  virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

class IPlugViewContentScaleSupport : public FUnknown {
 public:
  virtual tresult setContentScaleFactor(float factor) = 0;
};

}  // namespace vst3

#endif  // QUORVEL_PLUGIN_VST3_VIEW_H_
