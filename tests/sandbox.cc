/*
 * Makes scratch folders that go away with their owner, and fills in a run's options so that its
 * HOME and /tmp lead into the sandbox. enter only sets the fields; the PtySession built from them
 * does the mounting. whyNoOwnTmp finds out whether such a mount works here.
 */
#include "sandbox.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // mkdtemp fills in the X's in place. Being outside /tmp, the path still resolves after a run's
  // /tmp is mounted.
  std::string pattern = "/var/tmp/quorvel-test.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

Sandbox::Sandbox() {
  // Like the machine's /tmp: anyone may make files, only their own owner
  // may remove them. Runs may be made as other users.
  fs::permissions(tmp(), fs::perms::all | fs::perms::sticky_bit);
}

void Sandbox::enter(PtySession::Options& options) const {
  std::erase_if(options.env, [](const std::string& entry) {
    return entry.starts_with("HOME=");
  });
  options.env.push_back("HOME=" + home().string());
  options.ownTmp = tmp().string();
}

std::vector<fs::path> Sandbox::copies() const {
  std::vector<fs::path> found;
  std::error_code ignored;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(tmp(), ignored)) {
    if (entry.path().filename().string().starts_with("Quorvel_1_1.vst3")) {
      found.push_back(entry.path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

const std::string& Sandbox::whyNoOwnTmp() {
  static const std::string why = [] {
    ScratchDir folder;
    const pid_t child = fork();
    // Tried in a child, as mountAsTmp would move the test process itself into the new namespace.
    // The errno travels back as the exit status: EPERM arrives as 1.
    if (child == 0) _exit(mountAsTmp(folder.path(), {}) & 0xff);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
      return std::string("cannot start a process to try it");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::string();
    return "a mount namespace: " +
           std::string(
               std::strerror(WIFEXITED(status) ? WEXITSTATUS(status) : EINVAL));
  }();
  return why;
}
