// The controller's parameters: how it describes them, and how it turns
// their values into text and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

// UTF-8 text (no character beyond U+07FF) as UTF-16.
std::u16string utf16(const char* text) {
  std::u16string out;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
       *c != 0; ++c) {
    if ((c[0] & 0xE0) == 0xC0) {
      out.push_back(
          static_cast<char16_t>(((c[0] & 0x1F) << 6) | (c[1] & 0x3F)));
      ++c;
    } else {
      out.push_back(c[0]);
    }
  }
  return out;
}

// A host's String128 up to its end.
std::u16string wide(const vst3::char16* text) {
  std::u16string out;
  for (int i = 0; i < 128 && text[i] != 0; ++i) out.push_back(text[i]);
  return out;
}

const char* const stepTitles[] = {"Step 1",  "Step 2",  "Step 3",  "Step 4",
                                  "Step 5",  "Step 6",  "Step 7",  "Step 8",
                                  "Step 9",  "Step 10", "Step 11", "Step 12",
                                  "Step 13", "Step 14", "Step 15", "Step 16"};

TEST_F(PluginHostTest, ControllerDescribesAndConvertsItsParameters) {
  auto* controller = create<vst3::IEditController>("Component Controller Class",
                                                   vst3::kIEditControllerIid);
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->initialize(nullptr), vst3::kResultOk);
  ASSERT_EQ(controller->getParameterCount(), 29);
  struct Param {
    vst3::ParamID id;
    const char* title;
    const char* units;
    int stepCount;
    double defaultNormalized;
    int flags;
    double min, max;
  };
  // In the order the controller lists them: by id, but for Cycle position
  // and Preset, last, so that a host that leaves Bypass and the program
  // change out and counts them off the end loses only those two places.
  std::vector<Param> params = {
      {0, "Rate", "Hz", 0, rateNormalized(4.0), vst3::kCanAutomate, 0.1, 20},
      {1, "Depth", "%", 0, 0.5, vst3::kCanAutomate, 0, 100},
      {2, "Bypass", "", 1, 0.0, vst3::kCanAutomate | vst3::kIsBypass, 0, 1},
      {3, "Sync", "", 1, 0.0, vst3::kCanAutomate | vst3::kIsList, 0, 1},
      {4, "Division", "", 13, 8.0 / 13, vst3::kCanAutomate | vst3::kIsList, 0,
       13},
      {5, "Output level", "dB", 0, 0.0, vst3::kIsReadOnly, 0, 1},
      {6, "Shape", "", 6, 0.0, vst3::kCanAutomate | vst3::kIsList, 0, 6},
      {7, "Smoothing", "%", 0, 0.0, vst3::kCanAutomate, 0, 100},
      {8, "Spread", "\u00B0", 0, 0.0, vst3::kCanAutomate, 0, 180},
      {9, "Offset", "\u00B0", 0, 0.0, vst3::kCanAutomate, 0, 360},
      {12, "Symmetry", "%", 0, 0.5, vst3::kCanAutomate, 10, 90},
  };
  for (vst3::ParamID step = 1; step <= 16; ++step) {
    params.push_back({12 + step, stepTitles[step - 1], "%", 0,
                      step % 2 ? 1.0 : 0.0, vst3::kCanAutomate, 0, 100});
  }
  params.push_back(
      {11, "Cycle position", "\u00B0", 0, 0.0, vst3::kIsReadOnly, 0, 360});
  // The factory presets' program change, not automated.
  params.push_back({10, "Preset", "", 20, 0.0,
                    vst3::kIsProgramChange | vst3::kIsList, 0, 20});
  ASSERT_EQ(params.size(), 29u);
  for (int i = 0; i < static_cast<int>(params.size()); ++i) {
    const Param& expected = params[i];
    SCOPED_TRACE(expected.title);
    vst3::ParameterInfo info;
    ASSERT_EQ(controller->getParameterInfo(i, info), vst3::kResultOk);
    EXPECT_EQ(info.id, expected.id);
    EXPECT_EQ(narrow(info.title), expected.title);
    EXPECT_EQ(wide(info.units), utf16(expected.units));
    EXPECT_EQ(info.stepCount, expected.stepCount);
    EXPECT_NEAR(info.defaultNormalizedValue, expected.defaultNormalized, 1e-12);
    EXPECT_EQ(info.flags, expected.flags);
    EXPECT_NEAR(controller->getParamNormalized(info.id),
                expected.defaultNormalized, 1e-12);
    EXPECT_NEAR(controller->normalizedParamToPlain(info.id, 0), expected.min,
                1e-12);
    EXPECT_NEAR(controller->normalizedParamToPlain(info.id, 1), expected.max,
                1e-12);
    EXPECT_NEAR(controller->plainParamToNormalized(info.id, expected.max), 1,
                1e-12);
  }
  vst3::ParameterInfo none;
  EXPECT_NE(controller->getParameterInfo(29, none), vst3::kResultOk);
  EXPECT_NE(controller->getParameterInfo(-1, none), vst3::kResultOk);
  // An id past the last is no parameter.
  EXPECT_NE(controller->setParamNormalized(29, 0.5), vst3::kResultOk);
  EXPECT_EQ(controller->getParamNormalized(29), 0.0);
  vst3::String128 noText;
  EXPECT_NE(controller->getParamStringByValue(29, 0.5, noText),
            vst3::kResultOk);

  struct Text {
    vst3::ParamID id;
    double normalized;
    const char* shown;
  };
  const Text shown[] = {
      {0, rateNormalized(4.0), "4.00 Hz"},
      {0, 0.0, "0.10 Hz"},
      {0, 1.0, "20.00 Hz"},
      {1, 0.5, "50.0 %"},
      {1, 0.0, "0.0 %"},
      {1, 1.0, "100.0 %"},
      {2, 0.0, "Off"},
      {2, 1.0, "On"},
      {3, 0.0, "Off"},
      {3, 1.0, "On"},
      {4, 0.0, "1/1"},
      {4, 4.0 / 13, "1/4 dotted"},
      {4, 5.0 / 13, "1/4"},
      {4, 6.0 / 13, "1/4 triplet"},
      {4, 8.0 / 13, "1/8"},
      {4, 12.0 / 13, "1/16 triplet"},
      {4, 1.0, "1/32"},
      {5, 1.0, "0.0 dB"},
      {5, std::pow(10.0, -6.0 / 20), "-6.0 dB"},
      {5, 0.0, "-inf dB"},
      {6, 0.0, "Sine"},
      {6, 1.0 / 6, "Triangle"},
      {6, 2.0 / 6, "Square"},
      {6, 3.0 / 6, "Ramp Up"},
      {6, 4.0 / 6, "Ramp Down"},
      {6, 5.0 / 6, "Random"},
      {6, 1.0, "Pattern"},
      {7, 0.0, "0 %"},
      {7, 0.35, "35 %"},
      {7, 1.0, "100 %"},
      {8, 0.0, "0\u00B0"},
      {8, 0.5, "90\u00B0"},
      {8, 1.0, "180\u00B0"},
      {9, 0.0, "0\u00B0"},
      {9, 0.25, "90\u00B0"},
      {9, 1.0, "360\u00B0"},
      {10, 0.0, "Default"},
      {10, 9.0 / 20, "Auto-Pan"},
      {10, 15.0 / 20, "Stereo Shimmer"},
      {10, 1.0, "Leaning Pulse"},
      {11, 0.0, "0\u00B0"},
      {11, 0.75, "270\u00B0"},
      // A zero decimal is left out of Symmetry's text.
      {12, 0.0, "10 %"},
      {12, 0.5, "50 %"},
      {12, (66.7 - 10) / 80, "66.7 %"},
      {12, 1.0, "90 %"},
      {13, 1.0, "100 %"},
      {13, 0.35, "35 %"},
      {28, 0.0, "0 %"},
  };
  for (const Text& t : shown) {
    SCOPED_TRACE(t.shown);
    vst3::String128 text;
    ASSERT_EQ(controller->getParamStringByValue(t.id, t.normalized, text),
              vst3::kResultOk);
    EXPECT_EQ(wide(text), utf16(t.shown));
    // And back again.
    double normalized = -1;
    ASSERT_EQ(controller->getParamValueByString(t.id, text, normalized),
              vst3::kResultOk);
    EXPECT_NEAR(normalized, t.normalized, 1e-9);
  }
  struct Typed {
    vst3::ParamID id;
    const char* typed;
    bool accepted;
    double normalized;
  };
  const Typed typed[] = {
      {0, "12", true, rateNormalized(12)},
      {0, "0.5 hz", true, rateNormalized(0.5)},
      {0, "99 Hz", true, 1.0},
      {0, "fast", false, 0},
      {0, "4 %", false, 0},
      {1, "75%", true, 0.75},
      {1, "", false, 0},
      {2, "on", true, 1.0},
      {2, "OFF", true, 0.0},
      {2, "maybe", false, 0},
      {29, "1", false, 0},
      // Presets by name, in any case and spacing.
      {10, "auto-pan", true, 9.0 / 20},
      {10, "ChopPer 1/16", true, 4.0 / 20},
      {10, "swing gate", true, 18.0 / 20},
      {10, "Tremolo", false, 0},
      {10, "1", false, 0},
      // More decimals than the text shows are rounded to what it shows
      // (half away from zero, from the digits typed), so that a typed value
      // reads back as its own text wherever it is kept.
      {0, "4.25 Hz", true, rateNormalized(4.25)},
      {0, "0.25", true, rateNormalized(0.25)},
      {0, "19.995", true, 1.0},
      {0, "6.985", true, rateNormalized(6.99)},
      {0, "6.98499", true, rateNormalized(6.98)},
      {0, "4.2549999999", true, rateNormalized(4.25)},
      {0, "0.004", true, 0.0},
      {1, "12.75 %", true, 0.128},
      {1, "33.333", true, 0.333},
      {1, "-0.04", true, 0.0},
      {1, "99.95", true, 1.0},
      {0, "4.2.5", false, 0},
      {0, "1e3", false, 0},
      {0, ".", false, 0},
      // Note values by name, or short.
      {4, "1/4", true, 5.0 / 13},
      {4, "1/4 Dotted", true, 4.0 / 13},
      {4, "1/4d", true, 4.0 / 13},
      {4, "1/8.", true, 7.0 / 13},
      {4, "1/16T", true, 12.0 / 13},
      {4, "1/3", false, 0},
      {4, "1/4 dottedd", false, 0},
      {3, "On", true, 1.0},
      {3, "0", true, 0.0},
      {5, "-6 dB", true, std::pow(10.0, -6.0 / 20)},
      {5, "-inf", true, 0.0},
      // Shapes by name, in any case and spacing.
      {6, "ramp up", true, 0.5},
      {6, "RAMPDOWN", true, 4.0 / 6},
      {6, "Random", true, 5.0 / 6},
      {6, "pattern", true, 1.0},
      {6, "Saw", false, 0},
      // Percent and degrees, with or without their units.
      {7, "35", true, 0.35},
      {7, "35 %", true, 0.35},
      {7, "35%", true, 0.35},
      {7, "12.5 %", true, 0.13},  // whole percent, as shown
      {7, "35 Hz", false, 0},
      {8, "90", true, 0.5},
      {8, "90\u00B0", true, 0.5},
      {8, "90 \u00B0", true, 0.5},
      {8, "90 deg", true, 0.5},
      {8, "45.5", true, 46.0 / 180},  // whole degrees, as shown
      {8, "45.49", true, 45.0 / 180},
      {8, "400", true, 1.0},
      {8, "90 %", false, 0},
      {8, "90\u00B0\u00B0", false, 0},
      {9, "90", true, 0.25},
      {9, "270\u00B0", true, 0.75},
      {9, "-10", true, 0.0},
      {9, "\u00B0", false, 0},
      // Symmetry and the steps, with or without %, clamped as every value.
      {12, "35", true, 25.0 / 80},
      {12, "35 %", true, 25.0 / 80},
      {12, "66.7%", true, 56.7 / 80},
      {12, "66.66", true, 56.7 / 80},
      {12, "5", true, 0.0},
      {12, "95 %", true, 1.0},
      {12, "35 Hz", false, 0},
      {20, "60", true, 0.6},
      {20, "60 %", true, 0.6},
      {20, "60.4", true, 0.6},
      {20, "150", true, 1.0},
      {20, "on", false, 0},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.typed);
    std::u16string text = utf16(t.typed);
    double normalized = -1;
    const vst3::tresult result =
        controller->getParamValueByString(t.id, text.data(), normalized);
    EXPECT_EQ(result == vst3::kResultOk, t.accepted);
    if (t.accepted) {
      EXPECT_NEAR(normalized, t.normalized, 1e-9);
    }
  }
  // Every value's own text reads back as a value with the same text.
  for (vst3::ParamID id = 0; id < 29; ++id) {
    for (int step = 0; step <= 260; ++step) {
      const double normalized = step / 260.0;
      vst3::String128 text;
      ASSERT_EQ(controller->getParamStringByValue(id, normalized, text),
                vst3::kResultOk);
      double back = -1;
      ASSERT_EQ(controller->getParamValueByString(id, text, back),
                vst3::kResultOk)
          << narrow(text);
      vst3::String128 again;
      ASSERT_EQ(controller->getParamStringByValue(id, back, again),
                vst3::kResultOk);
      EXPECT_EQ(wide(again), wide(text)) << "id " << id << " at " << step;
    }
  }
  // Values out of range, or not numbers, come out as the nearest end.
  struct Outside {
    vst3::ParamID id;
    double value;
    double plain;       // normalizedParamToPlain(value)
    double normalized;  // plainParamToNormalized(value)
    const char* shown;  // getParamStringByValue(value)
  };
  const double nan = std::nan("");
  const Outside outside[] = {
      {0, -1.0, 0.1, 0.0, "0.10 Hz"},
      {0, 2.0, 20.0, rateNormalized(2.0), "20.00 Hz"},
      {0, nan, 0.1, 0.0, "0.10 Hz"},
      {1, 1.5, 100.0, 0.015, "100.0 %"},
      {1, nan, 0.0, 0.0, "0.0 %"},
      {2, nan, 0.0, 0.0, "Off"},
      {6, 7.0, 6.0, 1.0, "Pattern"},
      {12, 2.0, 90.0, 0.0, "90 %"},
      {12, -1.0, 10.0, 0.0, "10 %"},
      {13, nan, 0.0, 0.0, "0 %"},
      {6, nan, 0.0, 0.0, "Sine"},
      {8, -3.0, 0.0, 0.0, "0\u00B0"},
      {9, 2.0, 360.0, 2.0 / 360, "360\u00B0"},
  };
  for (const Outside& o : outside) {
    SCOPED_TRACE(testing::Message() << "id " << o.id << " at " << o.value);
    EXPECT_EQ(controller->normalizedParamToPlain(o.id, o.value), o.plain);
    EXPECT_NEAR(controller->plainParamToNormalized(o.id, o.value), o.normalized,
                1e-12);
    vst3::String128 text;
    ASSERT_EQ(controller->getParamStringByValue(o.id, o.value, text),
              vst3::kResultOk);
    EXPECT_EQ(wide(text), utf16(o.shown));
  }
  EXPECT_EQ(controller->setParamNormalized(1, 0.3), vst3::kResultOk);
  EXPECT_NEAR(controller->getParamNormalized(1), 0.3, 1e-12);
  EXPECT_EQ(controller->createView("generic"), nullptr);  // see editor_test
  EXPECT_EQ(controller->terminate(), vst3::kResultOk);
  EXPECT_EQ(controller->release(), 0u);
}

// One value, one text. The panel edits only values its texts show exactly
// (Rate at 0.01 Hz, Depth at 0.1 %, a list's entries), and typed values land
// on the same ones; hosts that keep values as 32-bit floats hand back the
// value rounded to a float. For every value the panel can reach, the text
// must not change on the way: the panel's own text (the controller's
// format, through EditTarget::text), the parameter's string for the value,
// and the string for the value as a float.
TEST_F(PluginHostTest, EveryValueThePanelReachesReadsTheSameAsAFloat) {
  auto* controller = create<vst3::IEditController>("Component Controller Class",
                                                   vst3::kIEditControllerIid);
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->initialize(nullptr), vst3::kResultOk);
  auto textOf = [controller](vst3::ParamID id, double normalized) {
    vst3::String128 text{};
    EXPECT_EQ(controller->getParamStringByValue(id, normalized, text),
              vst3::kResultOk);
    return narrow(text);
  };
  auto valueOf = [controller](vst3::ParamID id, const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    double normalized = -1;
    EXPECT_EQ(controller->getParamValueByString(id, wide.data(), normalized),
              vst3::kResultOk)
        << text;
    return normalized;
  };
  // Why: a value on a rounding boundary reads one way as a double and the
  // other as a float.
  const double boundary = controller->plainParamToNormalized(0, 6.985);
  EXPECT_NE(textOf(0, boundary), textOf(0, static_cast<float>(boundary)));

  struct Row {
    vst3::ParamID id;
    const char* name;
    int values;  // the values its text can show
  };
  const Row rows[] = {
      {0, "Rate", 1991}, {1, "Depth", 1001},    {2, "Bypass", 2},
      {3, "Sync", 2},    {4, "Division", 14},   {10, "Preset", 21},
      {6, "Shape", 7},   {12, "Symmetry", 801}, {13, "Step 1", 101},
  };
  constexpr int kSweep = 20000;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<double> reached;
    for (int step = 0; step <= kSweep; ++step) {
      // Any position of a knob or drag: the panel sends the value its text
      // shows, which is where the text typed lands.
      const double any = static_cast<double>(step) / kSweep;
      const std::string shown = textOf(row.id, any);
      const double value = valueOf(row.id, shown);
      SCOPED_TRACE(testing::Message() << "at " << any << ", " << shown);
      ASSERT_GE(value, 0.0);
      EXPECT_EQ(textOf(row.id, value), shown);
      EXPECT_EQ(textOf(row.id, static_cast<float>(value)), shown);
      // It is where its own text leads: one value for one text.
      EXPECT_EQ(valueOf(row.id, shown), value);
      if (reached.empty() || reached.back() != value) reached.push_back(value);
      if (row.values > 100) {
        // Typed with more decimals than the text shows, it lands on such a
        // value too: the one whose text is the typed value rounded.
        char typed[32];
        std::snprintf(typed, sizeof typed, "%.6f",
                      controller->normalizedParamToPlain(row.id, any));
        const double landed = valueOf(row.id, typed);
        SCOPED_TRACE(typed);
        EXPECT_EQ(valueOf(row.id, textOf(row.id, landed)), landed);
        EXPECT_EQ(textOf(row.id, static_cast<float>(landed)),
                  textOf(row.id, landed));
      }
    }
    // Every value the text shows is reached, once, in order.
    EXPECT_EQ(static_cast<int>(reached.size()), row.values);
    EXPECT_TRUE(std::is_sorted(reached.begin(), reached.end()));
    EXPECT_EQ(reached.front(), 0.0);
    EXPECT_EQ(reached.back(), 1.0);
  }
  EXPECT_EQ(controller->terminate(), vst3::kResultOk);
  EXPECT_EQ(controller->release(), 0u);
}

}  // namespace
