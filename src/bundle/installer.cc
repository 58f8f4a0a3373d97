#include "bundle/installer.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

std::string reason(int error) { return std::strerror(error); }

// Runs `command` through the shell; empty when it succeeded.
std::string runCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  const std::string failure = describeCommandStatus(status, errno);
  if (failure.empty()) return failure;
  return "The command \"" + command + "\" " + failure + ".";
}

// Maps in every page of `bytes` at once before they are written. The archive
// lies in the program's own file, so otherwise the write would stop at a page
// fault every few pages, which costs several times as much. Only a speed-up:
// where the kernel cannot do it, nothing changes.
void mapInAdvance(const unsigned char* bytes, std::uint64_t length) {
#ifdef MADV_POPULATE_READ
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
  const std::uintptr_t start = begin & ~(page - 1);
  madvise(reinterpret_cast<void*>(start), begin + length - start,
          MADV_POPULATE_READ);
#endif
}

// Why HOME cannot name the folder to install into; empty when it can.
std::string homeProblem() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return "HOME is not set";
  if (home[0] == '\0') return "HOME is empty";
  if (home[0] != '/') {
    return "HOME is \"" + std::string(home) + "\", not an absolute path";
  }
  return "";
}

}  // namespace

WrittenFile writeFile(const unsigned char* bytes, std::uint64_t length) {
  std::string path = "/tmp/Quorvel_1_1.vst3.XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    return {"", "Could not create a file in /tmp: " + reason(errno) + "."};
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    unlink(path.c_str());
    return {"", "Could not write " + path + ": " + reason(error) + "."};
  }
  // Unbuffered: the archive goes out in one write, and any error is seen
  // here rather than at some later flush.
  std::setvbuf(file, nullptr, _IONBF, 0);
  mapInAdvance(bytes, length);
  errno = 0;
  const bool written =
      std::fwrite(bytes, 1, length, file) == length && !std::ferror(file);
  const int writeError = errno;
  errno = 0;
  const bool closed = std::fclose(file) == 0;
  const int closeError = errno;
  if (written && closed) return {path, ""};
  unlink(path.c_str());
  const int error = !written && writeError != 0 ? writeError : closeError;
  return {"", "Could not write " + path + ": " +
                  (error != 0 ? reason(error) : "the write was cut short") +
                  "."};
}

std::string describeCommandStatus(int status, int error) {
  if (status == -1) return "could not be run: " + reason(error);
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return "was stopped by signal " + std::to_string(signal) + " (" +
           strsignal(signal) + ")";
  }
  if (!WIFEXITED(status)) return "ended abnormally";
  switch (const int code = WEXITSTATUS(status)) {
    case 0:
      return "";
    case 126:
      return "failed: the command could not be executed (exit status 126)";
    case 127:
      return "failed: the command was not found (exit status 127)";
    default:
      return "failed with exit status " + std::to_string(code);
  }
}

std::string installArchive(const unsigned char* bytes, std::uint64_t length) {
  // The shell leaves `~` alone when HOME is unset and turns an empty HOME
  // into `/`: either would put the bundle somewhere nobody asked for.
  if (std::string problem = homeProblem(); !problem.empty()) {
    return "Cannot tell where your home folder is: " + problem + ".";
  }
  const WrittenFile archive = writeFile(bytes, length);
  if (!archive.error.empty()) return archive.error;
  // A parent that ignores SIGCHLD passes that on (a handler would not
  // survive exec), and then the system reaps the shell itself and system()
  // cannot learn how the command ended. Only that case is undone, back to the
  // default; no handler is installed.
  struct sigaction current {};
  if (sigaction(SIGCHLD, nullptr, &current) == 0 &&
      current.sa_handler == SIG_IGN) {
    std::signal(SIGCHLD, SIG_DFL);
  }
  std::string failure = runCommand(std::string("mkdir -p ") + kBundleFolder);
  if (!failure.empty()) return failure;
  // The files belong to whoever installs, not to the owner recorded in the
  // archive; this matters when the superuser runs the setup. The archive's
  // first member, "./", is the bundle folder itself: dropping that leading
  // component leaves the folder as mkdir made it or as its owner keeps it,
  // rather than failing on a folder that is not ours to retime or chmod.
  return runCommand("tar --no-same-owner --strip-components=1 -xf " +
                    archive.path + " -C " + kBundleFolder);
}
