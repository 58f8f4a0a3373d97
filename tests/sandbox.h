#ifndef QUORVEL_TESTS_SANDBOX_H_
#define QUORVEL_TESTS_SANDBOX_H_

#include <filesystem>
#include <string>
#include <vector>

#include "pty_session.h"

// A scratch folder, removed with everything in it afterwards. It is made in
// /var/tmp, so that runs given a /tmp of their own still see it.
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

// A home folder and a /tmp of the runs' own, removed with all the runs left
// in them when it goes: the runs never meet anyone else's files in /tmp, and
// leave nothing behind there.
class Sandbox {
 public:
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  ~Sandbox() = default;

  // Gives the run made with `options` this home as HOME, and tmp() in place
  // of /tmp.
  void enter(PtySession::Options& options) const;

  const std::filesystem::path& home() const { return home_.path(); }
  // The folder the runs see as /tmp.
  const std::filesystem::path& tmp() const { return tmp_.path(); }

  // The archive copies the runs left in their /tmp, by name.
  std::vector<std::filesystem::path> copies() const;

  // Why a run cannot have a /tmp of its own on this machine; empty when it
  // can.
  static const std::string& whyNoOwnTmp();

 private:
  ScratchDir home_;
  ScratchDir tmp_;
};

#endif  // QUORVEL_TESTS_SANDBOX_H_
