// Installing the bundle, and every way the installation can fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kBundle = ".vst3/Quorvel_1_1.vst3";
const std::string kTitle = "Quorvel 1.1.7 Setup Utility: ";
const std::string kNotInstalled = "The plugin has not been installed.\n";
const std::string kStrace = "/usr/bin/strace";

// Everything the run writes when nothing goes wrong.
std::string installTranscript() { return onTerminal(installDialogue()); }

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every member of the embedded archive is in `bundle` with its contents, its
// mode and the installing user as owner; the bundle folder itself too unless
// it was there before.
void expectBundleMatchesArchive(const fs::path& bundle, uid_t owner = geteuid(),
                                gid_t group = getegid(),
                                bool folderWasThere = false) {
  for (const TarMember& member : tarMembers(embeddedArchive())) {
    SCOPED_TRACE(member.name);
    if (folderWasThere && member.name == "./") continue;
    const fs::path path = bundle / member.name;
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_EQ(S_ISDIR(info.st_mode), member.directory);
    EXPECT_EQ(info.st_mode & 07777, member.mode);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    if (!member.directory) {
      EXPECT_EQ(readFile(path), member.data);
    }
  }
}

// Sets `name` to `*value` in the run's environment, or removes it when
// `value` is null.
void setEnv(PtySession::Options& options, const std::string& name,
            const std::string* value) {
  std::erase_if(options.env, [&](const std::string& entry) {
    return entry.starts_with(name + "=");
  });
  if (value != nullptr) options.env.push_back(name + "=" + *value);
}

// Waits until a process named `name` runs among the descendants of
// `ancestor`; false if none does within 20 seconds.
bool waitForDescendant(pid_t ancestor, const std::string& name) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::map<pid_t, pid_t> parents;
    std::vector<pid_t> named;
    std::error_code ignored;
    for (const fs::directory_entry& entry :
         fs::directory_iterator("/proc", ignored)) {
      const std::string stat = readFile(entry.path() / "stat");
      // "PID (NAME) STATE PPID ...", where NAME may hold anything.
      const size_t open = stat.find(" ("), close = stat.rfind(") ");
      if (open == std::string::npos || close == std::string::npos) continue;
      const pid_t pid = std::atoi(stat.c_str());
      parents[pid] = std::atoi(stat.c_str() + close + 4);
      if (stat.substr(open + 2, close - open - 2) == name) named.push_back(pid);
    }
    for (pid_t pid : named) {
      for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        pid = parents.count(pid) ? parents[pid] : 0;
        if (pid == ancestor) return true;
      }
    }
    usleep(1000);
  }
  return false;
}

// A folder holding nothing but a static busybox as sh, mkdir and tar, an
// empty /tmp, a home folder and a copy of the executable.
class BusyboxRoot {
 public:
  BusyboxRoot() {
    const fs::path root = dir.path();
    fs::create_directories(root / "bin");
    fs::create_directories(root / "home/user");
    fs::create_directory(root / "tmp");
    fs::permissions(root / "tmp", fs::perms::all | fs::perms::sticky_bit);
    for (const char* busybox : {"/bin/busybox", "/usr/bin/busybox"}) {
      if (fs::exists(busybox)) {
        fs::copy_file(busybox, root / "bin/busybox");
        break;
      }
    }
    for (const char* tool : {"sh", "mkdir", "tar"}) {
      fs::create_symlink("busybox", root / "bin" / tool);
    }
    fs::copy_file(setupExecutable(), root / "quorvel-setup");
  }

  bool hasBusybox() const { return fs::exists(dir.path() / "bin/busybox"); }
  const fs::path& path() const { return dir.path(); }

 private:
  ScratchDir dir;
};

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS_OWN_TMP();
    umask(022);
  }

  Sandbox sandbox;
};

TEST_F(InstallTest, FreshInstallUnpacksTheWholeBundle) {
  RunResult result = agreeAndInstall(setupOptions(sandbox));

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_TRUE(sameText(installTranscript(), result.output));
  expectBundleMatchesArchive(sandbox.home() / kBundle);
  EXPECT_EQ(
      std::distance(fs::recursive_directory_iterator(sandbox.home() / kBundle),
                    fs::recursive_directory_iterator()),
      static_cast<long>(tarMembers(embeddedArchive()).size() - 1));

  const std::vector<fs::path> added = sandbox.copies();
  ASSERT_EQ(added.size(), 1u);
  struct stat info;
  ASSERT_EQ(lstat(added[0].c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(readFile(added[0]), embeddedArchive());
}

TEST_F(InstallTest, SecondRunReplacesTheBundlesFilesAndKeepsTheUsers) {
  ASSERT_TRUE(agreeAndInstall(setupOptions(sandbox)).exitedWith(0));
  const fs::path bundle = sandbox.home() / kBundle;
  const fs::path own = bundle / "Contents/Resources/my-preset.xml";
  const fs::path info = bundle / "Contents/Resources/moduleinfo.json";
  writeText(own, "<preset/>");
  writeText(info, "stale");

  RunResult result = agreeAndInstall(setupOptions(sandbox));

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_TRUE(sameText(installTranscript(), result.output));
  EXPECT_EQ(readFile(own), "<preset/>");
  expectBundleMatchesArchive(bundle);
  EXPECT_EQ(sandbox.copies().size(), 2u);
}

TEST_F(InstallTest, InstallsWhenStartedWithChildSignalsIgnored) {
  PtySession::Options options = setupOptions(sandbox);
  options.ignoredSignals = {SIGCHLD};

  RunResult result = agreeAndInstall(options);

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_TRUE(sameText(installTranscript(), result.output));
  expectBundleMatchesArchive(sandbox.home() / kBundle);
}

TEST_F(InstallTest, FolderOfAnotherUserThatAnyoneMayWriteIsInstalledInto) {
  SKIP_UNLESS_ROOT("running as other users");
  // The user who installs, and the one whose bundle folder it is.
  constexpr uid_t kUser = 64301, kOther = 64302;
  constexpr gid_t kGroup = 64301;
  ScratchDir bin;
  fs::permissions(bin.path(), fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec |
                                  fs::perms::others_read |
                                  fs::perms::others_exec);
  fs::copy_file(setupExecutable(), bin.path() / "quorvel-setup");
  const fs::path bundle = sandbox.home() / kBundle;
  fs::create_directories(bundle);
  ASSERT_EQ(chown(sandbox.home().c_str(), kUser, kGroup), 0);
  ASSERT_EQ(chown(bundle.parent_path().c_str(), kUser, kGroup), 0);
  ASSERT_EQ(chown(bundle.c_str(), kOther, kOther), 0);
  fs::permissions(bundle, fs::perms::all);
  PtySession::Options options = setupOptions(sandbox);
  options.argv = {(bin.path() / "quorvel-setup").string()};
  options.uid = kUser;
  options.gid = kGroup;

  RunResult result = agreeAndInstall(options);

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_TRUE(sameText(installTranscript(), result.output));
  expectBundleMatchesArchive(bundle, kUser, kGroup, true);
  // The folder stays as its owner left it.
  struct stat info;
  ASSERT_EQ(lstat(bundle.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kOther);
  EXPECT_EQ(info.st_mode & 07777, 0777u);
}

// The harness itself: no run of the utility starts without a /tmp of its
// own, so none can leave a copy in the machine's /tmp.
TEST_F(InstallTest, HarnessRefusesARunWithoutATmpOfItsOwn) {
  const fs::path file = sandbox.home() / "a-file";
  writeText(file, "not a folder");
  struct Case {
    const char* name;
    std::string ownTmp;
  };
  const Case cases[] = {
      {"none given", ""},
      {"the machine's /tmp", "/tmp"},
      {"the machine's /tmp, with a slash", "/tmp/"},
      {"a file", file.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession::Options options = setupOptions(sandbox);
    options.ownTmp = c.ownTmp;
    EXPECT_THROW({ PtySession session(options); }, std::runtime_error);
  }
}

// Files and links already in /tmp with the copies' kind of name, someone
// else's, stay as they are. (That the copy is created exclusively, and so
// never opens one of these, is read from the system call below.)
TEST_F(InstallTest, LeavesFilesAndLinksAlreadyInTmpAlone) {
  const fs::path decoyFile = sandbox.tmp() / "Quorvel_1_1.vst3.decoyF";
  const fs::path decoyLink = sandbox.tmp() / "Quorvel_1_1.vst3.decoyL";
  const fs::path target = sandbox.home() / "target";
  writeText(decoyFile, "someone else's");
  writeText(target, "link target");
  fs::create_symlink(target, decoyLink);

  RunResult result = agreeAndInstall(setupOptions(sandbox));

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_EQ(readFile(decoyFile), "someone else's");
  EXPECT_EQ(fs::read_symlink(decoyLink), target);
  EXPECT_EQ(readFile(target), "link target");
  std::vector<fs::path> added = sandbox.copies();
  std::erase(added, decoyFile);
  std::erase(added, decoyLink);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(readFile(added[0]), embeddedArchive());
}

// The copy is made the one safe way in a folder anyone may write to:
// O_CREAT with O_EXCL, which fails rather than open a file or follow a link
// already there under that name, and mode 0600. The utility's own system
// calls tell, as strace shows them.
TEST_F(InstallTest, CopyIsCreatedExclusivelyForTheUserAlone) {
  ASSERT_TRUE(fs::exists(kStrace)) << "install strace";
  ScratchDir trace;
  const fs::path calls = trace.path() / "calls";
  PtySession::Options options = setupOptions(sandbox);
  options.argv = {kStrace,
                  "-f",
                  "-qq",
                  "-o",
                  calls,
                  "-e",
                  "trace=open,openat,openat2,creat",
                  "--",
                  setupExecutable()};

  RunResult result = agreeAndInstall(options);

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  const std::vector<fs::path> added = sandbox.copies();
  ASSERT_EQ(added.size(), 1u);
  // The first call that names the copy is the one that made it; tar's
  // reading comes later.
  const std::string name = "\"/tmp/" + added[0].filename().string() + "\"";
  std::ifstream log(calls);
  std::string call;
  while (std::getline(log, call) && call.find(name) == std::string::npos) {
  }
  ASSERT_NE(call.find(name), std::string::npos) << readFile(calls);
  // As strace writes it: PID openat(AT_FDCWD, "PATH", FLAGS, MODE) = FD
  std::smatch parts;
  ASSERT_TRUE(std::regex_search(
      call, parts,
      std::regex(R"((\w+)\((?:AT_FDCWD, )?"[^"]*", ([A-Z_|]+), (0\d+)\) = )")))
      << call;
  const std::string function = parts[1], flags = parts[2], mode = parts[3];
  auto hasFlag = [&flags](const std::string& flag) {
    std::istringstream all(flags);
    for (std::string one; std::getline(all, one, '|');) {
      if (one == flag) return true;
    }
    return false;
  };
  struct Case {
    const char* what;
    bool holds;
  };
  const Case cases[] = {
      {"opened by open or openat (creat cannot be exclusive)",
       function == "open" || function == "openat"},
      {"created if missing (O_CREAT)", hasFlag("O_CREAT")},
      {"never an existing file or link (O_EXCL)", hasFlag("O_EXCL")},
      {"readable and writable by its owner alone (0600)", mode == "0600"},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.holds) << c.what << ": " << call;
}

TEST_F(InstallTest, CopyIsMadeInTmpWhateverTmpdirSays) {
  ScratchDir elsewhere;
  PtySession::Options options = setupOptions(sandbox);
  const std::string tmpdir = elsewhere.path().string();
  setEnv(options, "TMPDIR", &tmpdir);

  RunResult result = agreeAndInstall(options);

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_TRUE(sameText(installTranscript(), result.output));
  EXPECT_EQ(sandbox.copies().size(), 1u);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(InstallTest, HomeWithSpacesAndShellSyntaxIsJustAFolder) {
  ScratchDir work;
  const fs::path odd = sandbox.home() /
                       "it's a \"home\" $(touch made-by-dollar) "
                       "`touch made-by-backquote`;touch made-by-semicolon";
  PtySession::Options options = setupOptions(sandbox);
  const std::string home = odd.string();
  setEnv(options, "HOME", &home);
  options.workingDir = work.path();

  RunResult result = agreeAndInstall(options);

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_TRUE(sameText(installTranscript(), result.output));
  expectBundleMatchesArchive(odd / kBundle);
  for (const fs::path& folder : {work.path(), sandbox.home(), odd}) {
    for (const char* name :
         {"made-by-dollar", "made-by-backquote", "made-by-semicolon"}) {
      EXPECT_FALSE(fs::exists(folder / name)) << folder / name;
    }
  }
}

TEST_F(InstallTest, InterruptDuringUnpackingIsReportedAsAFailure) {
  // A tar that takes its time, so the interrupt lands while it runs.
  ScratchDir bin;
  fs::create_symlink("/bin/mkdir", bin.path() / "mkdir");
  fs::create_symlink("/bin/sleep", bin.path() / "sleep");
  writeText(bin.path() / "tar", "#!/bin/sh\necho unpacking\nexec sleep 30\n");
  fs::permissions(bin.path() / "tar", fs::perms::owner_all);
  PtySession::Options options = setupOptions(sandbox);
  const std::string path = bin.path().string();
  setEnv(options, "PATH", &path);

  PtySession session(options);
  ASSERT_TRUE(session.waitFor(kAgreementPrompt));
  session.type("y\n");
  ASSERT_TRUE(session.waitFor("Press the ENTER key to proceed.\r\n"));
  session.type("\n");
  ASSERT_TRUE(session.waitFor("Done.\r\nunpacking\r\n"));
  // Only the sleep itself surely takes the interrupt at once.
  ASSERT_TRUE(waitForDescendant(session.pid(), "sleep"));
  session.sendInterrupt();
  RunResult result = session.finish();

  EXPECT_TRUE(result.exitedWith(1)) << result.status;
  EXPECT_NE(result.output.find(onTerminal(
                "was stopped by signal 2 (Interrupt).\n" + kNotInstalled)),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("Thanks!"), std::string::npos);
}

TEST_F(InstallTest, InstallsOnASystemWithNothingButBusybox) {
  SKIP_UNLESS_ROOT("chroot");
  BusyboxRoot root;
  ASSERT_TRUE(root.hasBusybox()) << "install busybox-static";
  PtySession::Options options;
  options.argv = {"/usr/sbin/chroot", root.path(), "/quorvel-setup"};
  options.env = {"PATH=/bin", "TERM=xterm"};
  // The run starts with the sandbox's /tmp, as every run does; inside the
  // chroot it sees the root's own.
  sandbox.enter(options);
  const std::string home = "/home/user";
  setEnv(options, "HOME", &home);

  RunResult result = agreeAndInstall(options);

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_TRUE(sameText(installTranscript(), result.output));
  expectBundleMatchesArchive(root.path() / "home/user" / kBundle);
  ASSERT_EQ(std::distance(fs::directory_iterator(root.path() / "tmp"),
                          fs::directory_iterator()),
            1);
  EXPECT_EQ(readFile(fs::directory_iterator(root.path() / "tmp")->path()),
            embeddedArchive());
}

// A way the installation can fail, what the user is told, and what must
// still hold afterwards.
struct Fault {
  const char* name;
  std::function<void(const fs::path& home, const fs::path& scratch,
                     PtySession::Options&)>
      arrange;
  std::string message;  // the start of the line after the program's name
  std::function<void(const fs::path& home, const fs::path& scratch,
                     const RunResult&)>
      check;
  bool leavesCopy = false;  // the copy in /tmp is made and left there
};

// Runs the utility in a mount namespace of its own, with `mount` run first
// on /tmp. The executable is opened before /tmp changes, in case it lives
// there; what is left in the new /tmp is printed after the run.
void withOwnTmp(PtySession::Options& options, const std::string& mount) {
  const std::string program = options.argv[0];
  options.argv = {"/usr/bin/unshare",
                  "--mount",
                  "--propagation",
                  "private",
                  "/bin/sh",
                  "-c",
                  "exec 3<\"$0\" && " + mount +
                      " && /proc/self/fd/3; status=$?; "
                      "echo \"left in /tmp: [$(ls -A /tmp)]\"; exit $status",
                  program};
}

const Fault kFaults[] = {
    {"tar missing from PATH",
     [](const fs::path&, const fs::path& scratch, PtySession::Options& o) {
       fs::create_directory(scratch / "bin");
       fs::create_symlink("/bin/mkdir", scratch / "bin/mkdir");
       const std::string path = (scratch / "bin").string();
       setEnv(o, "PATH", &path);
     },
     "The command \"tar --no-same-owner --strip-components=1 -xf "
     "/tmp/Quorvel_1_1.vst3.",
     [](const fs::path& home, const fs::path&, const RunResult& r) {
       EXPECT_NE(r.output.find(" -C ~/.vst3/Quorvel_1_1.vst3\" failed: the "
                               "command was not found (exit status 127).\r\n"),
                 std::string::npos);
       EXPECT_TRUE(fs::is_empty(home / kBundle));
     },
     true},
    {"bundle folder is a file",
     [](const fs::path& home, const fs::path&, PtySession::Options&) {
       fs::create_directory(home / ".vst3");
       writeText(home / kBundle, "my notes");
     },
     "The command \"mkdir -p ~/.vst3/Quorvel_1_1.vst3\" failed with exit "
     "status 1.",
     [](const fs::path& home, const fs::path&, const RunResult&) {
       EXPECT_EQ(readFile(home / kBundle), "my notes");
     },
     true},
    {"HOME unset",
     [](const fs::path&, const fs::path&, PtySession::Options& o) {
       setEnv(o, "HOME", nullptr);
     },
     "Cannot tell where your home folder is: HOME is not set.",
     [](const fs::path&, const fs::path& scratch, const RunResult&) {
       EXPECT_TRUE(fs::is_empty(scratch));
     }},
    {"HOME empty",
     [](const fs::path&, const fs::path&, PtySession::Options& o) {
       const std::string empty;
       setEnv(o, "HOME", &empty);
     },
     "Cannot tell where your home folder is: HOME is empty.",
     [](const fs::path&, const fs::path& scratch, const RunResult&) {
       EXPECT_TRUE(fs::is_empty(scratch));
     }},
    {"HOME relative",
     [](const fs::path&, const fs::path&, PtySession::Options& o) {
       const std::string relative = "home/user";
       setEnv(o, "HOME", &relative);
     },
     "Cannot tell where your home folder is: HOME is \"home/user\", not an "
     "absolute path.",
     [](const fs::path&, const fs::path& scratch, const RunResult&) {
       EXPECT_TRUE(fs::is_empty(scratch));
     }},
};

// Faults made with a /tmp of the run's own, in a mount namespace.
const Fault kTmpFaults[] = {
    {"/tmp read-only",
     [](const fs::path&, const fs::path&, PtySession::Options& o) {
       withOwnTmp(o, "mount -t tmpfs -o ro,size=4m tmpfs /tmp");
     },
     "Could not create a file in /tmp: Read-only file system.",
     [](const fs::path&, const fs::path&, const RunResult& r) {
       EXPECT_NE(r.output.find("left in /tmp: []"), std::string::npos);
     }},
    {"/tmp full",
     [](const fs::path&, const fs::path&, PtySession::Options& o) {
       withOwnTmp(o, "mount -t tmpfs -o size=1m tmpfs /tmp");
     },
     "Could not write /tmp/Quorvel_1_1.vst3.",
     [](const fs::path&, const fs::path&, const RunResult& r) {
       EXPECT_NE(r.output.find(": No space left on device.\r\n"),
                 std::string::npos);
       EXPECT_NE(r.output.find("left in /tmp: []"), std::string::npos);
     }},
};

// Why a mount namespace with private mounts cannot be made here, or empty
// when it can. In a chroot whose root is not a mount point, for one, unshare
// cannot make the mounts private.
std::string whyNoPrivateMounts() {
  std::FILE* probe =
      popen("/usr/bin/unshare --mount --propagation private true 2>&1", "r");
  if (probe == nullptr) return "cannot run unshare";
  std::string said;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, probe) != nullptr) said += buffer;
  const int status = pclose(probe);
  if (status == 0) return "";
  while (!said.empty() && said.back() == '\n') said.pop_back();
  return said.empty() ? "unshare failed" : said;
}

void expectReportedAsFailure(const Fault& fault) {
  SCOPED_TRACE(fault.name);
  Sandbox faultSandbox;
  ScratchDir scratch;
  PtySession::Options options = setupOptions(faultSandbox);
  options.workingDir = scratch.path();
  fault.arrange(faultSandbox.home(), scratch.path(), options);

  RunResult result = agreeAndInstall(options);

  EXPECT_TRUE(result.exitedWith(1)) << result.status;
  const size_t done = result.output.find("Done.\r\n");
  const size_t said = result.output.find(kTitle + fault.message);
  EXPECT_NE(done, std::string::npos);
  EXPECT_NE(said, std::string::npos) << result.output;
  EXPECT_LT(done, said);
  EXPECT_NE(result.output.find(onTerminal(kNotInstalled), said),
            std::string::npos);
  EXPECT_EQ(result.output.find("Thanks!"), std::string::npos);
  EXPECT_EQ(result.output.find("has been installed"), std::string::npos);
  fault.check(faultSandbox.home(), scratch.path(), result);
  const std::vector<fs::path> copies = faultSandbox.copies();
  ASSERT_EQ(copies.size(), fault.leavesCopy ? 1u : 0u);
  if (fault.leavesCopy) {
    EXPECT_EQ(readFile(copies[0]), embeddedArchive());
  }
}

TEST_F(InstallTest, FailuresAreReportedAndNeverCalledSuccess) {
  for (const Fault& fault : kFaults) expectReportedAsFailure(fault);
}

TEST_F(InstallTest, TmpFailuresAreReportedAndNeverCalledSuccess) {
  SKIP_UNLESS_ROOT("a mount namespace");
  if (const std::string why = whyNoPrivateMounts(); !why.empty()) {
    GTEST_SKIP() << "cannot give the run a /tmp of its own: " << why;
  }
  for (const Fault& fault : kTmpFaults) expectReportedAsFailure(fault);
}

}  // namespace
