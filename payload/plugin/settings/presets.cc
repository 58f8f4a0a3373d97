#include "plugin/settings/presets.h"

#include <cmath>

namespace quorvel {
namespace {

// Division's note values by their index in its list.
enum Note : int {
  k1_1,
  k1_2Dotted,
  k1_2,
  k1_2Triplet,
  k1_4Dotted,
  k1_4,
  k1_4Triplet,
  k1_8Dotted,
  k1_8,
  k1_8Triplet,
  k1_16Dotted,
  k1_16,
  k1_16Triplet,
  k1_32,
};

// Shape's entries by their index in its list.
enum Wave : int {
  kSine,
  kTriangle,
  kSquare,
  kRampUp,
  kRampDown,
  kRandom,
  kPattern
};

// The Pattern's 16 step levels, in percent.
struct Steps {
  double level[kPatternSteps];
};

// The default pattern: full, off, full, off, ...
constexpr Steps kOnOff = {
    {100, 0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 0}};

// One preset: its name and the plain value of every saved parameter but
// Bypass, which is off in all of them. A synced preset's Rate is the
// Division's at 120 BPM, for a host that gives no tempo. Those that leave
// Symmetry and the steps out have 50 % and the default pattern.
struct Preset {
  const char* name;
  double rate;   // Hz
  double depth;  // %
  bool sync;
  Note division;
  Wave shape;
  double smoothing;        // %
  double spread;           // degrees
  double offset;           // degrees
  double symmetry = 50.0;  // %
  Steps steps = kOnOff;
};

constexpr bool kFree = false;
constexpr bool kSynced = true;

// Names of at most 14 characters, for a small display.
constexpr Preset kPresets[] = {
    {"Default", 4.00, 50.0, kFree, k1_8, kSine, 0, 0, 0},
    // The bias tremolo of a valve amp: a steady sine in Hz.
    {"Amp Tremolo", 5.50, 65.0, kFree, k1_8, kSine, 0, 0, 0},
    // Each half note fades in from 30 % and returns softly.
    {"Gentle Swell", 1.00, 70.0, kSynced, k1_2, kRampUp, 40, 0, 0},
    // Hard on-off chops with edges just wide enough not to click.
    {"Chopper 1/8", 4.00, 100.0, kSynced, k1_8, kSquare, 5, 0, 0},
    {"Chopper 1/16", 8.00, 100.0, kSynced, k1_16, kSquare, 3, 0, 0},
    // A gate that opens on each eighth-note triplet and decays.
    {"Gate 1/8T", 6.00, 100.0, kSynced, k1_8Triplet, kRampDown, 5, 0, 0},
    {"Stutter 1/16T", 12.00, 100.0, kSynced, k1_16Triplet, kSquare, 0, 0, 0},
    // Silent on the beat, loud on the eighths between: Offset turns the
    // square half a cycle.
    {"Offbeat Chop", 2.00, 100.0, kSynced, k1_4, kSquare, 10, 0, 180},
    // The channels chop in turn: Spread puts the right half a cycle ahead.
    {"Ping-Pong 1/8", 4.00, 100.0, kSynced, k1_8, kSquare, 10, 180, 0},
    // A full sine on each side, opposite: the sound moves from side to side.
    {"Auto-Pan", 1.00, 100.0, kFree, k1_8, kSine, 0, 180, 0},
    // Five seconds from side to side, starting in the middle (Offset 90°).
    {"Slow Wide Pan", 0.20, 100.0, kFree, k1_8, kSine, 0, 180, 90},
    // A new level eight times a second, glided into; the right a quarter of
    // a cycle ahead.
    {"Random Flutter", 8.00, 40.0, kFree, k1_8, kRandom, 60, 90, 0},
    // A pulse on every dotted eighth, against the beat.
    {"Dotted Pulse", 2.67, 80.0, kSynced, k1_8Dotted, kRampDown, 10, 0, 0},
    // Ducked on each beat and swelling back, as a kick's side chain would.
    {"Sidechain Pump", 2.00, 90.0, kSynced, k1_4, kRampUp, 15, 0, 0},
    {"Soft Throb", 2.00, 60.0, kSynced, k1_4, kTriangle, 0, 0, 0},
    // A light, fast shimmer, the right a third of a cycle ahead.
    {"Stereo Shimmer", 7.00, 35.0, kFree, k1_8, kSine, 0, 120, 0},
    // A bar of sixteenths gated on and off in the rhythm of a trance pad.
    {"Trance Gate",
     0.50,
     100.0,
     kSynced,
     k1_1,
     kPattern,
     4,
     0,
     0,
     50.0,
     {{100, 0, 100, 100, 0, 100, 100, 0, 100, 0, 100, 100, 0, 100, 0, 100}}},
    // A bar held open on beats one and three and chopped short between,
    // the weight of a half-time groove.
    {"Half-Time Chop",
     0.50,
     100.0,
     kSynced,
     k1_1,
     kPattern,
     6,
     0,
     0,
     50.0,
     {{100, 100, 100, 0, 0, 0, 100, 0, 100, 100, 100, 0, 0, 0, 0, 0}}},
    // Sixteenths on and off with a triplet swing: each on-step lasts two
    // thirds of its pair.
    {"Swing Gate", 0.50, 100.0, kSynced, k1_1, kPattern, 5, 0, 0, 66.7},
    // Accented sixteenths: loud on the beat, softer between.
    {"Accent Steps",
     0.50,
     70.0,
     kSynced,
     k1_1,
     kPattern,
     10,
     0,
     0,
     50.0,
     {{100, 30, 60, 30, 100, 30, 60, 30, 100, 30, 60, 30, 100, 30, 60, 30}}},
    // A triangle loud for only a quarter of each half note: a short swell
    // on the beat, then a long quiet.
    {"Leaning Pulse", 1.00, 70.0, kSynced, k1_2, kTriangle, 0, 0, 0, 25.0},
};

static_assert(sizeof kPresets / sizeof kPresets[0] == kPresetCount,
              "kPresetCount counts the presets");

}  // namespace

const char* presetName(int index) {
  return index >= 0 && index < kPresetCount ? kPresets[index].name : nullptr;
}

double presetValue(int index, ParamId id) {
  const Preset& p = kPresets[index >= 0 && index < kPresetCount ? index : 0];
  switch (id) {
    case kRateId:
      return p.rate;
    case kDepthId:
      return p.depth;
    case kSyncId:
      return p.sync ? 1.0 : 0.0;
    case kDivisionId:
      return p.division;
    case kShapeId:
      return p.shape;
    case kSmoothingId:
      return p.smoothing;
    case kSpreadId:
      return p.spread;
    case kOffsetId:
      return p.offset;
    case kSymmetryId:
      return p.symmetry;
    default:
      if (id >= kFirstStepId && id <= kLastStepId) {
        return p.steps.level[id - kFirstStepId];
      }
      // Bypass is off.
      return 0.0;
  }
}

Settings presetSettings(int index) {
  Settings settings;
  for (ParamId id : kSavedIds) settings.plain[id] = presetValue(index, id);
  settings.preset = index;
  return settings;
}

int presetIndexOf(double plain) {
  if (!(plain > -0.5 && plain < kPresetCount - 0.5)) return 0;
  return static_cast<int>(std::lround(plain));
}

bool presetModified(const Settings& settings) {
  for (ParamId id : kSavedIds) {
    if (snapPlain(id, settings.plain[id]) !=
        snapPlain(id, presetValue(settings.preset, id))) {
      return true;
    }
  }
  return false;
}

}  // namespace quorvel
