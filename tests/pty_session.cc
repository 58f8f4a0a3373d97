/*
 * Starts a program on a pseudo-terminal with a /tmp of its own, then drives it with typed keys and
 * gathers what it prints. The constructor forks: the child mounts its /tmp, applies redirections,
 * limits and ids and calls execve, while the parent reads a pipe that tells whether the mount
 * failed. From then on readSome appends output to output_, which waitFor, quietFor and finish
 * share, and searchFrom_ marks how far waitFor has matched. finish reaps the child and sets child_
 * to -1, which leaves the destructor nothing to kill.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A terminal set up as a login shell leaves it: lines edited by the
// terminal, echo on, ^C interrupts, ^D ends input, newline shown as CR LF.
termios defaultTerminal() {
  termios t{};
  t.c_iflag = ICRNL | IXON | IUTF8;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  t.c_cc[VINTR] = 0x03;
  t.c_cc[VQUIT] = 0x1c;
  t.c_cc[VERASE] = 0x7f;
  t.c_cc[VKILL] = 0x15;
  t.c_cc[VEOF] = 0x04;
  // Counts only after a program turns ICANON off: its reads then wait for at least one byte.
  t.c_cc[VMIN] = 1;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return t;
}

// The pointers lead into the strings' own buffers, so `strings` must outlive them unchanged. The
// closing nullptr is the end mark execve looks for: two strings give three pointers.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The "wchar" count of /proc/PID/io: bytes the process wrote, by any means.
long long bytesWrittenBy(pid_t pid) {
  std::FILE* io =
      std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (io == nullptr) return -1;
  long long written = -1;
  char line[128];
  while (std::fgets(line, sizeof line, io) != nullptr) {
    if (std::sscanf(line, "wchar: %lld", &written) == 1) break;
  }
  std::fclose(io);
  return written;
}

// Writes `text` to the file at `path`, which exists; 0 or the errno.
int writeTo(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // One write for the whole text, because the kernel accepts a uid_map or gid_map only in a single
  // write.
  const ssize_t n = write(fd, text.data(), text.size());
  const int error = n == static_cast<ssize_t>(text.size()) ? 0 : errno;
  close(fd);
  return error;
}

// In a child about to start a program: writes why it cannot to `fd` (the
// error's text after `what`, when `error` is not 0) and ends the child.
[[noreturn]] void refuseInChild(int fd, const char* what, int error) {
  std::string why = what;
  if (error != 0) why += std::string(": ") + std::strerror(error);
  ssize_t ignored = write(fd, why.data(), why.size());
  (void)ignored;
  // _exit rather than exit: the child must not run the test process's exit handlers or flush its
  // copied stdio buffers.
  _exit(126);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int mountAsTmp(const std::string& folder,
               const std::vector<std::string>& paths) {
  // Read before unshare: in a new user namespace without a map both would come back as the
  // overflow id.
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return errno;
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return errno;
    const std::string user = std::to_string(uid), group = std::to_string(gid);
    // Without root in the parent namespace, the kernel refuses the gid_map until setgroups is
    // denied, so this comes first.
    if (int error = writeTo("/proc/self/setgroups", "deny")) return error;
    // For user 1000 the line is "1000 1000 1": id 1000 inside is id 1000 outside, for a range of
    // one.
    if (int error = writeTo("/proc/self/uid_map", user + " " + user + " 1")) {
      return error;
    }
    if (int error = writeTo("/proc/self/gid_map", group + " " + group + " 1")) {
      return error;
    }
  }
  // Nothing mounted from here on reaches the rest of the machine.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return errno;
  }
  for (const std::string& path : paths) {
    if (!path.starts_with("/tmp/")) continue;
    // "/tmp/build/bin/tool" gives "/tmp/build", the slash being searched for after "/tmp/". A path
    // with no further slash gives itself, and the check below passes over it unless it is a
    // folder.
    const std::string top = path.substr(0, path.find('/', 5));
    struct stat info;
    if (stat(top.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    const std::string inside = folder + top.substr(4);
    // An existing mount point is fine: two paths may share a top folder. These binds must precede
    // the mount on /tmp, which hides the machine's folders under those names.
    if (mkdir(inside.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (mount(top.c_str(), inside.c_str(), nullptr, MS_BIND | MS_REC,
              nullptr) != 0) {
      return errno;
    }
  }
  // MS_REC brings along the folders just bound inside `folder`; a plain bind would show only their
  // empty mount points.
  if (mount(folder.c_str(), "/tmp", nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return errno;
  }
  return 0;
}

// A status still at its initial -1 counts neither as an exit nor as a death by signal, so both
// questions answer false for it.
bool RunResult::exitedWith(int code) const {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool RunResult::killedBy(int signal) const {
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

PtySession::PtySession(const Options& options) {
  // A run never shares the machine's /tmp: what it leaves there would be
  // left for everyone, and what others keep there could meet it.
  const std::string refused =
      "refused to run " +
      (options.argv.empty() ? std::string("nothing") : options.argv[0]) + ": ";
  if (options.ownTmp.empty()) {
    throw std::runtime_error(refused +
                             "it has no /tmp of its own (see Sandbox::enter)");
  }
  struct stat own, machineTmp;
  if (stat(options.ownTmp.c_str(), &own) != 0 || !S_ISDIR(own.st_mode)) {
    throw std::runtime_error(refused + options.ownTmp +
                             ", its /tmp, is not a folder");
  }
  if (stat("/tmp", &machineTmp) == 0 && sameFile(own, machineTmp)) {
    throw std::runtime_error(refused + options.ownTmp +
                             ", its /tmp, is the machine's /tmp");
  }
  // The child says here why it could not start the program; the pipe closes
  // with nothing in it once the program starts.
  int report[2];
  // Close-on-exec is what ends the parent's read below: a successful execve closes the child's
  // write end.
  if (pipe2(report, O_CLOEXEC) != 0) {
    throw std::runtime_error(refused + "pipe: " + std::strerror(errno));
  }

  std::vector<std::string> argv = options.argv;
  std::vector<std::string> env = options.env;
  std::vector<char*> argvPointers = pointersTo(argv);
  std::vector<char*> envPointers = pointersTo(env);
  termios terminal = defaultTerminal();
  winsize size{24, 80, 0, 0};

  child_ = forkpty(&master_, nullptr, &terminal, &size);
  if (child_ < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    std::fprintf(stderr, "forkpty: %s\n", std::strerror(error));
    return;
  }
  if (child_ == 0) {
    close(report[0]);
    // Done before the redirections and chdir, so that their paths are looked up in the new /tmp.
    // All of argv is passed, so arguments under /tmp keep their folders too.
    if (int error = mountAsTmp(options.ownTmp, argv)) {
      refuseInChild(report[1], "its own /tmp could not be mounted", error);
    }
    struct stat tmp;
    if (stat("/tmp", &tmp) != 0 || !sameFile(tmp, own)) {
      refuseInChild(report[1], "/tmp is still not its own after the mount", 0);
    }
    for (int stream : options.redirected) {
      // The file must already exist, as there is no O_CREAT. O_APPEND keeps streams 1 and 2,
      // opened separately, from overwriting each other.
      int fd = open(options.redirectPath.c_str(),
                    stream == 0 ? O_RDONLY : O_WRONLY | O_APPEND);
      // Failures from here on write nothing to the pipe: the constructor returns normally and the
      // run ends with status 126, or 127 when execve fails.
      if (fd < 0 || dup2(fd, stream) < 0) _exit(126);
      close(fd);
    }
    if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0) {
      _exit(126);
    }
    // An ignored signal stays ignored across execve, whereas a handler would be reset.
    for (int number : options.ignoredSignals) std::signal(number, SIG_IGN);
    if (options.stackLimit != 0) {
      const rlimit limit{options.stackLimit, options.stackLimit};
      if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(126);
    }
    // Groups go before the user: once setuid has given up root, the process may no longer change
    // them.
    if (options.gid != static_cast<gid_t>(-1) &&
        (setgroups(0, nullptr) != 0 || setgid(options.gid) != 0)) {
      _exit(126);
    }
    if (options.uid != static_cast<uid_t>(-1) && setuid(options.uid) != 0) {
      _exit(126);
    }
    execve(argvPointers[0], argvPointers.data(), envPointers.data());
    _exit(127);
  }
  // While the parent held this end open, the read below would never reach end of file.
  close(report[1]);
  std::string why;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) {
      why.append(buffer, static_cast<size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  close(report[0]);
  if (!why.empty()) {
    // The destructor does not run for a constructor that throws, so the child is reaped and the
    // terminal closed here.
    waitpid(child_, nullptr, 0);
    child_ = -1;
    close(master_);
    master_ = -1;
    throw std::runtime_error(refused + why);
  }
}

PtySession::~PtySession() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtySession::readSome(std::chrono::milliseconds timeout) {
  pollfd pfd{master_, POLLIN, 0};
  int ready = poll(&pfd, 1, static_cast<int>(timeout.count()));
  // A timeout also returns true, so true means "may go on reading", not that bytes came; callers
  // keep their own deadline.
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n > 0) {
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  return n < 0 && errno == EINTR;  // EIO: every writer has gone
}

bool PtySession::waitFor(const std::string& text,
                         std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // Searches before reading, so text already gathered counts, and restarts from searchFrom_ each
    // time, so text split over two reads is still found.
    size_t at = output_.find(text, searchFrom_);
    if (at != std::string::npos) {
      searchFrom_ = at + text.size();
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    if (left.count() <= 0 || !readSome(left)) return false;
  }
}

bool PtySession::quietFor(std::chrono::milliseconds time) {
  const size_t before = output_.size();
  const Clock::time_point deadline = Clock::now() + time;
  for (auto left = time; left.count() > 0 && readSome(left);) {
    left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 Clock::now());
  }
  // Whatever arrived stays in output_, where a later waitFor can find it.
  return output_.size() == before;
}

void PtySession::type(const std::string& keys) {
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "typing: %s\n", std::strerror(errno));
      return;
    }
    done += static_cast<size_t>(n);
  }
}

RunResult PtySession::finish(std::chrono::milliseconds timeout) {
  RunResult result;
  const Clock::time_point deadline = Clock::now() + timeout;
  auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 Clock::now());
  };
  // Output is drained before the exit is awaited, since a program blocked on a full terminal could
  // not end.
  while (left().count() > 0 && readSome(left())) {
  }
  if (child_ > 0) {
    // A pidfd becomes readable the moment the program exits.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child_, 0));
    pollfd exited{pidfd, POLLIN, 0};
    // The floor of 0 matters: poll takes a negative timeout as waiting forever.
    if (pidfd < 0 ||
        poll(&exited, 1, static_cast<int>(std::max<long>(0, left().count()))) !=
            1) {
      std::fprintf(stderr,
                   "the program did not end in time; output so far:\n%s\n",
                   output_.c_str());
      kill(child_, SIGKILL);
    }
    if (pidfd >= 0) close(pidfd);
    // Read what it wrote while it is still there to read.
    siginfo_t ended{};
    // WNOWAIT leaves the ended program unreaped, which keeps its /proc entry until wait4 collects
    // it.
    waitid(P_PID, static_cast<id_t>(child_), &ended, WEXITED | WNOWAIT);
    result.bytesWritten = bytesWrittenBy(child_);
    wait4(child_, &result.status, 0, &result.usage);
    child_ = -1;
  }
  result.output = output_;
  return result;
}

std::string onTerminal(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}
