/*
 * Runs the whole dialogue in the wizard's constructor, then returns its status.
 */
#include "setup/setup_wizard.h"

int main() {
  SetupWizard wizard;
  return wizard.exitStatus();
}
