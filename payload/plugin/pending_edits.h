#ifndef QUORVEL_PLUGIN_PENDING_EDITS_H_
#define QUORVEL_PLUGIN_PENDING_EDITS_H_

#include <atomic>
#include <cstdint>

#include "plugin/settings/parameters.h"

namespace quorvel {

// The controller's edits that came in values messages while audio ran,
// kept until it is known whether the host's queues brought them: if a block
// is processed after them, the queues were the truth (an edit played, or a
// late echo of automation); if none is, the audio had stopped without
// processing being switched off, and they are edits the queues never
// delivered. Blocks are told apart by the processor's count of them. Never
// touched on the audio thread's `process`; the other threads take turns.
class PendingEdits {
 public:
  PendingEdits();
  PendingEdits(const PendingEdits&) = delete;
  PendingEdits& operator=(const PendingEdits&) = delete;

  // A loaded state, or an edit taken at once: the controller's last word,
  // with nothing of it pending.
  void heardAll(const Settings& settings);
  // The controller's values from a message that came when `blocks` blocks
  // had been processed: the values it changed since its last word are kept.
  void keep(const Settings& settings, std::uint64_t blocks);
  // Lays the edits over `settings` if `blocks` blocks have been processed
  // and none since they came, and returns whether it did; drops them if a
  // block has been processed since. Waits its turn.
  bool overlay(Settings& settings, std::uint64_t blocks);
  // The same, and forgets them either way; with `wait` false (a host may
  // call from the audio thread), does nothing and returns false unless its
  // turn comes at once.
  bool settle(Settings& settings, std::uint64_t blocks, bool wait);

 private:
  class Hold;
  bool overlayHeld(Settings& settings, std::uint64_t blocks, bool clear);
  void clear();

  // The values of the controller's last message, loaded state or edit
  // taken, by ParamId, and its preset: what its next message is compared
  // with.
  double heard_[kSavedIdLimit];
  int heardPreset_ = 0;
  // The edits: values that the controller's messages changed while audio
  // ran, by ParamId, and which of them are pending; the same for the preset.
  double values_[kSavedIdLimit];
  bool edited_[kSavedIdLimit];
  int preset_ = 0;
  bool presetEdited_ = false;
  bool any_ = false;
  // The count of blocks when the last of them came.
  std::uint64_t at_ = 0;
  // Set while a thread has its turn.
  std::atomic_flag held_ = ATOMIC_FLAG_INIT;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_PENDING_EDITS_H_
