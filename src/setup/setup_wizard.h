#ifndef QUORVEL_SETUP_SETUP_WIZARD_H_
#define QUORVEL_SETUP_SETUP_WIZARD_H_

#include <cstdint>

#include "console/slow_buf.h"

// The steps of the setup dialogue, in the order they are reached.
enum class WizardState : std::int32_t {
  Start,
  Agreement,
  Confirm,
  Install,
  Farewell,
  Finished,
};

// The one object of a run: its constructor paces standard output, checks the
// terminal, prints the banner and walks the dialogue to its end.
class SetupWizard {
 public:
  SetupWizard();
  SetupWizard(const SetupWizard&) = delete;
  SetupWizard& operator=(const SetupWizard&) = delete;
  ~SetupWizard() = default;

  // 0 unless the installation failed.
  int exitStatus() const;

 private:
  void step();
  void showAgreement();
  void showConfirmation();
  void installBundle();
  void showFarewell();

  SlowCout pacer;
  WizardState state;
  bool agreed;
  bool installFailed;
};

#endif  // QUORVEL_SETUP_SETUP_WIZARD_H_
