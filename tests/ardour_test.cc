// Quorvel in a real host: after the utility installs it, Ardour's VST3
// scanner lists it and a headless Ardour session plays a sine through it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScanner = "/usr/lib/ardour7/ardour-vst3-scanner";
const fs::path kLuaSession = "/usr/bin/ardour7-lua";
const fs::path kSessionScript =
    fs::path(QUORVEL_SOURCE_DIR) / "tests/ardour_session.lua";
const std::string kBundle = ".vst3/Quorvel_1_1.vst3";
const std::string kModule = "Contents/x86_64-linux/Quorvel_1_1.so";

// The environment Ardour runs in: everything it keeps goes under `home`.
std::vector<std::string> hostEnvironment(const fs::path& home) {
  return {"HOME=" + home.string(),
          "PATH=/usr/local/bin:/usr/bin:/bin",
          "LANG=C.UTF-8",
          "XDG_CONFIG_HOME=" + (home / ".config").string(),
          "XDG_CACHE_HOME=" + (home / ".cache").string(),
          "XDG_DATA_HOME=" + (home / ".local/share").string()};
}

// Runs a host program in `sandbox` (its HOME and its /tmp) to its end, or
// kills it after `timeout`.
RunResult runHost(const Sandbox& sandbox, std::vector<std::string> argv,
                  std::vector<std::string> env, std::chrono::seconds timeout) {
  PtySession::Options options;
  options.argv = std::move(argv);
  options.env = std::move(env);
  sandbox.enter(options);
  PtySession session(options);
  return session.finish(timeout);
}

// Waits until the clock has left the second `file` was last changed in:
// Ardour trusts a scan only when it is newer than the module in whole
// seconds.
void waitPastSecondOf(const fs::path& file) {
  struct stat info;
  ASSERT_EQ(stat(file.c_str(), &info), 0) << file;
  for (int i = 0; i < 50 && std::time(nullptr) <= info.st_mtime; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(std::time(nullptr), info.st_mtime) << file << " is in the future";
}

// The files the scanner wrote about the bundles it scanned.
std::vector<fs::path> scanCache(const fs::path& home) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(home / ".cache/ardour7/vst", ignored)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

class ArdourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS_OWN_TMP();
    umask(022);
    // A missing host fails: this is the test that shows Quorvel works in one.
    ASSERT_TRUE(fs::exists(kScanner) && fs::exists(kLuaSession))
        << "Ardour is not installed (apt-get install --no-install-recommends "
           "ardour)";
  }

  // Installs Quorvel with the utility, as a person at a terminal would.
  void install() {
    PtySession::Options options = setupOptions(sandbox);
    RunResult result = agreeAndInstall(options);
    ASSERT_TRUE(result.exitedWith(0)) << result.status << result.output;
    ASSERT_TRUE(fs::exists(bundle() / kModule));
    ASSERT_EQ(sandbox.copies().size(), 1u);
  }

  // Runs the scanner on the installed bundle.
  RunResult scan() {
    waitPastSecondOf(bundle() / kModule);
    std::vector<std::string> env = hostEnvironment(sandbox.home());
    env.push_back("LD_LIBRARY_PATH=/usr/lib/ardour7");
    return runHost(sandbox, {kScanner, "-v", "-f", bundle()}, env,
                   std::chrono::seconds(120));
  }

  fs::path bundle() const { return sandbox.home() / kBundle; }

  Sandbox sandbox;
};

TEST_F(ArdourTest, ScannerListsQuorvelWithItsVendorVersionAndBuses) {
  ASSERT_NO_FATAL_FAILURE(install());

  RunResult result = scan();

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  EXPECT_NE(result.output.find("Found Plugin: Quorvel"), std::string::npos)
      << result.output;
  const std::vector<fs::path> cache = scanCache(sandbox.home());
  ASSERT_EQ(cache.size(), 1u) << result.output;
  const std::string scanned = readFile(cache[0]);
  // The scanner never reads moduleinfo.json; what it found must agree.
  std::smatch processor;
  const std::string info =
      readFile(bundle() / "Contents/Resources/moduleinfo.json");
  ASSERT_TRUE(
      std::regex_search(info, processor,
                        std::regex("\"CID\": \"([0-9A-F]{32})\",\\s*"
                                   "\"Category\": \"Audio Module Class\"")))
      << info;
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"module", "module=\"" + (bundle() / kModule).string() + "\""},
      {"class id", "uid=\"" + processor[1].str() + "\""},
      {"name", "name=\"Quorvel\""},
      {"vendor", "vendor=\"Quorvel Audio\""},
      {"category", "category=\"Fx|Modulation\""},
      {"version", "version=\"1.1.7\""},
      {"inputs", "n_inputs=\"2\""},
      {"outputs", "n_outputs=\"2\""},
      {"side inputs", "n_aux_inputs=\"0\""},
      {"side outputs", "n_aux_outputs=\"0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(scanned.find(c.text), std::string::npos) << scanned;
  }
}

// What a case's windowed peaks must show, relative to the dry level.
enum class Expect {
  kDry,      // every window as loud as the dry signal
  kTremolo,  // windows from near silence up to the dry level
};

// One window read while the transport rolled: where the transport was when
// it began and when it ended, in seconds, and the level of the first
// channel.
struct Window {
  double from;
  double to;
  double level;
};

// What a session run printed: the dry level, the plug-in's parameter ranges,
// the quietest and loudest windows of each case, by channel, and the
// windows of the cases read while rolling.
struct SessionReadings {
  std::map<int, double> dry;
  std::map<std::string, std::pair<double, double>> ranges;
  std::map<std::pair<std::string, int>, std::pair<double, double>> levels;
  std::map<std::string, std::vector<Window>> windows;
};

// The next word of `words` as a number: "-inf" for silence, NaN when it is
// not a number at all.
double number(std::istream& words) {
  std::string word;
  words >> word;
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  return word.empty() || *end != '\0' ? std::nan("") : value;
}

SessionReadings parseReadings(const std::string& output) {
  SessionReadings readings;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, name;
    int channel = 0;
    words >> kind;
    if (kind == "dry") {
      words >> channel;
      readings.dry[channel] = number(words);
    } else if (kind == "param") {
      words >> name;
      readings.ranges[name].first = number(words);
      readings.ranges[name].second = number(words);
    } else if (kind == "level") {
      words >> name >> channel;
      auto& level = readings.levels[{name, channel}];
      level.first = number(words);
      level.second = number(words);
    } else if (kind == "window") {
      words >> name;
      Window window;
      window.from = number(words);
      window.to = number(words);
      window.level = number(words);
      readings.windows[name].push_back(window);
    }
  }
  return readings;
}

TEST_F(ArdourTest, SessionPlaysASineThroughTheTremolo) {
  ASSERT_NO_FATAL_FAILURE(install());
  RunResult scanned = scan();
  ASSERT_NE(scanned.output.find("Found Plugin: Quorvel"), std::string::npos)
      << scanned.output;

  // Settings stay until a later case changes them. At 0.5 Hz the tenth of a
  // second window that holds the trough of the tremolo is at least about
  // 30 dB below the dry level wherever the trough falls in it. The session
  // plays at 60 beats a minute: synced to 1/2 (Division 2), a cycle lasts
  // two seconds of the song, as Rate 0.5 would, so Rate is set to 5 Hz
  // meanwhile to tell them apart. Then a mono track plays through a
  // Quorvel of its own.
  struct Case {
    const char* name;
    const char* settings;  // parameter=value, in the units Ardour shows
    Expect expect;
  };
  const Case cases[] = {
      {"depth-0", "Rate=0.5,Depth=0,Bypass=0", Expect::kDry},
      {"depth-100", "Depth=100", Expect::kTremolo},
      {"bypass", "Bypass=1", Expect::kDry},
      {"bypass-off", "Bypass=0", Expect::kTremolo},
      {"synced", "Rate=5,Sync=1,Division=2,Transport=roll", Expect::kTremolo},
      {"mono", "Track=mono,Rate=0.5,Depth=100", Expect::kTremolo},
  };
  std::vector<std::string> argv = {kLuaSession, kSessionScript,
                                   sandbox.home() / "session", "Quorvel",
                                   "VST3", "60"};
  for (const Case& c : cases) {
    argv.push_back(std::string(c.name) + ":" + c.settings);
  }

  // The script counts its waits in audio the engine has processed, and
  // gives up by itself when the engine stalls; the time limit only ends a
  // host that hangs outright, and leaves a busy machine ample room.
  RunResult result = runHost(sandbox, argv, hostEnvironment(sandbox.home()),
                             std::chrono::seconds(600));

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  ASSERT_NE(result.output.find("done\r\n"), std::string::npos) << result.output;
  SessionReadings readings = parseReadings(result.output);

  struct Range {
    const char* name;
    double lower;
    double upper;
  };
  const Range ranges[] = {{"Rate", 0.1, 20.0},
                          {"Depth", 0.0, 100.0},
                          {"Bypass", 0.0, 1.0},
                          {"Sync", 0.0, 1.0},
                          {"Division", 0.0, 13.0}};
  EXPECT_EQ(readings.ranges.size(), std::size(ranges)) << result.output;
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(readings.ranges.count(r.name), 1u) << result.output;
    EXPECT_NEAR(readings.ranges[r.name].first, r.lower, 1e-6);
    EXPECT_NEAR(readings.ranges[r.name].second, r.upper, 1e-6);
  }

  for (int channel : {1, 2}) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    ASSERT_EQ(readings.dry.count(channel), 1u) << result.output;
    const double dry = readings.dry[channel];
    // The dummy backend's sine is well above silence and below full scale.
    EXPECT_LT(dry, -1.0) << result.output;
    EXPECT_GT(dry, -40.0) << result.output;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_EQ(readings.levels.count({c.name, channel}), 1u) << result.output;
      const auto [lowest, highest] = readings.levels[{c.name, channel}];
      EXPECT_NEAR(highest, dry, 0.5) << result.output;
      if (c.expect == Expect::kDry) {
        EXPECT_NEAR(lowest, dry, 0.5) << result.output;
      } else {
        EXPECT_LT(lowest, dry - 24.0) << result.output;
      }
    }
  }

  // While the song plays, the synced cycle is in time with it: the quietest
  // moments (gain 0, half a cycle in) fall on the odd seconds, two seconds
  // apart. A trough is placed in the middle of its window (which holds at
  // least a tenth of a second of audio, more when the session script was
  // kept waiting).
  const std::vector<Window>& windows = readings.windows["synced"];
  for (const Window& w : windows) {
    // The two positions are read between cycles: one buffer (512 samples)
    // either way.
    EXPECT_GE(w.to - w.from, 0.1 - 512.0 / 48000.0)
        << "a window from " << w.from << " s holds too little of the song";
  }
  std::vector<double> troughs;
  for (size_t i = 1; i + 1 < windows.size(); ++i) {
    if (windows[i].level < windows[i - 1].level &&
        windows[i].level <= windows[i + 1].level &&
        windows[i].level < readings.dry[1] - 24.0) {
      troughs.push_back((windows[i].from + windows[i].to) / 2);
    }
  }
  ASSERT_GE(troughs.size(), 2u) << result.output;
  for (size_t i = 0; i < troughs.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "trough at " << troughs[i] << " s");
    EXPECT_NEAR(std::fmod(troughs[i], 2.0), 1.0, 0.15) << result.output;
    if (i > 0) {
      EXPECT_NEAR(troughs[i] - troughs[i - 1], 2.0, 0.2);
    }
  }
}

}  // namespace
