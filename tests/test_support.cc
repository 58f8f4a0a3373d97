#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "setup/screens.h"

namespace fs = std::filesystem;

std::string setupExecutable() { return QUORVEL_SETUP_PATH; }

std::string markedSetupExecutable() { return QUORVEL_SETUP_MARKED_PATH; }

PtySession::Options setupOptions(const fs::path& home) {
  PtySession::Options options;
  options.argv = {setupExecutable()};
  options.env = {"HOME=" + home.string(),
                 "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
                 "TERM=xterm"};
  return options;
}

const std::string kAgreementPrompt =
    "Do you agree to the terms of the above software license? [Y/N] ";

const std::string kConfirmationScreen =
    "\n"
    "\n"
    "Confirm Installation\n"
    "================================\n"
    "The program will be written to: ~/.vst3/Quorvel_1_1.vst3\n"
    "\n"
    "Press the ENTER key to proceed.\n";

std::string bannerAndAgreement() {
  return "Quorvel 1.1.7 Setup Utility\n" + std::string(kMakerAddress) +
         "\n"
         "\n" +
         std::string(agreementText) +
         "\n"
         "--------------------------------\n" +
         kAgreementPrompt;
}

std::string farewellScreen() {
  return "\n"
         "\n"
         "Thanks!\n"
         "================================\n"
         "The plugin has been installed.\n"
         "To fully uninstall the it, delete ~/.vst3/Quorvel_1_1.vst3.\n"
         "\n"
         "--------------------------------\n"
         "By the way, we also run the Calpessa Dictionary at,\n"
         "\n"
         "    https://calpessa-dictionary.example\n"
         "\n"
         "A free dictionary of musical terms in twelve languages,\n"
         "with pronunciations, examples from the repertoire and\n"
         "articles on instruments, forms and studio practice.\n";
}

RunResult agreeAndInstall(const PtySession::Options& options) {
  PtySession session(options);
  EXPECT_TRUE(session.waitFor(kAgreementPrompt));
  session.type("y\n");
  EXPECT_TRUE(session.waitFor("Press the ENTER key to proceed.\r\n"));
  session.type("\n");
  return session.finish();
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::vector<TarMember> tarMembers(const std::string& archive) {
  std::vector<TarMember> members;
  for (size_t at = 0; at + 512 <= archive.size();) {
    const std::string header = archive.substr(at, 512);
    if (header[0] == '\0') break;
    TarMember member;
    member.name = header.substr(0, header.find('\0'));
    member.mode = std::stoul(header.substr(100, 8), nullptr, 8);
    member.owner = std::stoul(header.substr(108, 8), nullptr, 8);
    member.group = std::stoul(header.substr(116, 8), nullptr, 8);
    member.directory = header[156] == '5';
    member.magic = header.substr(257, 8);
    const size_t size = std::stoul(header.substr(124, 12), nullptr, 8);
    member.data = archive.substr(at + 512, size);
    members.push_back(member);
    at += 512 + (size + 511) / 512 * 512;
  }
  return members;
}

std::string embeddedArchive() { return readFile(QUORVEL_PAYLOAD); }
