#include "sandbox.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr char kCopyPrefix[] = "Quorvel_1_1.vst3";

// The stand-in's notes, one copy's path a line.
fs::path notesIn(const fs::path& standIn) { return standIn / "copies"; }

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string systemTar() {
  for (const char* tar : {"/usr/local/bin/tar", "/usr/bin/tar", "/bin/tar"}) {
    if (access(tar, X_OK) == 0) return tar;
  }
  return "tar";
}

}  // namespace

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "quorvel-test.XXXXXX");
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

TmpCopies::TmpCopies() : before_(list()) {
  // The runs may be made as another user: they must be able to run the
  // stand-in and write its notes.
  constexpr fs::perms kReadAndRun =
      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
      fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(standIn_.path(), kReadAndRun);
  std::ofstream(notesIn(standIn_.path()));
  fs::permissions(notesIn(standIn_.path()),
                  fs::perms::owner_read | fs::perms::owner_write |
                      fs::perms::group_read | fs::perms::group_write |
                      fs::perms::others_read | fs::perms::others_write);
  replaceTar("exec '" + systemTar() + "' \"$@\"");
  fs::permissions(standIn_.path() / "tar", kReadAndRun);
}

TmpCopies::~TmpCopies() {
  std::error_code ignored;
  for (const fs::path& copy : added()) fs::remove(copy, ignored);
}

void TmpCopies::watch(PtySession::Options& options) const {
  const std::string folder = standIn_.path().string();
  for (std::string& entry : options.env) {
    if (entry.starts_with("PATH=")) {
      entry.insert(5, folder + ":");
      return;
    }
  }
  options.env.push_back("PATH=" + folder);
}

void TmpCopies::replaceTar(const std::string& script) const {
  std::ofstream(standIn_.path() / "tar", std::ios::trunc)
      << "#!/bin/sh\n"
         "# Notes the archive it is asked to unpack.\n"
         "previous=\n"
         "for arg do\n"
         "  if [ \"$previous\" = -xf ]; then\n"
         "    printf '%s\\n' \"$arg\" >>'"
      << notesIn(standIn_.path()).string()
      << "'\n"
         "  fi\n"
         "  previous=$arg\n"
         "done\n"
      << script << "\n";
}

void TmpCopies::claim(const fs::path& copy) { claimed_.push_back(copy); }

bool TmpCopies::claimSoleNewCopy(const std::string& contents) {
  std::vector<fs::path> known = added();
  std::vector<fs::path> fresh;
  for (const auto& entry : list()) {
    if (before_.count(entry) != 0) continue;
    if (std::find(known.begin(), known.end(), entry.first) != known.end()) {
      continue;
    }
    fresh.push_back(entry.first);
  }
  if (fresh.size() != 1 || readAll(fresh[0]) != contents) {
    std::fprintf(stderr,
                 "%zu new copies in /tmp, not telling ours apart; left in "
                 "place\n",
                 fresh.size());
    return false;
  }
  claim(fresh[0]);
  return true;
}

std::vector<fs::path> TmpCopies::added() const {
  // The notes can be written by the runs' users, so only what could be a
  // copy made since this object was is taken from them: a new entry in /tmp
  // with the copies' name.
  const std::set<std::pair<fs::path, ino_t>> now = list();
  std::vector<fs::path> copies;
  std::ifstream notes(notesIn(standIn_.path()));
  for (std::string line; std::getline(notes, line);) {
    for (const auto& entry : now) {
      if (entry.first == line && before_.count(entry) == 0) {
        copies.push_back(line);
      }
    }
  }
  copies.insert(copies.end(), claimed_.begin(), claimed_.end());
  std::vector<fs::path> present;
  for (const fs::path& copy : copies) {
    std::error_code ignored;
    if (fs::is_symlink(copy, ignored) || fs::exists(copy, ignored)) {
      if (std::find(present.begin(), present.end(), copy) == present.end()) {
        present.push_back(copy);
      }
    }
  }
  return present;
}

std::set<std::pair<fs::path, ino_t>> TmpCopies::list() {
  std::set<std::pair<fs::path, ino_t>> copies;
  std::error_code ignored;
  for (const fs::directory_entry& entry :
       fs::directory_iterator("/tmp", ignored)) {
    if (!entry.path().filename().string().starts_with(kCopyPrefix)) continue;
    struct stat info;
    if (lstat(entry.path().c_str(), &info) == 0) {
      copies.emplace(entry.path(), info.st_ino);
    }
  }
  return copies;
}
