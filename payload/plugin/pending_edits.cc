#include "plugin/pending_edits.h"

#include <thread>

namespace quorvel {

// A thread's turn with the edits, as long as it lives: it waits for it, or
// tries once and may not get it.
class PendingEdits::Hold {
 public:
  Hold(std::atomic_flag& flag, bool wait) : flag_(flag) {
    held_ = !flag_.test_and_set(std::memory_order_acquire);
    while (!held_ && wait) {
      std::this_thread::yield();
      held_ = !flag_.test_and_set(std::memory_order_acquire);
    }
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  ~Hold() {
    if (held_) flag_.clear(std::memory_order_release);
  }

  bool held() const { return held_; }

 private:
  std::atomic_flag& flag_;
  bool held_;
};

PendingEdits::PendingEdits() {
  // The controller starts from the defaults, as the processor does.
  const Settings defaults;
  for (ParamId id : kSavedIds) heard_[id] = defaults.plain[id];
  heardPreset_ = defaults.preset;
  clear();
}

void PendingEdits::clear() {
  for (bool& edited : edited_) edited = false;
  presetEdited_ = false;
  any_ = false;
}

void PendingEdits::heardAll(const Settings& settings) {
  Hold hold(held_, true);
  for (ParamId id : kSavedIds) heard_[id] = settings.plain[id];
  heardPreset_ = settings.preset;
  clear();
}

void PendingEdits::keep(const Settings& settings, std::uint64_t blocks) {
  Hold hold(held_, true);
  // Edits a block was processed after are the queues' already: dropped.
  if (at_ != blocks) clear();
  // A message carries every saved value; the edits are those it changed
  // since the controller's last word, so that a value the host never told
  // the controller of (automation it does not echo) is not taken back to
  // the controller's.
  for (ParamId id : kSavedIds) {
    const double value = settings.plain[id];
    if (value != heard_[id]) {
      values_[id] = value;
      edited_[id] = true;
      any_ = true;
    }
    heard_[id] = value;
  }
  // The preset chosen travels the same way (a preset chosen from the host's
  // menu while the engine is stopped).
  if (settings.preset != heardPreset_) {
    preset_ = settings.preset;
    presetEdited_ = true;
    any_ = true;
  }
  heardPreset_ = settings.preset;
  at_ = blocks;
}

bool PendingEdits::overlayHeld(Settings& settings, std::uint64_t blocks,
                               bool clearing) {
  if (!any_) return false;
  const bool unplayed = blocks == at_;
  if (unplayed) {
    for (ParamId id : kSavedIds) {
      if (edited_[id]) settings.plain[id] = values_[id];
    }
    if (presetEdited_) settings.preset = preset_;
  }
  if (!unplayed || clearing) clear();
  return unplayed;
}

bool PendingEdits::overlay(Settings& settings, std::uint64_t blocks) {
  Hold hold(held_, true);
  return overlayHeld(settings, blocks, false);
}

bool PendingEdits::settle(Settings& settings, std::uint64_t blocks, bool wait) {
  Hold hold(held_, wait);
  return hold.held() && overlayHeld(settings, blocks, true);
}

}  // namespace quorvel
