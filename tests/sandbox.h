#ifndef QUORVEL_TESTS_SANDBOX_H_
#define QUORVEL_TESTS_SANDBOX_H_

#include <filesystem>
#include <set>
#include <vector>

// A scratch folder for one run, removed with everything in it afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The archive copies the installer leaves in /tmp. Remembers the ones there
// when it is made; removes every one that appears after that.
class TmpCopies {
 public:
  TmpCopies();
  TmpCopies(const TmpCopies&) = delete;
  TmpCopies& operator=(const TmpCopies&) = delete;
  ~TmpCopies();

  // The copies that appeared since this object was made.
  std::vector<std::filesystem::path> added() const;

 private:
  static std::set<std::filesystem::path> list();

  std::set<std::filesystem::path> before_;
};

#endif  // QUORVEL_TESTS_SANDBOX_H_
