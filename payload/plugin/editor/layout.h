// Written by payload/make_archive.py from the data it also writes
// into editor.uidesc; do not edit.
#ifndef QUORVEL_PLUGIN_EDITOR_LAYOUT_H_
#define QUORVEL_PLUGIN_EDITOR_LAYOUT_H_

namespace quorvel::layout {

constexpr int kPanelWidth = 696;
constexpr int kPanelHeight = 380;

// The pictures in the bundle's Resources folder, each also with a
// _2x copy at twice the size.
enum Picture {
  kBackground,
  kHeader,
  kLogo,
  kKnob,
  kKnobTrack,
  kKnobArc,
  kValueDisplay,
  kSwitchOff,
  kSwitchOn,
  kDivisionDisplay,
  kDivisionArrows,
  kBypassButton,
  kLedOff,
  kLedOn,
  kMeterBackground,
  kMeterFill,
  kMeterScale,
  kPictureCount,
  kNoPicture = kPictureCount,
};

struct PictureFile {
  const char* name;  // without .png
  int width;
  int height;
};

constexpr PictureFile kPictureFiles[kPictureCount] = {
    {"background", 696, 380},
    {"header", 696, 44},
    {"logo", 36, 36},
    {"knob", 64, 64},
    {"knob_track", 96, 96},
    {"knob_arc", 96, 96},
    {"value_display", 100, 22},
    {"switch_off", 48, 24},
    {"switch_on", 48, 24},
    {"division_display", 120, 24},
    {"division_arrows", 120, 24},
    {"bypass_button", 28, 28},
    {"led_off", 16, 16},
    {"led_on", 16, 16},
    {"meter_background", 12, 296},
    {"meter_fill", 12, 296},
    {"meter_scale", 10, 296},
};

enum class ViewKind {
  kPicture,
  kLabel,
  kLed,
  kButton,
  kKnob,
  kValue,
  kSwitch,
  kStepper,
  kMeter,
  kArea,
  kWave,
};

// Colours of text, 0 to 1.
struct Colour {
  double red;
  double green;
  double blue;
};

// The parameter that chooses a factory preset: its display also
// says whether the values differ from the chosen preset's.
constexpr int kPresetParameter = 10;

// The Shape parameter and its Pattern entry, and the Pattern's step
// levels (ids kFirstStepParameter on): when Shape is Pattern, the
// wave display shows them as bars and edits them.
constexpr int kShapeParameter = 6;
constexpr int kPatternEntry = 6;
constexpr int kFirstStepParameter = 13;
constexpr int kStepParameterCount = 16;

// The right channel's curve on the wave display; the left's is in
// the display's own colour.
constexpr Colour kRightCurve = {0.42, 0.74, 1.0};

// One view: where it is, the parameter it shows (-1 for none), its
// pictures in the order editor.uidesc names them, and its text.
struct View {
  ViewKind kind;
  int x;
  int y;
  int width;
  int height;
  int parameter;
  Picture pictures[3];
  const char* text;
  int textSize;
  Colour colour;
};

constexpr View kViews[] = {
    {ViewKind::kPicture, 0, 0, 696, 44, -1, {kHeader, kNoPicture, kNoPicture}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kPicture, 8, 4, 36, 36, -1, {kLogo, kNoPicture, kNoPicture}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kLabel, 48, 14, 160, 16, -1, {kNoPicture, kNoPicture, kNoPicture}, "QUORVEL 1.1.7", 14, {0.85, 0.86, 0.9}},
    {ViewKind::kStepper, 248, 10, 200, 24, 10, {kNoPicture, kNoPicture, kNoPicture}, "", 10, {0.55, 0.95, 0.75}},
    {ViewKind::kArea, 556, 8, 124, 28, 2, {kNoPicture, kNoPicture, kNoPicture}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kLabel, 556, 17, 64, 10, -1, {kNoPicture, kNoPicture, kNoPicture}, "BYPASS", 9, {0.85, 0.86, 0.9}},
    {ViewKind::kLed, 626, 14, 16, 16, 2, {kLedOff, kLedOn, kNoPicture}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kButton, 652, 8, 28, 28, 2, {kBypassButton, kNoPicture, kNoPicture}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kLabel, 30, 60, 100, 12, -1, {kNoPicture, kNoPicture, kNoPicture}, "RATE", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kKnob, 32, 78, 96, 96, 0, {kKnobTrack, kKnobArc, kKnob}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kValue, 30, 182, 100, 22, 0, {kValueDisplay, kNoPicture, kNoPicture}, "", 10, {0.55, 0.95, 0.75}},
    {ViewKind::kLabel, 152, 220, 100, 12, -1, {kNoPicture, kNoPicture, kNoPicture}, "DEPTH", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kKnob, 154, 238, 96, 96, 1, {kKnobTrack, kKnobArc, kKnob}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kValue, 152, 342, 100, 22, 1, {kValueDisplay, kNoPicture, kNoPicture}, "", 10, {0.55, 0.95, 0.75}},
    {ViewKind::kLabel, 270, 220, 100, 12, -1, {kNoPicture, kNoPicture, kNoPicture}, "SMOOTHING", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kKnob, 272, 238, 96, 96, 7, {kKnobTrack, kKnobArc, kKnob}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kValue, 270, 342, 100, 22, 7, {kValueDisplay, kNoPicture, kNoPicture}, "", 10, {0.55, 0.95, 0.75}},
    {ViewKind::kLabel, 388, 220, 100, 12, -1, {kNoPicture, kNoPicture, kNoPicture}, "SYMMETRY", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kKnob, 390, 238, 96, 96, 12, {kKnobTrack, kKnobArc, kKnob}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kValue, 388, 342, 100, 22, 12, {kValueDisplay, kNoPicture, kNoPicture}, "", 10, {0.55, 0.95, 0.75}},
    {ViewKind::kLabel, 510, 60, 100, 12, -1, {kNoPicture, kNoPicture, kNoPicture}, "SPREAD", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kKnob, 512, 78, 96, 96, 8, {kKnobTrack, kKnobArc, kKnob}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kValue, 510, 182, 100, 22, 8, {kValueDisplay, kNoPicture, kNoPicture}, "", 10, {0.55, 0.95, 0.75}},
    {ViewKind::kLabel, 510, 220, 100, 12, -1, {kNoPicture, kNoPicture, kNoPicture}, "OFFSET", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kKnob, 512, 238, 96, 96, 9, {kKnobTrack, kKnobArc, kKnob}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kValue, 510, 342, 100, 22, 9, {kValueDisplay, kNoPicture, kNoPicture}, "", 10, {0.55, 0.95, 0.75}},
    {ViewKind::kLabel, 20, 240, 120, 12, -1, {kNoPicture, kNoPicture, kNoPicture}, "SYNC", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kSwitch, 56, 258, 48, 24, 3, {kSwitchOff, kSwitchOn, kNoPicture}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kLabel, 20, 300, 120, 12, -1, {kNoPicture, kNoPicture, kNoPicture}, "DIVISION", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kStepper, 20, 318, 120, 24, 4, {kDivisionDisplay, kDivisionArrows, kNoPicture}, "", 10, {0.55, 0.95, 0.75}},
    {ViewKind::kLabel, 260, 60, 120, 12, -1, {kNoPicture, kNoPicture, kNoPicture}, "SHAPE", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kStepper, 260, 78, 120, 24, 6, {kDivisionDisplay, kDivisionArrows, kNoPicture}, "", 10, {0.55, 0.95, 0.75}},
    {ViewKind::kWave, 172, 112, 296, 92, 11, {kNoPicture, kNoPicture, kNoPicture}, "", 10, {0.96, 0.58, 0.18}},
    {ViewKind::kLabel, 640, 50, 42, 10, -1, {kNoPicture, kNoPicture, kNoPicture}, "OUT", 9, {0.85, 0.86, 0.9}},
    {ViewKind::kPicture, 646, 64, 10, 296, -1, {kMeterScale, kNoPicture, kNoPicture}, "", 10, {0.85, 0.86, 0.9}},
    {ViewKind::kMeter, 660, 64, 12, 296, 5, {kMeterBackground, kMeterFill, kNoPicture}, "", 10, {0.85, 0.86, 0.9}},
};
constexpr int kViewCount = sizeof kViews / sizeof kViews[0];

}  // namespace quorvel::layout

#endif  // QUORVEL_PLUGIN_EDITOR_LAYOUT_H_
