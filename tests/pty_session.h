#ifndef QUORVEL_TESTS_PTY_SESSION_H_
#define QUORVEL_TESTS_PTY_SESSION_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// How a finished run ended: the bytes that reached the terminal, the status
// as waitpid() reports it and the resources the program and the commands it
// waited for used.
struct RunResult {
  std::string output;
  int status = -1;
  rusage usage{};
  // Bytes the program itself (not the commands it ran) wrote anywhere.
  long long bytesWritten = -1;

  bool exitedWith(int code) const;
  bool killedBy(int signal) const;
};

// Runs a program on a new pseudo-terminal, the way a person at a terminal
// would: it types, sends end of input and interrupts, and reads back every
// byte written.
class PtySession {
 public:
  struct Options {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::vector<std::string> env;   // the whole environment, "NAME=value"
    // Standard streams (0, 1 or 2) to connect to `redirectPath` instead of
    // the terminal.
    std::vector<int> redirected;
    std::string redirectPath = "/dev/null";
    std::string workingDir;  // empty: the test's own
    // Signals the program starts with ignored, as a parent that ignores them
    // passes on.
    std::vector<int> ignoredSignals;
    rlim_t stackLimit = 0;  // bytes; 0: the test's own
    // The user and group the program runs as; -1: the test's own.
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    // The folder the program sees in place of /tmp (see mountAsTmp), as
    // Sandbox::enter sets it. Every run needs one: the machine's /tmp is
    // never shared with a run.
    std::string ownTmp;
  };

  // Starts the program. Throws std::runtime_error, and so fails the test
  // that asked, without starting it when `options` gives no /tmp of its own,
  // or when, in the program's mount namespace, /tmp turns out not to be
  // that folder.
  explicit PtySession(const Options& options);
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  // Kills the program if it is still running.
  ~PtySession();

  // Reads until `text` appears after the last text waited for. False when the
  // program ends or the time runs out first.
  bool waitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Reads for `time`; true when nothing arrived meanwhile.
  bool quietFor(std::chrono::milliseconds time);

  void type(const std::string& keys);
  void sendEndOfInput() { type("\x04"); }
  void sendInterrupt() { type("\x03"); }

  // Reads to the end of the output and reaps the program. A program that has
  // not ended by the deadline is killed (and so fails any test of its
  // status).
  RunResult finish(
      std::chrono::milliseconds timeout = std::chrono::seconds(60));

  const std::string& output() const { return output_; }
  pid_t pid() const { return child_; }

 private:
  // Reads what is available within `timeout`; false once the terminal
  // reports that every writer has gone.
  bool readSome(std::chrono::milliseconds timeout);

  int master_ = -1;
  pid_t child_ = -1;
  std::string output_;
  size_t searchFrom_ = 0;
};

// Moves the calling process into a mount namespace of its own in which
// `folder` is mounted on /tmp; when not run as root, into a user namespace as
// well that maps only the caller's own user and group, which makes the mount
// allowed. Folders of the machine's /tmp that `paths` lead into, such as a
// build folder that holds the program, stay in sight at the same place. 0, or
// the errno of the step that failed.
int mountAsTmp(const std::string& folder,
               const std::vector<std::string>& paths);

// `text` as a terminal shows it: each newline preceded by a carriage return.
std::string onTerminal(const std::string& text);

#endif  // QUORVEL_TESTS_PTY_SESSION_H_
