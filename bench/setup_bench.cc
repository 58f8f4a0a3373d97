// Measures what the setup utility costs beyond its deliberate pauses and the
// unpacking itself, driving it on a pseudo-terminal as a person would.
//
//   setup_bench [REPETITIONS]    (default 21, at least 5; medians are reported)
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bundle/bundle_archive.h"
#include "console/sleep_fully.h"
#include "pty_session.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPauseMs = 20.0;
const std::string kPrompt =
    "Do you agree to the terms of the above software license? [Y/N] ";
const std::string kBundleFolder = "~/.vst3/Quorvel_1_1.vst3";

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start)
      .count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// How long a pause of 20 ms lasts on this machine: the same call the
// utility makes, timed here. A sleep wakes a little late (about 0.2 ms on a
// quiet 2-core virtual machine), and that is the system's, not the utility's.
double measuredPauseMs() {
  const Clock::time_point start = Clock::now();
  sleepFully(0, static_cast<long>(kPauseMs * 1e6));
  return millisecondsSince(start);
}

double pausesIn(const std::string& output) {
  return kPauseMs *
         static_cast<double>(std::count(output.begin(), output.end(), '\n'));
}

// Each run has a home folder and a /tmp of its own, removed afterwards with
// the archive copy the run left there.
PtySession::Options optionsFor(const Sandbox& sandbox) {
  PtySession::Options options;
  options.argv = {QUORVEL_SETUP_PATH};
  options.env = {"PATH=/usr/bin:/bin", "TERM=xterm"};
  sandbox.enter(options);
  return options;
}

void expect(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "setup_bench: %s\n", what);
  std::exit(2);
}

struct InstallRun {
  double installMs;  // ENTER to the farewell's first line break, less pauses
  double peakMiB;
};

InstallRun installRun() {
  Sandbox sandbox;
  PtySession session(optionsFor(sandbox));
  expect(session.waitFor(kPrompt), "no agreement prompt");
  session.type("y\n");
  expect(session.waitFor("Press the ENTER key to proceed.\r\n"),
         "no confirmation");
  // Each run starts with nothing left to write back from the one before.
  sync();
  // What a 20 ms pause really lasts here, just before the span that holds two.
  const double pauseMs = measuredPauseMs();
  const Clock::time_point enter = Clock::now();
  session.type("\n");
  expect(session.waitFor("Done.\r\n"), "no \"Done.\"");
  expect(session.waitFor("\r\n"), "no farewell");
  const double elapsed = millisecondsSince(enter);
  RunResult result = session.finish();
  expect(result.exitedWith(0), "installation failed");
  // Two pauses fall in that span: before the line break after "Done." and
  // before the farewell's first.
  return {elapsed - 2 * pauseMs,
          static_cast<double>(result.usage.ru_maxrss) / 1024.0};
}

// The same work done directly: the archive to a new file in a folder like
// the one the utility's runs see as /tmp, then mkdir and tar through the
// shell.
double installByHand() {
  Sandbox sandbox;
  setenv("HOME", sandbox.home().c_str(), 1);
  sync();
  const Clock::time_point start = Clock::now();
  std::string path = sandbox.tmp() / "Quorvel_1_1.vst3.XXXXXX";
  const int fd = mkstemp(path.data());
  expect(fd >= 0, "mkstemp");
  for (std::uint64_t done = 0; done < bundleArchiveSize;) {
    const ssize_t n = write(fd, bundleArchive + done, bundleArchiveSize - done);
    expect(n > 0, "write");
    done += static_cast<std::uint64_t>(n);
  }
  expect(close(fd) == 0, "close");
  expect(std::system(("mkdir -p " + kBundleFolder).c_str()) == 0, "mkdir");
  expect(std::system(("tar --no-same-owner --strip-components=1 -xf " + path +
                      " -C " + kBundleFolder)
                         .c_str()) == 0,
         "tar");
  return millisecondsSince(start);
}

struct TimedRun {
  double ms;
  double pausesMs;
};

struct DialogueRun {
  TimedRun timed;
  std::string text;  // what the program wrote, as it wrote it
};

// Start to the agreement prompt.
DialogueRun dialogueRun() {
  Sandbox sandbox;
  const Clock::time_point start = Clock::now();
  PtySession session(optionsFor(sandbox));
  expect(session.waitFor(kPrompt), "no agreement prompt");
  const double elapsed = millisecondsSince(start);
  const std::string shown = session.output();
  session.type("n\n");
  expect(session.finish().exitedWith(0), "decline failed");
  // The terminal puts a carriage return before each newline.
  std::string text;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown.compare(i, 2, "\r\n") != 0) text += shown[i];
  }
  return {{elapsed, pausesIn(text)}, text};
}

// The same text written the way the utility writes it, by a program that
// does nothing else: start to the same prompt.
double pacedWritesRun(const std::string& text) {
  Sandbox sandbox;
  PtySession::Options options = optionsFor(sandbox);
  options.argv = {PACED_WRITES_PATH, text};
  const Clock::time_point start = Clock::now();
  PtySession session(options);
  expect(session.waitFor(kPrompt), "no prompt from the paced writes");
  const double elapsed = millisecondsSince(start);
  expect(session.finish().exitedWith(0), "paced writes failed");
  return elapsed;
}

// `program` with standard input from /dev/null, start to exit: for the setup
// utility, the refusal.
TimedRun startupRun(const char* program = QUORVEL_SETUP_PATH) {
  Sandbox sandbox;
  PtySession::Options options = optionsFor(sandbox);
  options.argv = {program};
  options.redirected = {0};
  const Clock::time_point start = Clock::now();
  PtySession session(options);
  RunResult result = session.finish();
  const double elapsed = millisecondsSince(start);
  expect(result.exitedWith(0), "refusal failed");
  return {elapsed, pausesIn(result.output)};
}

// The ratios of paired runs, so that drift in the machine's speed over the
// whole benchmark cancels out.
std::vector<double> pairedRatios(const std::vector<double>& measured,
                                 const std::vector<double>& baseline) {
  std::vector<double> ratios;
  for (size_t i = 0; i < measured.size(); ++i) {
    ratios.push_back(measured[i] / baseline[i]);
  }
  return ratios;
}

struct Row {
  const char* figure;
  std::vector<double> measured;
  std::vector<double> baseline;  // empty: an absolute figure
  double target;  // the largest ratio or value; 0: shown for information
};

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(5, std::atoi(argv[1])) : 21;
  if (const std::string& why = Sandbox::whyNoOwnTmp(); !why.empty()) {
    std::fprintf(stderr,
                 "setup_bench: cannot give the runs a /tmp of their own "
                 "(%s); run it as root\n",
                 why.c_str());
    return 2;
  }

  // One round first to warm caches, not counted.
  installRun();
  installByHand();
  const std::string dialogueText = dialogueRun().text;
  pacedWritesRun(dialogueText);
  startupRun();
  startupRun(PAUSE_ONLY_PATH);

  std::vector<double> install, byHand, peak, dialogue, dialoguePauses,
      pacedWrites, startup, startupPauses, pauseOnly;
  // A single install pair swings by a third either way with the disk's and
  // the scheduler's moods, so the install step gets three times the pairs.
  for (int i = 0; i < 3 * repetitions; ++i) {
    const InstallRun run = installRun();
    install.push_back(run.installMs);
    peak.push_back(run.peakMiB);
    byHand.push_back(installByHand());
  }
  for (int i = 0; i < repetitions; ++i) {
    const DialogueRun d = dialogueRun();
    expect(d.text == dialogueText, "the dialogue's text changed between runs");
    dialogue.push_back(d.timed.ms);
    dialoguePauses.push_back(d.timed.pausesMs);
    pacedWrites.push_back(pacedWritesRun(dialogueText));
    const TimedRun s = startupRun();
    startup.push_back(s.ms);
    startupPauses.push_back(s.pausesMs);
    pauseOnly.push_back(startupRun(PAUSE_ONLY_PATH).ms);
  }

  struct stat executable;
  expect(stat(QUORVEL_SETUP_PATH, &executable) == 0, "stat executable");
  const double beyondArchive =
      static_cast<double>(static_cast<std::uint64_t>(executable.st_size) -
                          bundleArchiveSize) /
      1e6;

  const Row rows[] = {
      {"install step (ms)", install, byHand, 1.10},
      {"paced dialogue against its pauses (ms)", dialogue, dialoguePauses,
       1.05},
      {"paced dialogue against the same writes and pauses alone (ms)", dialogue,
       pacedWrites, 1.01},
      {"start-up, refusal, against its one pause (ms)", startup, startupPauses,
       0},
      {"start-up against a program that only pauses (ms)", startup, pauseOnly,
       1.05},
      {"peak memory (MiB)", peak, {}, 8},
      {"size beyond archive (MB)", {beyondArchive}, {}, 2.5},
  };

  std::printf(
      "Medians of %d runs (%d for the install step); ratios are medians of "
      "paired runs.\n\n",
      repetitions, 3 * repetitions);
  std::printf("| figure | measured | baseline | ratio | target | holds |\n");
  std::printf("|---|---:|---:|---:|---:|---|\n");
  bool allHold = true;
  for (const Row& row : rows) {
    const bool relative = !row.baseline.empty();
    const double compared =
        relative ? median(pairedRatios(row.measured, row.baseline))
                 : median(row.measured);
    const bool holds = row.target == 0 || compared <= row.target;
    allHold = allHold && holds;
    char target[32] = "information";
    char verdict[8] = "";
    if (row.target != 0) {
      std::snprintf(target, sizeof target, relative ? "<= %.2f" : "<= %.1f",
                    row.target);
      std::snprintf(verdict, sizeof verdict, "%s", holds ? "yes" : "no");
    }
    if (relative) {
      std::printf("| %s | %.1f | %.1f | %.3f | %s | %s |\n", row.figure,
                  median(row.measured), median(row.baseline), compared, target,
                  verdict);
    } else {
      std::printf("| %s | %.2f | | | %s | %s |\n", row.figure, compared, target,
                  verdict);
    }
  }
  std::vector<double> installRatios = pairedRatios(install, byHand);
  std::sort(installRatios.begin(), installRatios.end());
  std::printf(
      "\nInstall step, paired ratios: min %.3f, median %.3f, max %.3f.\n",
      installRatios.front(), median(installRatios), installRatios.back());
  std::printf(
      "\nThe install step runs from ENTER to the farewell's first line break, "
      "less the two pauses in\nbetween (each as long as a 20 ms sleep timed "
      "just before), against writing the archive\nto /tmp and running the "
      "same mkdir and tar directly.\nThe dialogue is set "
      "against its 20 ms pauses, and against a static program that makes\n"
      "the same system calls up to the prompt: the same isatty checks, one "
      "write per byte of the\nsame text and a 20 ms pause before each line "
      "break. The start-up is set against a static\nprogram that does "
      "nothing but one 20 ms pause and a line break; its ratio against the "
      "bare\n20 ms is shown for information only, since it is mostly what "
      "starting and ending any\nprocess costs on this machine.\n");
  return allHold ? 0 : 1;
}
