/*
 * Checks the loops that apply a tremolo curve, fill a line and find a peak, in a plain and an AVX2
 * form, against the same sums worked out one sample at a time in double. The form under test is a
 * table of functions given as the test's parameter. Overloads pick its 32-bit or 64-bit entry from
 * the sample type, so that one templated check serves both sizes. Two tests outside the fixture
 * cover the choice of form by processor and the plain product of gains and samples.
 */
#include "plugin/engine/gain_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace quorvel {
namespace {

constexpr double kPi = 3.141592653589793;

// A form of the loops, as a test's parameter, printed by its name.
struct Form {
  // SetUp compares this address with &kAvx2Kernels, so it must point at the table itself: a copy
  // would not be skipped on a processor without AVX2.
  const KernelForm* kernels;

  // GoogleTest finds this by argument-dependent lookup; without it a failure would show the
  // parameter as raw bytes.
  friend void PrintTo(const Form& form, std::ostream* out) {
    *out << form.kernels->name;
  }
};

// Each test runs once for each form of the loops, called directly; the AVX2
// form only on a processor that has AVX2 and FMA.
class GainKernelsTest : public testing::TestWithParam<Form> {
 protected:
  // A skip in SetUp keeps GoogleTest from running the test's body, so no AVX2 instruction is
  // reached on a processor that lacks it.
  void SetUp() override {
    if (GetParam().kernels == &kAvx2Kernels && !hasAvx2AndFma()) {
      GTEST_SKIP() << "this processor has no AVX2 and FMA, so the AVX2 form "
                      "of the loops cannot run here";
    }
  }
  const KernelForm& form() const { return *GetParam().kernels; }
};

INSTANTIATE_TEST_SUITE_P(Forms, GainKernelsTest,
                         testing::Values(Form{&kPlainKernels},
                                         Form{&kAvx2Kernels}));

// The loops of one form for samples of one size.
double formApplyCurve(const KernelForm& form, const Lfo::Curve<float>& curve,
                      int channels, const float* const* in, float* const* out,
                      int count) {
  return form.applyCurve32(curve, channels, in, out, count);
}
double formApplyCurve(const KernelForm& form, const Lfo::Curve<double>& curve,
                      int channels, const double* const* in, double* const* out,
                      int count) {
  return form.applyCurve64(curve, channels, in, out, count);
}
void formFillLine(const KernelForm& form, float* out, int count, float from,
                  float step) {
  form.fillLine32(out, count, from, step);
}
void formFillLine(const KernelForm& form, double* out, int count, double from,
                  double step) {
  form.fillLine64(out, count, from, step);
}
double formPeakOf(const KernelForm& form, const float* samples, int count) {
  return form.peakOf32(samples, count);
}
double formPeakOf(const KernelForm& form, const double* samples, int count) {
  return form.peakOf64(samples, count);
}

template <typename Sample>
const char* bitsOf() {
  return sizeof(Sample) == 4 ? "32-bit" : "64-bit";
}

// What the gains may be off by, from rounding in the samples' precision.
template <typename Sample>
double roundingOf() {
  // An absolute bound is enough because the inputs stay within 0.9 and the gains within 0 to 1. It
  // is about 8 epsilons of a float, or 45 of a double.
  return sizeof(Sample) == 4 ? 1e-6 : 1e-14;
}

struct CurveCase {
  const char* what;
  int channels;
  bool inPlace;
  bool depths;  // a depth for each sample, or one for all
  int count;
  // first + count must not pass Lfo::kCell, the length of the tables; 211 + 301 reaches 512.
  int first;  // where in the cell, and in the buffers, the samples start
};

// An AVX2 register holds 8 floats or 4 doubles, so 512 divides evenly while 37 leaves 5 floats or
// 1 double over, and 7 floats do not fill one register. Odd starts such as 3 and 211 also put the
// pointers off a register's alignment.
const CurveCase kCurveCases[] = {
    {"stereo, steady", 2, false, false, 512, 0},
    {"stereo, steady, in place", 2, true, false, 512, 0},
    {"stereo, depths", 2, false, true, 512, 0},
    {"stereo, depths, in place", 2, true, true, 512, 0},
    {"mono, steady", 1, false, false, 512, 0},
    {"mono, steady, in place", 1, true, false, 512, 0},
    {"mono, depths", 1, false, true, 512, 0},
    {"mono, depths, in place", 1, true, true, 512, 0},
    {"stereo, steady, 37 from sample 3", 2, false, false, 37, 3},
    {"stereo, depths, 13 from sample 1, in place", 2, true, true, 13, 1},
    {"mono, steady, 7 from sample 200", 1, false, false, 7, 200},
    {"stereo, depths, 301 from sample 211", 2, false, true, 301, 211},
    {"mono, one sample", 1, false, false, 1, 0},
    {"stereo, no samples", 2, false, false, 0, 0},
};

// Runs one case of applyCurve at `halfDepth` (or at depths around it) and
// checks every sample written against the gains worked out plainly in
// double from the same tables, and the peak against what was written.
template <typename Sample>
void checkCurve(const KernelForm& form, const CurveCase& c, double halfDepth) {
  SCOPED_TRACE(testing::Message() << c.what << ", " << bitsOf<Sample>()
                                  << ", half depth " << halfDepth);
  // One AVX2 register of floats, or two of doubles: a store that runs a whole vector past the end
  // lands here and is seen.
  constexpr int kGuard = 8;
  const int size = c.first + c.count + kGuard;
  std::vector<Sample> cosTable(Lfo::kCell), sinTable(Lfo::kCell);
  std::vector<Sample> halves(size);
  for (int k = 0; k < Lfo::kCell; ++k) {
    cosTable[k] = static_cast<Sample>(std::cos(2 * kPi * 0.00731 * k));
    sinTable[k] = static_cast<Sample>(std::sin(2 * kPi * 0.00731 * k));
  }
  for (int k = 0; k < size; ++k) {
    // Swings between 0.2 and 1 times halfDepth, so with 0.5 the halves run from 0.1 to 0.5 and the
    // gains stay at or above 0.
    halves[k] =
        static_cast<Sample>(halfDepth * (0.6 + 0.4 * std::sin(k / 9.0)));
  }
  Lfo::Curve<Sample> curve;
  curve.halfDepth = static_cast<Sample>(halfDepth);
  // Shifted by `first` like the tables and channels, so index 0 of each pointer means the same
  // sample. Null selects the single halfDepth.
  curve.halfDepths = c.depths ? halves.data() + c.first : nullptr;
  curve.cellCos = static_cast<Sample>(std::cos(2 * kPi * 0.37));
  curve.cellSin = static_cast<Sample>(std::sin(2 * kPi * 0.37));
  curve.cosTable = cosTable.data() + c.first;
  curve.sinTable = sinTable.data() + c.first;

  // Channels as a host hands them: a sine, and a slow line below zero.
  std::vector<Sample> in[2], out[2];
  for (int ch = 0; ch < 2; ++ch) {
    in[ch].resize(size);
    for (int k = 0; k < size; ++k) {
      in[ch][k] = static_cast<Sample>(ch == 0 ? 0.9 * std::sin(0.1 * k + 0.3)
                                              : -0.6 + 0.001 * k);
    }
    // The results stay below 1 in magnitude, so a 7 can only be a sample that was not written.
    out[ch].assign(size, static_cast<Sample>(7));
  }
  // Taken before the loops run, since in place they overwrite the input that the expected values
  // need.
  const std::vector<Sample> original[2] = {in[0], in[1]};
  const Sample* from[2];
  Sample* to[2];
  // Only the channels in use get pointers, so in a mono case the loops must not read the second
  // entry.
  for (int ch = 0; ch < c.channels; ++ch) {
    from[ch] = in[ch].data() + c.first;
    to[ch] = (c.inPlace ? in[ch] : out[ch]).data() + c.first;
  }

  const double peak =
      formApplyCurve(form, curve, c.channels, from, to, c.count);

  // Stays 0 when there are no samples, which is then the peak expected.
  double written = 0.0;
  for (int ch = 0; ch < c.channels; ++ch) {
    const std::vector<Sample>& result = c.inPlace ? in[ch] : out[ch];
    for (int n = 0; n < size; ++n) {
      const int k = n - c.first;
      if (k < 0 || k >= c.count) {
        // Nothing outside the samples asked for.
        const Sample untouched =
            c.inPlace ? original[ch][n] : static_cast<Sample>(7);
        ASSERT_EQ(result[n], untouched) << "channel " << ch << " at " << n;
        continue;
      }
      const double half = c.depths ? halves[n] : curve.halfDepth;
      // The cosine of the cell's angle plus the sample's, by the sum formula. It starts from the
      // values already rounded to Sample, so the tolerance has to cover only the loops' own
      // arithmetic.
      const double cosine = static_cast<double>(curve.cellCos) * cosTable[n] -
                            static_cast<double>(curve.cellSin) * sinTable[n];
      // A cosine of 1 gives gain 1, and a cosine of -1 gives 1 - 2 * half: 0 for a half depth of
      // 0.5, 0.3 for 0.35.
      const double gain = 1.0 + half * (cosine - 1.0);
      // A failed ASSERT leaves checkCurve only; the remaining cases still run.
      ASSERT_NEAR(result[n], original[ch][n] * gain, roundingOf<Sample>())
          << "channel " << ch << " at " << k;
      written = std::max(written, std::fabs(static_cast<double>(result[n])));
    }
    if (!c.inPlace) {
      EXPECT_EQ(in[ch], original[ch]) << "channel " << ch;
    }
  }
  // Exact, since the peak is the magnitude of a stored sample and a float widens to double without
  // rounding.
  EXPECT_EQ(peak, written);
}

TEST_P(GainKernelsTest, ApplyCurveTurnsEachChannelByTheGains) {
  for (const CurveCase& c : kCurveCases) {
    // Full depth, a partial one, and none, where the gain is 1 throughout.
    for (double halfDepth : {0.5, 0.35, 0.0}) {
      checkCurve<float>(form(), c, halfDepth);
      checkCurve<double>(form(), c, halfDepth);
    }
  }
}

template <typename Sample>
void checkPeaks(const KernelForm& form) {
  SCOPED_TRACE(bitsOf<Sample>());
  using Limits = std::numeric_limits<Sample>;
  // Three of the smallest subnormal, so that tiny / 3 is exact too. Arithmetic that flushed
  // subnormals to zero would give a peak of 0.
  const Sample tiny = Limits::denorm_min() * 3;
  struct Case {
    const char* what;
    std::vector<Sample> samples;
    double peak;
  };
  // The ordinary values are exact in float as well as double, so one expected peak serves both
  // sizes.
  const Case cases[] = {
      {"none", {}, 0.0},
      {"one below zero", {-0.5}, 0.5},
      {"the largest below zero", {0.25, -0.75, 0.5, -0.125}, 0.75},
      {"zeros of both signs", {-0.0, 0.0, -0.0}, 0.0},
      {"subnormal", {0, -tiny, tiny / 3}, static_cast<double>(tiny)},
      {"above full scale", {1.0, -3.5, 2.0}, 3.5},
      {"infinite", {0.5, -Limits::infinity()}, Limits::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // -0.0 and 0.0 compare equal, so the sign of a zero peak is not checked. The empty vector's
    // data() may be null, and a count of 0 must not read it.
    EXPECT_EQ(
        formPeakOf(form, c.samples.data(), static_cast<int>(c.samples.size())),
        c.peak);
  }
  // Not a number comes out above any number.
  const std::vector<Sample> nan = {1.0, Limits::quiet_NaN(), -2.0};
  // The larger -2.0 after the NaN must not replace it. Comparisons with NaN are false, so whether
  // a maximum keeps one depends on the order of its operands.
  EXPECT_TRUE(std::isnan(formPeakOf(form, nan.data(), 3)));
  // The largest anywhere in runs of every length a vector loop splits into
  // a body and a tail.
  for (int count = 1; count <= 70; ++count) {
    for (int at : {0, count / 2, count - 1}) {
      SCOPED_TRACE(testing::Message()
                   << count << " samples, largest at " << at);
      std::vector<Sample> samples(count);
      for (int k = 0; k < count; ++k) {
        samples[k] = static_cast<Sample>(0.5 * std::sin(k * 1.3));
      }
      // The other samples stay within 0.5, so this is the sole largest. Being negative it also
      // tests the magnitude, and it is exact in float.
      samples[at] = static_cast<Sample>(-0.875);
      ASSERT_EQ(formPeakOf(form, samples.data(), count), 0.875);
    }
  }
}

TEST_P(GainKernelsTest, PeakIsTheLargestMagnitude) {
  checkPeaks<float>(form());
  checkPeaks<double>(form());
}

template <typename Sample>
void checkLines(const KernelForm& form) {
  struct Case {
    const char* what;
    double from;
    double step;
    int count;
  };
  const Case cases[] = {
      {"a cell rising", 0.25, 0.001, 512},
      {"an odd count", -3.0, 0.5, 37},
      {"flat", 1.0, 0.0, 5},
      {"one sample", 0.5, -0.001, 1},
      {"falling in hertz", 19.9, -0.045, 300},
      {"none", 2.0, 1.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ", " << bitsOf<Sample>());
    const Sample from = static_cast<Sample>(c.from);
    const Sample step = static_cast<Sample>(c.step);
    // Four spare samples at the end hold -7, which none of the lines would give if carried on past
    // its count.
    std::vector<Sample> out(c.count + 4, static_cast<Sample>(-7));
    formFillLine(form, out.data(), c.count, from, step);
    const double epsilon = std::numeric_limits<Sample>::epsilon();
    for (int k = 0; k < c.count; ++k) {
      // Uses the rounded start and step, so that 19.9 not being exact in float is not counted
      // against the loop.
      const double exact =
          static_cast<double>(from) + k * static_cast<double>(step);
      // The bound grows with both terms, not with their sum, which can cancel: -3 + 6 * 0.5 is 0,
      // but its scale is 6.
      const double scale = std::fabs(from) + std::fabs(k * step);
      ASSERT_NEAR(out[k], exact, 2 * epsilon * scale) << k;
    }
    for (int k = c.count; k < c.count + 4; ++k) {
      ASSERT_EQ(out[k], static_cast<Sample>(-7)) << k;
    }
  }
}

TEST_P(GainKernelsTest, FillLineDrawsAStraightLine) {
  checkLines<float>(form());
  checkLines<double>(form());
}

TEST(GainKernelsChoiceTest, TheAvx2FormWhereTheProcessorHasIt) {
  // Compares addresses, so the choice must return one of the two tables themselves.
  EXPECT_EQ(&chosenKernels(), hasAvx2AndFma() ? &kAvx2Kernels : &kPlainKernels);
}

TEST(ApplyGainsTest, TurnsSamplesOneByOne) {
  std::vector<double> gains(100), in64(100), out64(100);
  std::vector<float> in32(100), out32(100);
  for (int k = 0; k < 100; ++k) {
    gains[k] = 0.5 + 0.5 * std::cos(k / 7.0);
    // Floats near 0.1 lie about 7e-9 apart, so a detour through float would lose these steps of
    // 1e-9.
    in64[k] = 0.1 + 1e-9 * k;  // more digits than a float holds
    in32[k] = static_cast<float>(std::sin(k / 3.0));
  }
  applyGains(gains.data(), in64.data(), out64.data(), 100);
  applyGains(gains.data(), in32.data(), out32.data(), 100);
  for (int k = 0; k < 100; ++k) {
    ASSERT_EQ(out64[k], in64[k] * gains[k]) << k;
    // The gain is narrowed to float before multiplying; a product taken in double and rounded
    // afterwards could differ in the last bit.
    ASSERT_EQ(out32[k], in32[k] * static_cast<float>(gains[k])) << k;
  }
  // In place.
  applyGains(gains.data(), in64.data(), in64.data(), 100);
  EXPECT_EQ(in64, out64);
}

}  // namespace
}  // namespace quorvel
