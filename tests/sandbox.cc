#include "sandbox.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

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

TmpCopies::TmpCopies() : before_(list()) {}

TmpCopies::~TmpCopies() {
  std::error_code ignored;
  for (const fs::path& copy : added()) fs::remove(copy, ignored);
}

std::vector<fs::path> TmpCopies::added() const {
  std::vector<fs::path> fresh;
  for (const fs::path& p : list()) {
    if (!before_.count(p)) fresh.push_back(p);
  }
  return fresh;
}

std::set<fs::path> TmpCopies::list() {
  std::set<fs::path> copies;
  std::error_code ignored;
  for (const fs::directory_entry& entry :
       fs::directory_iterator("/tmp", ignored)) {
    if (entry.path().filename().string().starts_with("Quorvel_1_1.vst3")) {
      copies.insert(entry.path());
    }
  }
  return copies;
}
