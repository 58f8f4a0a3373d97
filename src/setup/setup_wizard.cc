/*
 * Drives the setup dialogue as a state machine that runs to its end inside the constructor. Each
 * step() first picks the next state from the flags the earlier screens left, then runs that
 * state's screen; agreed and installFailed are the only results carried between them.
 */
#include "setup/setup_wizard.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "bundle/bundle_archive.h"
#include "bundle/installer.h"
#include "setup/screens.h"

namespace {

bool allStreamsAreTerminals() {
  return isatty(fileno(stdin)) && isatty(fileno(stdout)) &&
         isatty(fileno(stderr));
}

}  // namespace

SetupWizard::SetupWizard()
    : state(WizardState::Start), agreed(false), installFailed(false) {
  // pacer is declared first and so already paces this message; returning leaves state at Start, so
  // no screen runs.
  if (!allStreamsAreTerminals()) {
    std::cout << kProductTitle << ": This program must be run in a terminal."
              << std::endl;
    return;
  }
  std::cout << kProductTitle << std::endl;
  std::cout << kMakerAddress << std::endl;
  while (state != WizardState::Finished) step();
}

int SetupWizard::exitStatus() const { return installFailed ? 1 : 0; }

void SetupWizard::step() {
  switch (state) {
    case WizardState::Start:
      state = WizardState::Agreement;
      break;
    case WizardState::Agreement:
      // Without consent the next state is Finished, which shows nothing and ends the constructor's
      // loop.
      state = agreed ? WizardState::Confirm : WizardState::Finished;
      break;
    case WizardState::Confirm:
      state = WizardState::Install;
      break;
    case WizardState::Install:
      state = installFailed ? WizardState::Finished : WizardState::Farewell;
      break;
    case WizardState::Farewell:
    case WizardState::Finished:
      state = WizardState::Finished;
      break;
  }
  switch (state) {
    case WizardState::Agreement:
      showAgreement();
      break;
    case WizardState::Confirm:
      showConfirmation();
      break;
    case WizardState::Install:
      installBundle();
      break;
    case WizardState::Farewell:
      showFarewell();
      break;
    case WizardState::Start:
    case WizardState::Finished:
      break;
  }
}

void SetupWizard::installBundle() {
  std::cout << "Done." << std::endl;
  const std::string failure = installArchive(bundleArchive, bundleArchiveSize);
  // An empty string means success; otherwise the text says what failed, and the next step() skips
  // Farewell.
  if (failure.empty()) return;
  installFailed = true;
  std::cout << kProductTitle << ": " << failure << std::endl;
  std::cout << "The plugin has not been installed." << std::endl;
}
