/*
 * Holds the wording of the setup dialogue and decides what counts as consent. showAgreement prints
 * the licence, reads one line and passes it to isAcceptedAnswer, which compares the normalised
 * text with a short list; the outcome is kept in the wizard's agreed flag. SetupWizard::step calls
 * the show methods and picks the next screen, so none of them calls another. Their output goes
 * through std::cout, which the wizard paces while it lives.
 */
#include "setup/screens.h"

#include <iostream>

#include "bundle/installer.h"
#include "setup/setup_wizard.h"

namespace {

constexpr std::string_view kRule = "================================";
constexpr std::string_view kDashes = "--------------------------------";
// Compared exactly, case included, so "yEs" is refused. An entry holding anything but ASCII
// letters and digits could never match, because the answer has lost such characters by then.
constexpr std::string_view kAcceptedAnswers[] = {"Y", "y", "yes", "Yes", "YES"};

}  // namespace

// The raw string starts with a line break right after its opening parenthesis and ends with
// another, and both are part of the text. AgreementTextTest pins the byte count, the line count
// and the headings, so a change of wording needs a change there.
const std::string_view agreementText = R"eula(
END USER LICENSE AGREEMENT
================================
version 1.2, date: July 9th, 2026


OVERVIEW:
This End User License Agreement ("Agreement") is a legal agreement between you, either an individual or a single entity ("Licensee"), and the makers of Quorvel ("Licensor") for the Quorvel audio effect plug-in, version 1.1.7, including its VST3 bundle, images, descriptions and any accompanying documentation (together, the "Software"). By installing, copying or otherwise using the Software, you agree to be bound by the terms of this Agreement.

SCOPE OF AGREEMENT:
This Agreement applies to the Software as delivered by this setup utility and to any updates or corrections the Licensor may provide for it, unless such an update comes with an agreement of its own, in which case that agreement applies to the update.

The Software is licensed, not sold. The Licensor keeps all rights, title and interest in the Software, including every copyright and other intellectual property right in it, except for the rights expressly granted to you in this Agreement.

LICENSE STRUCTURE:
The Licensor grants you a non-exclusive, non-transferable license in one of the following two forms:

    1) Personal License:
        You may install and use the Software on any number of computers that you own or control, provided that only you use it, for any musical, artistic or commercial project of your own.

    2) Studio License:
        A studio or other organisation may install and use the Software on as many computers as it has purchased seats for, used by its own members, staff or students, at one studio.

LIMITATIONS ON USAGE:
You may not rent, lease, lend, sell, sublicense or otherwise redistribute the Software, nor make it available to others over a network, except as part of an audio production in which the Software was used as a tool. All audio you create with the Software is yours to keep.

You may not modify, adapt, translate, reverse engineer, decompile or disassemble the Software, nor create derivative works based on it, except to the extent that applicable law expressly permits such activity notwithstanding this limitation.

You may not remove or alter any copyright notice, trademark or other proprietary mark in the Software, and you may not use the name Quorvel to promote products of your own without prior written permission.

LIMITATIONS OF LIABILITY:
The Software is provided "as is", without warranty of any kind, express or implied, including but not limited to the warranties of merchantability, fitness for a particular purpose and non-infringement.

In no event shall the Licensor be liable for any claim, damages or other liability, including loss of data, loss of audio material or interruption of business, arising from the use of or inability to use the Software, even if advised of the possibility of such damages.

Some jurisdictions do not allow the exclusion of certain warranties or the limitation of liability for incidental or consequential damages, so some of the above limitations may not apply to you. In such jurisdictions the liability of the Licensor is limited to the greatest extent permitted by law, and never exceeds the amount you paid for the Software.

APPLICABILITY:
This Agreement takes effect when you accept it and remains in force until terminated; it terminates automatically if you fail to comply with any of its terms, in which case you must delete all copies of the Software. If any provision of this Agreement is held to be unenforceable, the remaining provisions stay in full force and effect. This Agreement is the entire agreement between you and the Licensor concerning the Software.
)eula";

// Case is kept and the remaining characters close up: "Y-E-S" becomes "YES", and "yes please"
// becomes "yesplease".
std::string normalizeAnswer(const std::string& text) {
  // A plain loop rather than a regular expression: the standard library's
  // matcher recurses for every character of a match, so a long pasted line
  // would need a stack to match.
  std::string normalized;
  for (char c : text) {
    // Explicit ranges do not depend on the locale and take any char value, whereas std::isalnum is
    // undefined for negative ones other than EOF. The bytes of a non-ASCII UTF-8 character fall
    // outside all three ranges, so a no-break space pasted beside "yes" vanishes.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= '0' && c <= '9')) {
      normalized += c;
    }
  }
  return normalized;
}

bool isAcceptedAnswer(const std::string& answer) {
  const std::string normalized = normalizeAnswer(answer);
  for (std::string_view accepted : kAcceptedAnswers) {
    // The whole normalised text must match: "y." gives "y" and passes, while "yess" and an empty
    // line do not.
    if (normalized == accepted) return true;
  }
  return false;
}

void SetupWizard::showAgreement() {
  std::cout << std::endl;
  std::cout << agreementText << std::endl;
  std::cout << kDashes << std::endl;
  // The prompt ends without a line break so that the answer is typed beside it; SlowBuf flushes
  // each character, so it shows without std::flush.
  std::cout
      << "Do you agree to the terms of the above software license? [Y/N] ";
  std::string answer;
  // If input ends here, answer stays empty, which counts as a refusal.
  std::getline(std::cin, answer);
  // The next step() reads the flag to choose between Confirm and Finished, so the question is
  // asked only once.
  if (isAcceptedAnswer(answer)) agreed = true;
}

void SetupWizard::showConfirmation() {
  std::cout << std::endl << std::endl;
  std::cout << "Confirm Installation" << std::endl;
  std::cout << kRule << std::endl;
  std::cout << "The program will be written to: " << kBundleFolder << std::endl;
  std::cout << std::endl;
  std::cout << "Press the ENTER key to proceed." << std::endl;
  std::string ignored;
  // Only the end of the line matters: whatever was typed is dropped, and the next step() starts
  // the installation.
  std::getline(std::cin, ignored);
}

// step() gets here only when installBundle left installFailed false, so the text can state
// success.
void SetupWizard::showFarewell() {
  std::cout << std::endl << std::endl;
  std::cout << "Thanks!" << std::endl;
  std::cout << kRule << std::endl;
  std::cout << "The plugin has been installed." << std::endl;
  std::cout << "To fully uninstall the it, delete " << kBundleFolder << "."
            << std::endl;
  std::cout << std::endl;
  std::cout << kDashes << std::endl;
  std::cout << "By the way, we also run the Calpessa Dictionary at,"
            << std::endl;
  std::cout << std::endl;
  std::cout << "    https://calpessa-dictionary.example" << std::endl;
  std::cout << std::endl;
  std::cout << "A free dictionary of musical terms in twelve languages,"
            << std::endl;
  std::cout << "with pronunciations, examples from the repertoire and"
            << std::endl;
  std::cout << "articles on instruments, forms and studio practice."
            << std::endl;
}
