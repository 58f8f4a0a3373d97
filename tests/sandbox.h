#ifndef QUORVEL_TESTS_SANDBOX_H_
#define QUORVEL_TESTS_SANDBOX_H_

#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pty_session.h"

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

// The archive copies that runs of the utility made in /tmp, and only those,
// removed when it goes. Other files of the same name, whoever made them,
// are never counted or touched. A run made with watch() hands its copy to a
// stand-in tar, which notes the copy's path and then runs the system's tar;
// a copy known some other way is claimed.
class TmpCopies {
 public:
  TmpCopies();
  TmpCopies(const TmpCopies&) = delete;
  TmpCopies& operator=(const TmpCopies&) = delete;
  ~TmpCopies();

  // Puts the stand-in tar first on the run's PATH.
  void watch(PtySession::Options& options) const;

  // Makes the stand-in run the shell text `script`, once it has noted the
  // copy, instead of the system's tar.
  void replaceTar(const std::string& script) const;

  // Takes `copy` as one made by the runs watched.
  void claim(const std::filesystem::path& copy);

  // Claims the copy that appeared in /tmp since this object was made, if
  // exactly one did and it holds `contents`; when none or several did, it
  // claims nothing (a copy it cannot tell from someone else's stays) and
  // returns false.
  bool claimSoleNewCopy(const std::string& contents);

  // The copies made, in the order they were noted or claimed, that are
  // still there.
  std::vector<std::filesystem::path> added() const;

 private:
  // Name and inode of every entry in /tmp that may be a copy.
  static std::set<std::pair<std::filesystem::path, ino_t>> list();

  ScratchDir standIn_;
  std::set<std::pair<std::filesystem::path, ino_t>> before_;
  std::vector<std::filesystem::path> claimed_;
};

#endif  // QUORVEL_TESTS_SANDBOX_H_
