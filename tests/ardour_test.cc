// Quorvel in a real host: after the utility installs it, Ardour's VST3
// scanner lists it and a headless Ardour session plays a sine through it,
// lists its factory presets and loads them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

#include "plugin/vst3/units.h"
#include "plugin_host.h"
#include "test_support.h"
#ifdef QUORVEL_ARDOUR_GUI
#include "x11_desktop.h"
#include "x11_host.h"
#endif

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
// it began and when it ended, in seconds, and the level of each channel.
struct Window {
  double from;
  double to;
  std::array<double, 2> levels;
};

// A preset Ardour offers: its URI, the URI Ardour finds by its label, and
// the label ("-" for none).
struct Preset {
  std::string uri;
  std::string byLabel;
  std::string label;
};

// What a session run printed: the dry level, the plug-in's parameter ranges
// and presets, its values and the preset last loaded once each case's
// settings were made, the quietest and loudest windows of each case, by
// channel, and the windows of the cases read while rolling.
struct SessionReadings {
  std::map<int, double> dry;
  std::map<std::string, std::pair<double, double>> ranges;
  std::vector<Preset> presets;
  std::map<std::pair<std::string, std::string>, double> values;
  std::map<std::string, Preset> chosen;  // by case; byLabel left empty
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

// The rest of a line from `words` on, without the space before it and the
// terminal's carriage return after it.
std::string rest(std::istream& words) {
  std::string text;
  std::getline(words >> std::ws, text);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

SessionReadings parseReadings(const std::string& output) {
  SessionReadings readings;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, name, parameter;
    int channel = 0;
    words >> kind;
    if (kind == "dry") {
      words >> channel;
      readings.dry[channel] = number(words);
    } else if (kind == "param") {
      words >> name;
      readings.ranges[name].first = number(words);
      readings.ranges[name].second = number(words);
    } else if (kind == "preset") {
      Preset preset;
      words >> preset.uri >> preset.byLabel;
      preset.label = rest(words);
      readings.presets.push_back(preset);
    } else if (kind == "value") {
      words >> name >> parameter;
      readings.values[{name, parameter}] = number(words);
    } else if (kind == "chosen") {
      Preset chosen;
      words >> name >> chosen.uri;
      chosen.label = rest(words);
      readings.chosen[name] = chosen;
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
      window.levels[0] = number(words);
      window.levels[1] = number(words);
      readings.windows[name].push_back(window);
    }
  }
  return readings;
}

// Runs the session script on the session in `folder` (made there when there
// is none yet) with Quorvel at 60 beats a minute, through `cases`. The
// script counts its waits in audio the engine has processed, and gives up by
// itself when the engine stalls; the time limit only ends a host that hangs
// outright, and leaves a busy machine ample room.
RunResult runSession(const Sandbox& sandbox, const fs::path& folder,
                     const std::vector<std::string>& cases) {
  std::vector<std::string> argv = {kLuaSession, kSessionScript, folder,
                                   "Quorvel",   "VST3",         "60"};
  argv.insert(argv.end(), cases.begin(), cases.end());
  return runHost(sandbox, argv, hostEnvironment(sandbox.home()),
                 std::chrono::seconds(600));
}

// Checks the quietest and loudest windows of a case against the dry level.
void expectLevels(const SessionReadings& readings, const std::string& name,
                  Expect expect, const std::string& output) {
  SCOPED_TRACE(name);
  for (int channel : {1, 2}) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    ASSERT_EQ(readings.dry.count(channel), 1u) << output;
    const double dry = readings.dry.at(channel);
    ASSERT_EQ(readings.levels.count({name, channel}), 1u) << output;
    const auto [lowest, highest] = readings.levels.at({name, channel});
    EXPECT_NEAR(highest, dry, 0.5) << output;
    if (expect == Expect::kDry) {
      EXPECT_NEAR(lowest, dry, 0.5) << output;
    } else {
      EXPECT_LT(lowest, dry - 24.0) << output;
    }
  }
}

// Where the quiet stretches of a channel are: the middle of each run of
// consecutive windows more than 24 dB below `dry`, from the start of its
// first window to the end of its last. A run that reaches the first or the
// last window read may be cut short, and is left out. For a tremolo that is
// the trough, to within a window either way, whatever the shape's width.
std::vector<double> quietCentres(const std::vector<Window>& windows,
                                 int channel, double dry) {
  std::vector<double> centres;
  size_t i = 0;
  while (i < windows.size()) {
    if (!(windows[i].levels[channel] < dry - 24.0)) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end + 1 < windows.size() &&
           windows[end + 1].levels[channel] < dry - 24.0) {
      ++end;
    }
    if (i > 0 && end + 1 < windows.size()) {
      centres.push_back((windows[i].from + windows[end].to) / 2);
    }
    i = end + 1;
  }
  return centres;
}

// The share of whole cycles of the song, from the first window read, that
// windows of a channel spent at a level for which `holds` is true, counted
// in the audio the windows held; and how many cycles that was.
struct Share {
  double share = 0;
  int cycles = 0;
};
template <typename Holds>
Share shareOfSong(const std::vector<Window>& windows, int channel, double cycle,
                  Holds holds) {
  Share result;
  if (windows.empty()) return result;
  result.cycles =
      static_cast<int>((windows.back().to - windows.front().from) / cycle);
  const double end = windows.front().from + result.cycles * cycle;
  double heard = 0, held = 0;
  for (const Window& w : windows) {
    if (w.to > end) break;
    heard += w.to - w.from;
    if (holds(w.levels[channel])) held += w.to - w.from;
  }
  result.share = heard > 0 ? held / heard : 0;
  return result;
}

// What a case read while rolling must show of the gain's shape.
enum class Gate {
  kAny,      // not checked
  kGate,     // shut (more than 40 dB down) and fully open, each at least 40 %
             // of the time
  kNotGate,  // shut less than 40 % of the time
};

// Where in each cycle of `cycle` seconds of the song a gate is open or
// shut: from `start` seconds into the cycle to the next segment's start.
struct Segment {
  double start;
  bool open;
};

// Checks a case read while rolling against `segments`: every window that
// lies wholly inside a segment, away from its edges (the edges' own width
// and a buffer either way), is fully open (within 1 dB of the dry level) or
// shut (more than 40 dB down) as the segment says, on both channels; and
// every segment of the cycle has such windows.
void expectSegments(const std::string& name, double cycle,
                    const std::vector<Segment>& segments,
                    const SessionReadings& readings,
                    const std::string& output) {
  SCOPED_TRACE(name);
  ASSERT_EQ(readings.windows.count(name), 1u) << output;
  constexpr double kMargin = 0.02;
  std::vector<int> checked(segments.size(), 0);
  for (const Window& w : readings.windows.at(name)) {
    const double from = w.from - std::floor(w.from / cycle) * cycle;
    const double to = from + (w.to - w.from);
    for (size_t i = 0; i < segments.size(); ++i) {
      const double end =
          i + 1 < segments.size() ? segments[i + 1].start : cycle;
      if (from < segments[i].start + kMargin || to > end - kMargin) continue;
      ++checked[i];
      for (int channel : {0, 1}) {
        const double dry = readings.dry.at(channel + 1);
        const double level = w.levels[channel];
        if (segments[i].open) {
          EXPECT_GT(level, dry - 1.0)
              << "shut at " << w.from << " s, channel " << channel;
        } else {
          EXPECT_LT(level, dry - 40.0)
              << "open at " << w.from << " s, channel " << channel;
        }
      }
    }
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    EXPECT_GE(checked[i], 1)
        << "nothing heard of the segment from " << segments[i].start << " s\n"
        << output;
  }
}

// What the quiet stretches of a case read while rolling must show: a cycle
// of a length, and for a cycle synced to the song, where in it each channel
// is quietest. A cycle that runs free of the song starts wherever it
// happens to: then only its length, and whether the channels alternate,
// are checked.
struct Rolling {
  const char* name;
  int window;        // samples each window holds at least
  double cycle;      // seconds of the song
  double left;       // seconds into each cycle the left channel is quietest
  double right;      // and the right (running free, only whether they differ)
  double tolerance;  // seconds, either way
  Gate gate;
  bool freeRunning = false;
};

// Checks a case read while rolling against `r`: each channel quietest where
// `r` says (unless it runs free), once a cycle; when left and right differ,
// their quiet stretches alternating half a cycle apart; and the gate.
void expectRolling(const Rolling& r, const SessionReadings& readings,
                   const std::string& output) {
  SCOPED_TRACE(r.name);
  ASSERT_EQ(readings.windows.count(r.name), 1u) << output;
  const std::vector<Window>& windows = readings.windows.at(r.name);
  for (const Window& w : windows) {
    // The two positions are read between cycles: one buffer (512 samples)
    // either way.
    EXPECT_GE(w.to - w.from, (r.window - 512.0) / 48000.0)
        << "a window from " << w.from << " s holds too little of the song";
  }
  std::vector<std::pair<double, int>> both;  // centre, channel
  for (int channel : {0, 1}) {
    SCOPED_TRACE(channel == 0 ? "left" : "right");
    ASSERT_EQ(readings.dry.count(channel + 1), 1u) << output;
    const double dry = readings.dry.at(channel + 1);
    const double quietest = channel == 0 ? r.left : r.right;
    const std::vector<double> centres = quietCentres(windows, channel, dry);
    std::ostringstream heard;
    heard << "heard " << r.name << (channel == 0 ? " left:" : " right:")
          << " quiet at";
    for (double c : centres) heard << ' ' << c;
    EXPECT_GE(centres.size(), 2u) << heard.str() << '\n' << output;
    for (size_t i = 0; i < centres.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "quiet at " << centres[i] << " s");
      const double into = std::fmod(centres[i], r.cycle);
      if (!r.freeRunning) {
        EXPECT_LE(std::abs(std::remainder(into - quietest, r.cycle)),
                  r.tolerance);
      }
      if (i > 0) {
        EXPECT_NEAR(centres[i] - centres[i - 1], r.cycle, r.tolerance);
      }
      both.emplace_back(centres[i], channel);
    }
    if (r.gate != Gate::kAny) {
      const Share shut = shareOfSong(windows, channel, r.cycle,
                                     [&](double l) { return l < dry - 40.0; });
      const Share open = shareOfSong(windows, channel, r.cycle,
                                     [&](double l) { return l > dry - 1.0; });
      heard << "; over " << shut.cycles << " cycles shut " << shut.share
            << ", open " << open.share;
      EXPECT_GE(shut.cycles, 2) << output;
      if (r.gate == Gate::kGate) {
        EXPECT_GE(shut.share, 0.4) << heard.str();
        EXPECT_GE(open.share, 0.4) << heard.str();
      } else {
        EXPECT_LT(shut.share, 0.4) << heard.str();
      }
    }
    std::cout << heard.str() << '\n';
  }
  if (r.left != r.right) {
    std::sort(both.begin(), both.end());
    for (size_t i = 1; i < both.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "quiet at " << both[i].first << " s");
      EXPECT_NE(both[i].second, both[i - 1].second)
          << "the same channel twice in a row";
      EXPECT_NEAR(both[i].first - both[i - 1].first, r.cycle / 2, r.tolerance);
    }
  }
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
  // meanwhile to tell them apart. Synced to 1/4 (Division 5), a cycle lasts
  // a second, read in windows of a fortieth of it: the shapes (Shape 2 is
  // Square, 0 Sine), Offset and Spread. Then a mono track plays through a
  // Quorvel of its own.
  struct Case {
    const char* name;
    std::string settings;  // parameter=value, in the units Ardour shows
    Expect expect;
  };
  const std::string roll = ",Transport=roll,Window=1200,Until=3.2";
  const Case cases[] = {
      {"depth-0", "Rate=0.5,Depth=0,Bypass=0", Expect::kDry},
      {"depth-100", "Depth=100", Expect::kTremolo},
      {"bypass", "Bypass=1", Expect::kDry},
      {"bypass-off", "Bypass=0", Expect::kTremolo},
      {"synced", "Rate=5,Sync=1,Division=2,Transport=roll", Expect::kTremolo},
      {"square", "Division=5,Shape=2" + roll, Expect::kTremolo},
      {"sine", "Shape=0" + roll, Expect::kTremolo},
      {"offset-90", "Offset=90" + roll, Expect::kTremolo},
      {"spread-180", "Offset=0,Spread=180" + roll, Expect::kTremolo},
      {"square-25", "Spread=0,Shape=2,Symmetry=25" + roll, Expect::kTremolo},
      {"mono", "Track=mono,Rate=0.5,Depth=100", Expect::kTremolo},
  };
  std::vector<std::string> args;
  for (const Case& c : cases) args.push_back(c.name + (":" + c.settings));

  RunResult result = runSession(sandbox, sandbox.home() / "session", args);

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  ASSERT_NE(result.output.find("done\r\n"), std::string::npos) << result.output;
  SessionReadings readings = parseReadings(result.output);

  struct Range {
    const char* name;
    double lower;
    double upper;
  };
  const Range ranges[] = {{"Rate", 0.1, 20.0},       {"Depth", 0.0, 100.0},
                          {"Bypass", 0.0, 1.0},      {"Sync", 0.0, 1.0},
                          {"Division", 0.0, 13.0},   {"Shape", 0.0, 6.0},
                          {"Smoothing", 0.0, 100.0}, {"Spread", 0.0, 180.0},
                          {"Offset", 0.0, 360.0},    {"Symmetry", 10.0, 90.0},
                          {"Step_1", 0.0, 100.0},    {"Step_16", 0.0, 100.0}};
  // And Step 2 to Step 15.
  EXPECT_EQ(readings.ranges.size(), std::size(ranges) + 14) << result.output;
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
  }
  for (const Case& c : cases) {
    expectLevels(readings, c.name, c.expect, result.output);
  }

  // While the song plays, a synced cycle is in time with it: the sine's
  // quietest moments (gain 0, half a cycle in) fall on the odd seconds at
  // 1/2, in the middle of each second at 1/4, a quarter of a cycle earlier
  // with Offset 90°, and on the right channel half a cycle earlier than on
  // the left with Spread 180°. Square at Depth 100 % gates: silent for half
  // of each cycle (the same half the sine is quietest in) and fully open
  // for the other; the sine at the same settings is not.
  const Rolling rolls[] = {
      {"synced", 4800, 2.0, 1.0, 1.0, 0.15, Gate::kAny},
      {"square", 1200, 1.0, 0.5, 0.5, 0.08, Gate::kGate},
      {"sine", 1200, 1.0, 0.5, 0.5, 0.08, Gate::kNotGate},
      {"offset-90", 1200, 1.0, 0.25, 0.25, 0.08, Gate::kAny},
      {"spread-180", 1200, 1.0, 0.5, 0.0, 0.08, Gate::kAny},
  };
  for (const Rolling& r : rolls) expectRolling(r, readings, result.output);
  // Symmetry 25 % makes Square loud for a quarter of each cycle, around
  // its start where it is full, and shut for the rest.
  expectSegments("square-25", 1.0, {{0.0, true}, {0.125, false}, {0.875, true}},
                 readings, result.output);
}

// A value of one of the plug-in's parameters, in the units Ardour shows.
struct Value {
  const char* name;
  double value;
};

// A case for the session script: `name`, then the settings `before`,
// `values` and `after`, in that order.
std::string caseOf(const std::string& name, const std::string& before,
                   const std::vector<Value>& values, const std::string& after) {
  std::ostringstream text;
  text << name << ':' << before;
  for (const Value& v : values) text << ',' << v.name << '=' << v.value;
  text << ',' << after;
  return text.str();
}

// Values a session is saved with: synced to 1/4 at 60 beats a minute, a
// cycle lasts a second of the song; Shape 2 is Square. Every value is one
// its parameter does not start at, but Bypass.
const std::vector<Value> kSavedValues = {
    {"Depth", 100},  {"Sync", 1},    {"Division", 5},
    {"Rate", 7},     {"Shape", 2},   {"Smoothing", 4},
    {"Spread", 180}, {"Offset", 90}, {"Bypass", 0}};

// Saves a session in `run` (whose last case saves it), hearing a tremolo in
// the cases named `heard`, then opens it in a new Ardour, reads back
// kSavedValues and hears them played.
void expectSavedAndHeard(const Sandbox& sandbox,
                         const std::vector<std::string>& run,
                         const std::vector<std::string>& heard) {
  const fs::path folder = sandbox.home() / "saved";
  RunResult saving = runSession(sandbox, folder, run);

  EXPECT_TRUE(saving.exitedWith(0)) << saving.status;
  ASSERT_NE(saving.output.find("done\r\n"), std::string::npos) << saving.output;
  ASSERT_TRUE(fs::exists(folder / "quorvel.ardour")) << saving.output;
  const SessionReadings saved = parseReadings(saving.output);
  for (const std::string& name : heard) {
    expectLevels(saved, name, Expect::kTremolo, saving.output);
  }

  RunResult reopening = runSession(
      sandbox, folder, {"reopened:Transport=roll,Window=1200,Until=3.2"});

  EXPECT_TRUE(reopening.exitedWith(0)) << reopening.status;
  ASSERT_NE(reopening.output.find("done\r\n"), std::string::npos)
      << reopening.output;
  SessionReadings reopened = parseReadings(reopening.output);
  for (const Value& v : kSavedValues) {
    SCOPED_TRACE(v.name);
    ASSERT_EQ(reopened.values.count({"reopened", v.name}), 1u)
        << reopening.output;
    const double read = reopened.values[{"reopened", v.name}];
    // Ardour keeps values as 32-bit floats.
    EXPECT_NEAR(read, v.value, 1e-5 * (1 + v.value)) << reopening.output;
  }
  // The first run's dry level: the dummy backend's sine is as loud in every
  // run.
  reopened.dry = saved.dry;
  expectLevels(reopened, "reopened", Expect::kTremolo, reopening.output);
  // Square gates; Offset 90° brings the left's silence a quarter of a cycle
  // early, to the first half of each second, and Spread 180° puts the
  // right's half a cycle from it.
  expectRolling({"reopened", 1200, 1.0, 0.25, 0.75, 0.08, Gate::kGate},
                reopened, reopening.output);
}

TEST_F(ArdourTest, SessionSavedWhileStoppedOpensWithItsValuesAndPlaysThem) {
  ASSERT_NO_FATAL_FAILURE(install());
  RunResult scanned = scan();
  ASSERT_NE(scanned.output.find("Found Plugin: Quorvel"), std::string::npos)
      << scanned.output;

  // The transport never rolls before the session is saved; the edits are
  // heard meanwhile, the cycle running on at the synced rate.
  expectSavedAndHeard(sandbox,
                      {caseOf("stopped", "", kSavedValues, "Session=save")},
                      {"stopped"});
}

// Ardour 7.3 stops calling process when its engine stops, without switching
// processing or the processor off first: the processor still counts audio
// as running, and the edits made afterwards reach it only as the
// controller's messages, which it saves because no block follows them.
TEST_F(ArdourTest, SessionSavedAfterTheEngineStoppedOpensWithItsValues) {
  ASSERT_NO_FATAL_FAILURE(install());
  RunResult scanned = scan();
  ASSERT_NE(scanned.output.find("Found Plugin: Quorvel"), std::string::npos)
      << scanned.output;

  // Some values are set while audio runs; the rest once the engine has
  // stopped, and with it all audio.
  const std::vector<Value> running(kSavedValues.begin(),
                                   kSavedValues.begin() + 3);
  const std::vector<Value> stopped(kSavedValues.begin() + 3,
                                   kSavedValues.end());
  expectSavedAndHeard(
      sandbox,
      {caseOf("running", "", running, ""),
       caseOf("stopped", "Engine=stop", stopped, "Session=save")},
      {"running"});
}

// The module's own account of its presets: the processor's class id, which
// Ardour names the plug-in by, and the names of the presets in its program
// list, in order, as its controller gives them through IUnitInfo.
struct OwnPresets {
  std::string uid;
  std::vector<std::string> names;
};

// A reference to an object the module made, released when it goes.
template <typename Interface>
class Reference {
 public:
  explicit Reference(void* object) : object_(static_cast<Interface*>(object)) {}
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  ~Reference() {
    if (object_ != nullptr) object_->release();
  }

  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  Interface* object_;
};

const char* iid(const vst3::Uid& uid) {
  return reinterpret_cast<const char*>(uid.bytes);
}

// Loads the module at `path` in this process and asks it of its presets.
OwnPresets ownPresets(const fs::path& path) {
  OwnPresets own;
  PluginModule module(path);
  if (!module.loaded() || module.factory() == nullptr) {
    ADD_FAILURE() << "could not load " << path;
    return own;
  }
  vst3::IPluginFactory* factory = module.factory();
  void* made = nullptr;
  for (int i = 0; i < factory->countClasses(); ++i) {
    vst3::PClassInfo info;
    if (factory->getClassInfo(i, &info) != vst3::kResultOk) continue;
    const std::string category = info.category;
    if (category == "Audio Module Class") own.uid = hexId(info.cid);
    if (category == "Component Controller Class" && made == nullptr) {
      EXPECT_EQ(factory->createInstance(info.cid,
                                        iid(vst3::kIEditControllerIid), &made),
                vst3::kResultOk);
    }
  }
  Reference<vst3::IEditController> controller(made);
  if (!controller) {
    ADD_FAILURE() << "no controller in " << path;
    return own;
  }
  EXPECT_EQ(controller->initialize(nullptr), vst3::kResultOk);
  {
    void* asked = nullptr;
    controller->queryInterface(iid(vst3::kIUnitInfoIid), &asked);
    Reference<vst3::IUnitInfo> units(asked);
    vst3::ProgramListInfo list{};
    if (!units || units->getProgramListCount() != 1 ||
        units->getProgramListInfo(0, list) != vst3::kResultOk) {
      ADD_FAILURE() << "the controller lists not exactly one program list";
    } else {
      for (int i = 0; i < list.programCount; ++i) {
        vst3::String128 name{};
        EXPECT_EQ(units->getProgramName(list.id, i, name), vst3::kResultOk);
        own.names.push_back(narrow(name));
      }
    }
  }
  controller->terminate();
  return own;
}

// A factory preset loaded in a session: the case, the preset's name, the
// values of the saved parameters it sets, in the units Ardour shows, the
// values it is loaded over, each unlike the preset's, and what its sound
// must show.
struct PresetCase {
  const char* name;
  const char* preset;
  std::vector<Value> values;
  std::vector<Value> before;
  Rolling heard;
  // Where the gate is open and shut in each cycle, when it is a pattern
  // (and `heard` then only names its window).
  std::vector<Segment> segments = {};
};

// The segments of a bar of four seconds whose sixteenths are open (1) or
// shut (0) in turn, as `steps` says, runs of the same run together.
std::vector<Segment> sixteenths(const std::vector<int>& steps) {
  std::vector<Segment> segments;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i == 0 || steps[i] != steps[i - 1]) {
      segments.push_back({0.25 * i, steps[i] == 1});
    }
  }
  return segments;
}

TEST_F(ArdourTest, ListsTheFactoryPresetsAndPlaysOneLoadedByItsUri) {
  ASSERT_NO_FATAL_FAILURE(install());
  RunResult scanned = scan();
  ASSERT_NE(scanned.output.find("Found Plugin: Quorvel"), std::string::npos)
      << scanned.output;
  const OwnPresets own = ownPresets(bundle() / kModule);
  ASSERT_FALSE(own.names.empty());
  ASSERT_EQ(own.uid.size(), 32u);

  // Auto-Pan runs free at 1 Hz, a sine at Depth 100 % with Spread 180°: the
  // left's and the right's silences alternate, a second apart each, half a
  // second from each other, wherever the cycle began. Chopper 1/8 is synced:
  // at 60 beats a minute a cycle lasts half a second of the song, Square
  // gating it, silent in the middle of each cycle. Each is loaded over
  // other values of every saved parameter, Bypass on among them, so that
  // what Ardour reads back and what it hears can only be the preset's.
  const PresetCase cases[] = {
      {"auto-pan",
       "Auto-Pan",
       {{"Rate", 1},
        {"Depth", 100},
        {"Bypass", 0},
        {"Sync", 0},
        {"Division", 8},
        {"Shape", 0},
        {"Smoothing", 0},
        {"Spread", 180},
        {"Offset", 0}},
       {{"Rate", 7},
        {"Depth", 30},
        {"Bypass", 1},
        {"Sync", 1},
        {"Division", 5},
        {"Shape", 3},
        {"Smoothing", 40},
        {"Spread", 90},
        {"Offset", 45}},
       {"auto-pan", 1200, 1.0, 0.0, 0.5, 0.08, Gate::kAny, true}},
      {"chopper-8th",
       "Chopper 1/8",
       {{"Rate", 4},
        {"Depth", 100},
        {"Bypass", 0},
        {"Sync", 1},
        {"Division", 8},
        {"Shape", 2},
        {"Smoothing", 5},
        {"Spread", 0},
        {"Offset", 0}},
       {{"Rate", 7},
        {"Depth", 30},
        {"Bypass", 1},
        {"Sync", 0},
        {"Division", 5},
        {"Shape", 3},
        {"Smoothing", 40},
        {"Spread", 90},
        {"Offset", 45}},
       {"chopper-8th", 600, 0.5, 0.25, 0.25, 0.05, Gate::kGate}},
      // Synced to 1/1, at 60 beats a minute a cycle is a bar of four
      // seconds, and each of the pattern's steps a sixteenth of it.
      {"trance-gate",
       "Trance Gate",
       {{"Rate", 0.5},
        {"Depth", 100},
        {"Bypass", 0},
        {"Sync", 1},
        {"Division", 0},
        {"Shape", 6},
        {"Smoothing", 4},
        {"Spread", 0},
        {"Offset", 0},
        {"Symmetry", 50},
        {"Step 1", 100},
        {"Step 2", 0},
        {"Step 4", 100}},
       {{"Rate", 7},
        {"Depth", 30},
        {"Bypass", 1},
        {"Sync", 0},
        {"Division", 5},
        {"Shape", 3},
        {"Smoothing", 40},
        {"Spread", 90},
        {"Offset", 45},
        {"Symmetry", 30},
        {"Step 1", 0},
        {"Step 2", 100},
        {"Step 4", 0}},
       {"trance-gate", 2400, 4.0, 0.0, 0.0, 0.0, Gate::kAny},
       sixteenths({1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1})},
  };
  // Ardour's URI of the preset the plug-in lists at `index`.
  auto uriOf = [&](size_t index) {
    char number[8];
    std::snprintf(number, sizeof number, "%04zu", index);
    return "VST3-P:" + own.uid + ":" + number;
  };
  std::map<std::string, std::string> uris;  // by case
  std::vector<std::string> args;
  for (const PresetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = std::find(own.names.begin(), own.names.end(), c.preset);
    ASSERT_NE(found, own.names.end()) << "the plug-in lists no " << c.preset;
    uris[c.name] = uriOf(found - own.names.begin());
    ASSERT_EQ(c.before.size(), c.values.size());
    for (size_t i = 0; i < c.values.size(); ++i) {
      ASSERT_STREQ(c.before[i].name, c.values[i].name);
      ASSERT_NE(c.before[i].value, c.values[i].value) << c.values[i].name;
    }
    // The values before are set, and briefly heard, in a case of their own.
    args.push_back(
        caseOf("before-" + std::string(c.name), "", c.before, "Window=512"));
    args.push_back(std::string(c.name) + ":Preset=" + uris[c.name] +
                   ",Transport=roll,Window=" + std::to_string(c.heard.window) +
                   (c.segments.empty() ? ",Until=4.2" : ",Until=8.2"));
  }

  // Last, with the engine stopped, so that no block follows: a preset loaded
  // over other values shows in Ardour's controls at once, before any audio
  // runs again.
  const char* const stoppedPreset = "Slow Wide Pan";
  const std::vector<Value> stoppedValues = {
      {"Rate", 0.2},    {"Depth", 100},  {"Bypass", 0},
      {"Sync", 0},      {"Division", 8}, {"Shape", 0},
      {"Smoothing", 0}, {"Spread", 180}, {"Offset", 90}};
  const std::vector<Value>& stoppedBefore = cases[0].before;
  {
    const auto found =
        std::find(own.names.begin(), own.names.end(), stoppedPreset);
    ASSERT_NE(found, own.names.end())
        << "the plug-in lists no " << stoppedPreset;
    uris["stopped"] = uriOf(found - own.names.begin());
    for (size_t i = 0; i < stoppedValues.size(); ++i) {
      ASSERT_NE(stoppedBefore[i].value, stoppedValues[i].value)
          << stoppedValues[i].name;
    }
  }
  args.push_back(caseOf("before-stopped", "Engine=stop", stoppedBefore, ""));
  args.push_back("stopped:Preset=" + uris["stopped"]);

  RunResult result = runSession(sandbox, sandbox.home() / "presets", args);

  EXPECT_TRUE(result.exitedWith(0)) << result.status;
  ASSERT_NE(result.output.find("done\r\n"), std::string::npos) << result.output;
  const SessionReadings readings = parseReadings(result.output);

  // Ardour lists the plug-in's presets by name, in its order, each under a
  // URI of the processor's class id and the preset's number, and finds each
  // by its name too.
  std::cout << "Ardour lists:";
  for (const Preset& p : readings.presets) std::cout << " [" << p.label << ']';
  std::cout << '\n';
  EXPECT_EQ(readings.presets.size(), own.names.size()) << result.output;
  for (size_t i = 0; i < own.names.size(); ++i) {
    SCOPED_TRACE(own.names[i]);
    ASSERT_LT(i, readings.presets.size()) << result.output;
    EXPECT_EQ(readings.presets[i].label, own.names[i]);
    EXPECT_EQ(readings.presets[i].uri, uriOf(i));
    EXPECT_EQ(readings.presets[i].byLabel, uriOf(i));
  }

  for (const PresetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Ardour's record of what it loaded, and its controls, which learn the
    // values from the plug-in in the block that takes the preset.
    ASSERT_EQ(readings.chosen.count(c.name), 1u) << result.output;
    EXPECT_EQ(readings.chosen.at(c.name).uri, uris[c.name]);
    EXPECT_EQ(readings.chosen.at(c.name).label, c.preset);
    std::cout << "Ardour reads " << c.name << " as "
              << readings.chosen.at(c.name).label << ':';
    for (const auto& [key, value] : readings.values) {
      if (key.first == c.name) std::cout << ' ' << key.second << '=' << value;
    }
    std::cout << '\n';
    for (const Value& v : c.values) {
      SCOPED_TRACE(v.name);
      // The script prints names with their spaces as underscores.
      std::string printed = v.name;
      std::replace(printed.begin(), printed.end(), ' ', '_');
      ASSERT_EQ(readings.values.count({c.name, printed}), 1u) << result.output;
      // Ardour keeps values as 32-bit floats.
      EXPECT_NEAR(readings.values.at({c.name, printed}), v.value,
                  1e-5 * (1 + v.value));
    }
    // Ardour 7.3 keeps the Preset parameter to itself; were it shown, it
    // would be the preset's number.
    if (readings.values.count({c.name, "Preset"}) == 1) {
      EXPECT_EQ(
          uriOf(static_cast<size_t>(readings.values.at({c.name, "Preset"}))),
          uris[c.name]);
    }
    expectLevels(readings, c.name, Expect::kTremolo, result.output);
    if (c.segments.empty()) {
      expectRolling(c.heard, readings, result.output);
    } else {
      expectSegments(c.name, 4.0, c.segments, readings, result.output);
    }
  }

  // With the engine stopped, Ardour's controls took the values set before,
  // and then the preset's, read at once after load_preset: the controller
  // told Ardour of them as edits from inside its setParamNormalized.
  for (const auto& [name, values, preset] :
       {std::tuple("before-stopped", stoppedBefore, ""),
        std::tuple("stopped", stoppedValues, stoppedPreset)}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(readings.chosen.count(name), 1u) << result.output;
    if (*preset != '\0') EXPECT_EQ(readings.chosen.at(name).label, preset);
    std::cout << "Ardour, its engine stopped, reads " << name << ':';
    for (const Value& v : values) {
      SCOPED_TRACE(v.name);
      ASSERT_EQ(readings.values.count({name, v.name}), 1u) << result.output;
      std::cout << ' ' << v.name << '=' << readings.values.at({name, v.name});
      EXPECT_NEAR(readings.values.at({name, v.name}), v.value,
                  1e-5 * (1 + v.value));
    }
    std::cout << '\n';
  }
}

#ifdef QUORVEL_ARDOUR_GUI
// Ardour's own window for a session, on an X server of the test's own.
const fs::path kArdour = "/usr/bin/ardour";
// The size button's centre in panel units (the header's, between the preset
// and Bypass), and the panel's size at 100 %.
constexpr int kSizeButtonX = 464 + 72 / 2;
constexpr int kSizeButtonY = 12 + 20 / 2;
constexpr int kPanelWidth = 696;
constexpr int kPanelHeight = 380;

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A first run of Ardour's window that asks nothing: it has been here before,
// and starts its dummy engine (which it otherwise hides) at once, as the
// sessions the script saves were made with.
void prepareArdourConfiguration(const fs::path& home) {
  const fs::path config = home / ".config/ardour7";
  writeText(config / ".a7", "");
  writeText(config / "config",
            R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Sine Wave"
               input-device="Sine Wave" output-device="Sine Wave"
               sample-rate="48000" buffer-size="512" n-periods="2"
               input-latency="0" output-latency="0" input-channels="0"
               output-channels="0" active="1" use-buffered-io="0"
               midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
)xml");
}

// Records Quorvel's own window as open in the session the script saved
// (which has no record of windows), as Ardour keeps it for a session
// closed with the window open: Ardour then opens it with the session.
void markPluginWindowOpen(const fs::path& session) {
  std::string xml = readFile(session);
  std::smatch route, processor;
  ASSERT_TRUE(std::regex_search(
      xml, route, std::regex("<Route [^>]* id=\"(\\d+)\" name=\"Sine\"")))
      << xml;
  ASSERT_TRUE(std::regex_search(
      xml, processor, std::regex("<Processor id=\"(\\d+)\" name=\"Quorvel\"")))
      << xml;
  ASSERT_EQ(xml.find("<Extra>"), std::string::npos);
  const std::string window = "<Extra><UI><Window name=\"P-" + route[1].str() +
                             "-" + processor[1].str() +
                             "\" visible=\"1\" x-off=\"0\" y-off=\"0\" "
                             "x-size=\"-1\" y-size=\"-1\" custom-ui=\"1\"/>"
                             "</UI></Extra>\n";
  const size_t end = xml.rfind("</Session>");
  ASSERT_NE(end, std::string::npos);
  xml.insert(end, window);
  writeText(session, xml);
}

// The first number `pattern` finds in `file`, or -1.
double numberIn(const fs::path& file, const std::regex& pattern) {
  std::error_code ignored;
  if (!fs::exists(file, ignored)) return -1;
  const std::string text = readFile(file);
  std::smatch found;
  if (!std::regex_search(text, found, pattern)) return -1;
  return std::stod(found[1].str());
}

// Whether `image` shows a drawn panel rather than a blank window.
bool drawn(const Image& image) {
  std::vector<std::uint32_t> colours(image.pixels);
  std::sort(colours.begin(), colours.end());
  return std::unique(colours.begin(), colours.end()) - colours.begin() > 64;
}

// The plug-in's own window inside Ardour's window `top`: the innermost of
// the panel's size at `percent`, or 0.
std::uint32_t panelIn(Desktop& desktop, std::uint32_t top, int percent) {
  std::uint32_t panel = 0;
  for (std::uint32_t w : desktop.descendants(top)) {
    const Geometry g = desktop.geometry(w);
    if (g.width == kPanelWidth * percent / 100 &&
        g.height == kPanelHeight * percent / 100) {
      panel = w;
    }
  }
  return panel;
}

// Polls `done` every 100 ms for at most `limit`.
bool within(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// In Ardour's own window, on an X server the test starts: the session opens
// with Quorvel's window, a value typed into Rate's display reaches the saved
// session (Ardour's record and the plug-in's own state), the space bar in
// the plug-in's window rolls the transport while no field is open, and the
// size button makes Ardour's window take the larger panel.
TEST_F(ArdourTest, PanelInArdoursWindowTakesTypedValuesSpaceAndSizes) {
  ASSERT_NO_FATAL_FAILURE(install());
  RunResult scanned = scan();
  ASSERT_NE(scanned.output.find("Found Plugin: Quorvel"), std::string::npos)
      << scanned.output;
  const fs::path folder = sandbox.home() / "window";
  const fs::path session = folder / "quorvel.ardour";
  RunResult made = runSession(sandbox, folder, {"made:Rate=4,Session=save"});
  ASSERT_TRUE(made.exitedWith(0)) << made.output;
  ASSERT_NO_FATAL_FAILURE(markPluginWindowOpen(session));
  prepareArdourConfiguration(sandbox.home());

  // Rate's value display, in panel units, from the installed panel.
  const std::string uidesc =
      readFile(bundle() / "Contents/Resources/editor.uidesc");
  std::smatch rate;
  ASSERT_TRUE(std::regex_search(
      uidesc, rate,
      std::regex("class=\"CParamDisplay\" origin=\"(\\d+), (\\d+)\" "
                 "size=\"(\\d+), (\\d+)\" control-tag=\"Rate\"")));
  const int rateX = std::stoi(rate[1]) + std::stoi(rate[3]) / 2;
  const int rateY = std::stoi(rate[2]) + std::stoi(rate[4]) / 2;

  VirtualDisplay display;
  ASSERT_TRUE(display.running());
  PtySession::Options options;
  options.argv = {kArdour, "-n", "-a", session.string()};
  options.env = hostEnvironment(sandbox.home());
  options.env.push_back("DISPLAY=" + display.name());
  sandbox.enter(options);
  PtySession ardour(options);
  Desktop desktop;
  ASSERT_TRUE(desktop.ok());

  std::uint32_t top = 0;
  std::uint32_t panel = 0;
  ASSERT_TRUE(within(std::chrono::seconds(120),
                     [&] {
                       top = desktop.topLevelNamed("Quorvel");
                       panel = top == 0 ? 0 : panelIn(desktop, top, 100);
                       return panel != 0 && drawn(desktop.capture(panel));
                     }))
      << "no Quorvel window\n"
      << ardour.output();
  const Geometry before = desktop.geometry(top);
  Geometry at = desktop.geometry(panel);

  // No window manager: the pointer stays over the panel, whose window the
  // keys reach while it selects them, that is while its field is open.
  ASSERT_FALSE(desktop.selectsKeys(panel));
  desktop.click(at.x + rateX, at.y + rateY);
  EXPECT_TRUE(within(std::chrono::seconds(20), [&] {
    return desktop.selectsKeys(panel);
  })) << "no field opened";
  desktop.typeText("2.5\n");
  EXPECT_TRUE(within(std::chrono::seconds(20), [&] {
    return !desktop.selectsKeys(panel);
  })) << "the field did not close";
  desktop.pressKey(' ');

  desktop.click(at.x + kSizeButtonX, at.y + kSizeButtonY);
  std::uint32_t larger = 0;
  EXPECT_TRUE(within(std::chrono::seconds(20), [&] {
    larger = panelIn(desktop, top, 125);
    return larger != 0;
  })) << "the panel did not take 125 %";
  const Geometry after = desktop.geometry(top);
  EXPECT_EQ(after.width, before.width + kPanelWidth / 4);
  EXPECT_EQ(after.height, before.height + kPanelHeight / 4);

  // Saves (Ctrl+S, the pointer still over the panel) until the session holds
  // the typed value and the transport's moved position.
  const std::regex rateSaved(
      "<Controllable name=\"Rate\" id=\"\\d+\" flags=\"[^\"]*\" "
      "value=\"([0-9][0-9.]*)\"");
  const std::regex playhead("<Editor [^>]* playhead=\"(\\d+)\"");
  double savedRate = -1;
  double rolled = -1;
  within(std::chrono::seconds(30), [&] {
    desktop.pressKey('s', true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    savedRate = numberIn(session, rateSaved);
    rolled = numberIn(folder / "instant.xml", playhead);
    return savedRate == 2.5 && rolled > 0;
  });
  EXPECT_EQ(savedRate, 2.5);
  EXPECT_GT(rolled, 0) << "the transport did not roll";

  desktop.pressKey(' ');
  desktop.pressKey('q', true);
  RunResult quit = ardour.finish(std::chrono::seconds(60));
  EXPECT_TRUE(quit.exitedWith(0)) << quit.status;

  // The plug-in's own state holds the typed value.
  RunResult reopening = runSession(sandbox, folder, {"reopened:"});
  ASSERT_TRUE(reopening.exitedWith(0)) << reopening.output;
  const SessionReadings reopened = parseReadings(reopening.output);
  ASSERT_EQ(reopened.values.count({"reopened", "Rate"}), 1u)
      << reopening.output;
  EXPECT_NEAR(reopened.values.at({"reopened", "Rate"}), 2.5, 1e-5);
}
#endif  // QUORVEL_ARDOUR_GUI

}  // namespace
