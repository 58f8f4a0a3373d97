/*
 * Joins the host's calls to the panel and its window. `attached` gets the run loop from the frame,
 * opens the window and registers for descriptor and timer callbacks; those callbacks then pass X
 * events to the panel, settle its size and draw, in that order. `setFrame` must come before
 * `attached`, which refuses without a frame. A size change is a round trip: `askSize` asks the
 * host, and `applySize` runs from the host's `onSize` or once the host has agreed. `detach` is the
 * shared way down for removal, a failed attach and destruction.
 */
#include "plugin/editor_view.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace quorvel {
namespace {

// A clock that setting the system's time does not move. 2 s and 500000000 ns give 2.5.
double monotonicSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

}  // namespace

EditorView* EditorView::create(EditTarget& target, vst3::FUnknown& owner,
                               const EditorLibraries& libraries) {
  // `malloc` with placement new reports lack of memory as null, and must stay paired with the
  // explicit destructor call and `free` in `release`.
  void* memory = std::malloc(sizeof(EditorView));
  return memory == nullptr ? nullptr
                           : new (memory) EditorView(target, owner, libraries);
}

EditorView::EditorView(EditTarget& target, vst3::FUnknown& owner,
                       const EditorLibraries& libraries)
    : target_(target),
      owner_(owner),
      pictures_(libraries.cairo),
      panel_(libraries.cairo, target),
      window_(libraries) {
  owner_.addRef();
  panel_.setSize(target_.editorSize());
  // Starts equal to the panel's size, so that `followSize` has nothing to ask until one of them
  // changes.
  askedSize_ = panel_.size();
}

EditorView::~EditorView() {
  // Comes before the owner's release: the panel still works on the target, which is part of the
  // owner.
  detach();
  owner_.release();
}

// Each interface is a base of its own, so the casts can give different addresses. FUnknown is
// answered through IPlugView, which keeps one address for the object's identity. Only a successful
// query adds a reference.
vst3::tresult EditorView::queryInterface(const vst3::TUID iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  if (vst3::sameUid(iid, vst3::kFUnknownIid) ||
      vst3::sameUid(iid, vst3::kIPlugViewIid)) {
    *obj = static_cast<vst3::IPlugView*>(this);
  } else if (vst3::sameUid(iid, vst3::kIPlugViewContentScaleSupportIid)) {
    *obj = static_cast<vst3::IPlugViewContentScaleSupport*>(this);
  } else if (vst3::sameUid(iid, vst3::kIEventHandlerIid)) {
    *obj = static_cast<vst3::IEventHandler*>(this);
  } else if (vst3::sameUid(iid, vst3::kITimerHandlerIid)) {
    *obj = static_cast<vst3::ITimerHandler*>(this);
  } else {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  addRef();
  return vst3::kResultOk;
}

std::uint32_t EditorView::addRef() { return ++references_; }

std::uint32_t EditorView::release() {
  // Kept in a local, since the object is gone by the time the count is returned.
  const std::uint32_t left = --references_;
  if (left == 0) {
    this->~EditorView();
    std::free(this);
  }
  return left;
}

vst3::tresult EditorView::isPlatformTypeSupported(vst3::FIDString type) {
  return type != nullptr &&
                 std::strcmp(type, vst3::kPlatformTypeX11EmbedWindowId) == 0
             ? vst3::kResultTrue
             : vst3::kResultFalse;
}

vst3::tresult EditorView::attached(void* parent, vst3::FIDString type) {
  if (parent == nullptr || isPlatformTypeSupported(type) != vst3::kResultTrue) {
    return vst3::kInvalidArgument;
  }
  if (window_.isOpen() || frame_ == nullptr) return vst3::kResultFalse;
  void* runLoop = nullptr;
  if (frame_->queryInterface(vst3::tuid(vst3::kIRunLoopIid), &runLoop) !=
          vst3::kResultOk ||
      runLoop == nullptr) {
    return vst3::kResultFalse;
  }
  runLoop_ = static_cast<vst3::IRunLoop*>(runLoop);
  // The host passes the X window's id in the pointer's own value; it points at nothing.
  const auto window =
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parent));
  if (!window_.open(window, panel_.width(), panel_.height())) {
    detach();
    return vst3::kResultFalse;
  }
  loadPictures();
  handlerRegistered_ = runLoop_->registerEventHandler(
                           this, window_.fileDescriptor()) == vst3::kResultOk;
  // The period is in whole milliseconds: 1000 / 30 gives 33.
  timerRegistered_ = runLoop_->registerTimer(
                         this, 1000 / kRefreshesPerSecond) == vst3::kResultOk;
  // The view needs both. If just one was registered, its flag tells `detach` to take back that one
  // alone.
  if (!handlerRegistered_ || !timerRegistered_) {
    detach();
    return vst3::kResultFalse;
  }
  panel_.markAll();
  refresh();
  return vst3::kResultOk;
}

void EditorView::loadPictures() {
  char folder[4096];
  if (findResourcesFolder(folder, sizeof folder)) {
    pictures_.load(folder, panel_.pictureScale());
  } else {
    pictures_.clear();
  }
}

vst3::tresult EditorView::removed() {
  if (!window_.isOpen()) return vst3::kResultFalse;
  detach();
  return vst3::kResultOk;
}

// Copes with an attach that stopped halfway and with a second call: the null run loop and the two
// flags tell what there is to undo. The handler is unregistered before the window closes, so that
// the run loop does not watch a closed descriptor.
void EditorView::detach() {
  panel_.cancelGesture();
  panel_.closeField();
  if (runLoop_ != nullptr) {
    if (handlerRegistered_) runLoop_->unregisterEventHandler(this);
    if (timerRegistered_) runLoop_->unregisterTimer(this);
    runLoop_->release();
  }
  runLoop_ = nullptr;
  handlerRegistered_ = timerRegistered_ = false;
  window_.close();
  pictures_.clear();
}

vst3::tresult EditorView::onWheel(float) { return vst3::kResultFalse; }

vst3::tresult EditorView::onKeyDown(vst3::char16 key, vst3::int16 keyCode,
                                    vst3::int16 modifiers) {
  // Keys the host hands on: taken only while the panel's field is open, so
  // that the host's own shortcuts (the space bar, say) work otherwise.
  if (!panel_.editing()) return vst3::kResultFalse;
  Key named = Key::kCharacter;
  std::uint32_t character = key;
  switch (keyCode) {
    case vst3::kKeyBack:
      named = Key::kBackspace;
      break;
    case vst3::kKeyTab:
      named = Key::kTab;
      break;
    case vst3::kKeyReturn:
    case vst3::kKeyEnter:
      named = Key::kEnter;
      break;
    case vst3::kKeyEscape:
      named = Key::kEscape;
      break;
    case vst3::kKeySpace:
      character = ' ';
      break;
    case vst3::kKeyEnd:
      named = Key::kEnd;
      break;
    case vst3::kKeyHome:
      named = Key::kHome;
      break;
    case vst3::kKeyLeft:
      named = Key::kLeft;
      break;
    case vst3::kKeyRight:
      named = Key::kRight;
      break;
    case vst3::kKeyDelete:
      named = Key::kDelete;
      break;
    case vst3::kKeyDecimal:
      character = '.';
      break;
    case vst3::kKeySubtract:
      character = '-';
      break;
    case vst3::kKeyAdd:
      character = '+';
      break;
    default:
      // The keypad's digits have consecutive codes, so the code for 7 is 7 above kKeyNumpad0 and
      // gives '7'. With code 0 and a character in `key`, neither branch is taken and that
      // character goes on to the panel.
      if (keyCode >= vst3::kKeyNumpad0 && keyCode <= vst3::kKeyNumpad9) {
        character = '0' + (keyCode - vst3::kKeyNumpad0);
      } else if (keyCode != 0 || key == 0) {
        // A key the field has no use for, taken so that it does not reach
        // the host's shortcuts while the field is open.
        return vst3::kResultTrue;
      }
      break;
  }
  panel_.key(named, character, (modifiers & vst3::kShiftKey) != 0);
  // Shows the edit at once, and gives the keyboard back if the key closed the field.
  present();
  return vst3::kResultTrue;
}

vst3::tresult EditorView::onKeyUp(vst3::char16, vst3::int16, vst3::int16) {
  return panel_.editing() ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::tresult EditorView::getSize(vst3::ViewRect* size) {
  if (size == nullptr) return vst3::kInvalidArgument;
  *size = {0, 0, panel_.width(), panel_.height()};
  return vst3::kResultOk;
}

int EditorView::sizeOf(int width, int height) const {
  for (int percent : Panel::kSizes) {
    if (panel_.widthAt(percent) == width &&
        panel_.heightAt(percent) == height) {
      return percent;
    }
  }
  return 0;
}

vst3::tresult EditorView::onSize(vst3::ViewRect* newSize) {
  if (newSize == nullptr) return vst3::kInvalidArgument;
  const int percent =
      sizeOf(newSize->right - newSize->left, newSize->bottom - newSize->top);
  if (percent == 0) return vst3::kResultFalse;
  // Tells `askSize`, still waiting in `resizeView`, that the size has been applied here.
  if (resizing_ && percent == askedSize_) resized_ = true;
  applySize(percent);
  return vst3::kResultOk;
}

void EditorView::applySize(int percent) {
  target_.setEditorSize(percent);
  askedSize_ = percent;
  // The target's state is set even when the panel already has this size; only the work on panel
  // and window is skipped.
  if (percent == panel_.size()) return;
  // Read before `setSize`, which may change it; pictures are loaded again only if it did.
  const int pictureScale = panel_.pictureScale();
  panel_.setSize(percent);
  if (window_.isOpen()) {
    if (panel_.pictureScale() != pictureScale) loadPictures();
    window_.resize(panel_.width(), panel_.height());
    present();
  }
}

// A size chosen on the panel goes before one from the target. Comparing with `askedSize_` stops a
// refused size from being asked again at each refresh: with the panel at 100 and a state of 150
// refused, `askedSize_` is 150 and the second branch stays quiet.
void EditorView::followSize() {
  const int request = panel_.takeSizeRequest();
  if (request != 0) {
    askSize(request);
  } else if (target_.editorSize() != panel_.size() &&
             target_.editorSize() != askedSize_) {
    // A state loaded while the panel is open.
    askSize(target_.editorSize());
  }
}

void EditorView::askSize(int percent) {
  // Set before the call to the host, because `onSize` may run inside it and compares with this
  // value.
  askedSize_ = percent;
  // A request made while `resizeView` is still running is noted but not nested inside it.
  if (frame_ == nullptr || resizing_) return;
  vst3::ViewRect size{0, 0, panel_.widthAt(percent), panel_.heightAt(percent)};
  resizing_ = true;
  resized_ = false;
  const vst3::tresult result = frame_->resizeView(this, &size);
  resizing_ = false;
  // A host that agrees but does not call onSize from resizeView gets the
  // size all the same; one that refuses keeps the panel as it was.
  if (result == vst3::kResultOk && !resized_) applySize(percent);
  if (result != vst3::kResultOk) panel_.markAll();
}

vst3::tresult EditorView::onFocus(vst3::TBool) { return vst3::kResultOk; }

vst3::tresult EditorView::setFrame(vst3::IPlugFrame* frame) {
  // The host owns its frame and outlives the view's use of it.
  frame_ = frame;
  return vst3::kResultOk;
}

vst3::tresult EditorView::canResize() { return vst3::kResultFalse; }

vst3::tresult EditorView::checkSizeConstraint(vst3::ViewRect* rect) {
  if (rect == nullptr) return vst3::kInvalidArgument;
  // The nearest of the panel's sizes by width.
  const int width = rect->right - rect->left;
  int nearest = Panel::kSizes[0];
  // The asked height plays no part. On a tie the size earlier in kSizes stays, as the comparison
  // is strict.
  for (int percent : Panel::kSizes) {
    const int off = panel_.widthAt(percent) - width;
    const int best = panel_.widthAt(nearest) - width;
    if ((off < 0 ? -off : off) < (best < 0 ? -best : best)) nearest = percent;
  }
  rect->right = rect->left + panel_.widthAt(nearest);
  rect->bottom = rect->top + panel_.heightAt(nearest);
  return vst3::kResultTrue;
}

vst3::tresult EditorView::setContentScaleFactor(float factor) {
  // Written as a negation so that a factor that is not a number is refused too.
  if (!(factor > 0.0f)) return vst3::kInvalidArgument;
  // Only whole scales are used: 1.25 gives 1, and 1.5 gives 2.
  const int scale = factor >= 1.5f ? 2 : 1;
  if (scale == panel_.contentScale()) return vst3::kResultOk;
  panel_.setScale(scale);
  if (window_.isOpen()) {
    loadPictures();
    window_.resize(panel_.width(), panel_.height());
    refresh();
  }
  if (frame_ != nullptr) {
    vst3::ViewRect size{0, 0, panel_.width(), panel_.height()};
    // The percentage is unchanged, so an `onSize` made in answer finds the panel at that size and
    // leaves it alone. The result is not needed, as the new scale is already in use.
    frame_->resizeView(this, &size);
  }
  return vst3::kResultOk;
}

void EditorView::onFDIsSet(int) {
  takeEvents();
  // After the events, so that a size just chosen with the pointer is asked for before drawing.
  followSize();
  present();
}

void EditorView::present() {
  window_.followField(panel_);
  window_.present(panel_, pictures_);
}

void EditorView::onTimer() {
  // The run loop's timer is the one place outside the host's other calls:
  // the target may call the host from here.
  target_.idle();
  refresh();
}

void EditorView::takeEvents() {
  // The flag makes the unregistering happen once, though the timer keeps coming here while the
  // window is open. It also implies that `runLoop_` is set.
  if (window_.isOpen() && !window_.takeEvents(panel_) && handlerRegistered_) {
    // The X server has gone: stop listening to a connection that stays
    // readable for ever.
    runLoop_->unregisterEventHandler(this);
    handlerRegistered_ = false;
  }
}

void EditorView::refresh() {
  takeEvents();
  followSize();
  panel_.refresh(monotonicSeconds());
  present();
}

}  // namespace quorvel
