#ifndef QUORVEL_PLUGIN_EDITOR_VIEW_H_
#define QUORVEL_PLUGIN_EDITOR_VIEW_H_

#include <atomic>

#include "plugin/editor/edit_target.h"
#include "plugin/editor/libraries.h"
#include "plugin/editor/panel.h"
#include "plugin/editor/pictures.h"
#include "plugin/editor/window.h"
#include "plugin/vst3/view.h"

namespace quorvel {

// Quorvel's own editor as the host sees it: a view that shows the panel in
// a window of its own inside the host's, driven by the host's run loop (its
// X events through an event handler, refreshes through a timer) on the
// host's UI thread. Its size is one of the panel's sizes (100, 125, 150,
// 200 % of the host's content scale), chosen on the panel and asked of the
// host with IPlugFrame::resizeView; the host cannot drag it to others.
class EditorView : public vst3::IPlugView,
                   public vst3::IPlugViewContentScaleSupport,
                   public vst3::IEventHandler,
                   public vst3::ITimerHandler {
 public:
  // Made with one reference, which the caller owns. The panel shows and
  // edits `target`; a reference to `owner`, the object that `target` is
  // part of, is kept as long as the view lives. Null when memory runs out.
  static EditorView* create(EditTarget& target, vst3::FUnknown& owner,
                            const EditorLibraries& libraries);

  EditorView(const EditorView&) = delete;
  EditorView& operator=(const EditorView&) = delete;

  // FUnknown
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  std::uint32_t addRef() override;
  std::uint32_t release() override;

  // IPlugView
  vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
  vst3::tresult attached(void* parent, vst3::FIDString type) override;
  vst3::tresult removed() override;
  vst3::tresult onWheel(float distance) override;
  vst3::tresult onKeyDown(vst3::char16 key, vst3::int16 keyCode,
                          vst3::int16 modifiers) override;
  vst3::tresult onKeyUp(vst3::char16 key, vst3::int16 keyCode,
                        vst3::int16 modifiers) override;
  vst3::tresult getSize(vst3::ViewRect* size) override;
  vst3::tresult onSize(vst3::ViewRect* newSize) override;
  vst3::tresult onFocus(vst3::TBool state) override;
  vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
  vst3::tresult canResize() override;
  vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;

  // IPlugViewContentScaleSupport
  vst3::tresult setContentScaleFactor(float factor) override;

  // IEventHandler
  void onFDIsSet(int fd) override;

  // ITimerHandler
  void onTimer() override;

  // Refreshes per second, while the panel is shown.
  static constexpr int kRefreshesPerSecond = 30;

 private:
  EditorView(EditTarget& target, vst3::FUnknown& owner,
             const EditorLibraries& libraries);
  ~EditorView();

  // Undoes everything `attached` did.
  void detach();
  // Shows the target's values, takes waiting events and draws what
  // changed.
  void refresh();
  void takeEvents();
  void loadPictures();
  // Asks the host for a size the panel or a loaded state wants.
  void followSize();
  void askSize(int percent);
  // Takes size `percent`: the panel, the window and the target's state.
  void applySize(int percent);
  // The size of kSizes whose pixels are `width` x `height`, or 0.
  int sizeOf(int width, int height) const;
  // Draws what changed and takes or gives back the keyboard as the
  // panel's field opens or closes.
  void present();

  std::atomic<std::uint32_t> references_{1};
  EditTarget& target_;
  vst3::FUnknown& owner_;
  Pictures pictures_;
  Panel panel_;
  EditorWindow window_;
  vst3::IPlugFrame* frame_ = nullptr;
  // Held from `attached` to `removed`.
  vst3::IRunLoop* runLoop_ = nullptr;
  bool handlerRegistered_ = false;
  bool timerRegistered_ = false;
  // The size last asked of the host, and whether the host called onSize
  // with it from inside resizeView.
  int askedSize_ = 0;
  bool resizing_ = false;
  bool resized_ = false;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_EDITOR_VIEW_H_
