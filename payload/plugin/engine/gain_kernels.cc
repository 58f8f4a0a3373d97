#include "plugin/engine/gain_kernels.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quorvel {
namespace {

// The loops are kept plain, one simple operation after another on arrays,
// so that the compiler makes vector instructions of them. Two things help
// it: the tables and depths are the plug-in's own, never the host's buffers,
// which the loops say (restrict); and a peak is found by comparing the
// magnitudes' bits as integers, which keep the order of the numbers (a NaN
// comes out above any) and compare in vector registers, where floating-point
// maxima, which must mind NaN and the sign of zero, would not.

// The integer as wide as a sample.
template <typename Sample>
using BitsOf =
    std::conditional_t<sizeof(Sample) == 4, std::int32_t, std::int64_t>;

// The bits of |value|.
template <typename Sample>
[[gnu::always_inline]] inline BitsOf<Sample> magnitudeBits(Sample value) {
  BitsOf<Sample> bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits & ~(BitsOf<Sample>{1} << (8 * sizeof bits - 1));
}

template <typename Sample>
[[gnu::always_inline]] inline double sampleOf(BitsOf<Sample> bits) {
  Sample value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Sample `k` of both channels turned by `gain`; returns the larger of `top`
// and the magnitudes written.
template <typename Sample>
[[gnu::always_inline]] inline BitsOf<Sample> turnSample(
    Sample gain, const Sample* left, const Sample* right, Sample* toLeft,
    Sample* toRight, int k, BitsOf<Sample> top) {
  const Sample l = left[k] * gain, r = right[k] * gain;
  toLeft[k] = l;
  toRight[k] = r;
  const BitsOf<Sample> bits =
      magnitudeBits(l) > magnitudeBits(r) ? magnitudeBits(l) : magnitudeBits(r);
  return bits > top ? bits : top;
}

// gain = 1 - h + h * cos, the same depth for every sample.
template <typename Sample>
[[gnu::always_inline]] inline double turnSteady(
    const Sample* __restrict cosTable, const Sample* __restrict sinTable,
    Sample halfDepth, Sample cellCos, Sample cellSin, const Sample* left,
    const Sample* right, Sample* toLeft, Sample* toRight, int count) {
  const Sample offset = 1 - halfDepth;
  const Sample cosScale = halfDepth * cellCos;
  const Sample sinScale = -halfDepth * cellSin;
  BitsOf<Sample> top = 0;
  for (int k = 0; k < count; ++k) {
    const Sample gain =
        offset + cosScale * cosTable[k] + sinScale * sinTable[k];
    top = turnSample(gain, left, right, toLeft, toRight, k, top);
  }
  return sampleOf<Sample>(top);
}

// gain = 1 + h[k] * (cos - 1), a depth for each sample.
template <typename Sample>
[[gnu::always_inline]] inline double turnMoving(
    const Sample* __restrict cosTable, const Sample* __restrict sinTable,
    const Sample* __restrict halfDepths, Sample cellCos, Sample cellSin,
    const Sample* left, const Sample* right, Sample* toLeft, Sample* toRight,
    int count) {
  BitsOf<Sample> top = 0;
  for (int k = 0; k < count; ++k) {
    const Sample cosine = cellCos * cosTable[k] - cellSin * sinTable[k];
    const Sample gain = 1 + halfDepths[k] * (cosine - 1);
    top = turnSample(gain, left, right, toLeft, toRight, k, top);
  }
  return sampleOf<Sample>(top);
}

template <typename Sample>
[[gnu::always_inline]] inline double turn(const Lfo::Curve<Sample>& curve,
                                          int channels, const Sample* const* in,
                                          Sample* const* out, int count) {
  const Sample* left = in[0];
  const Sample* right = in[channels - 1];
  Sample* toLeft = out[0];
  Sample* toRight = out[channels - 1];
  if (curve.halfDepths == nullptr) {
    return turnSteady(curve.cosTable, curve.sinTable, curve.halfDepth,
                      curve.cellCos, curve.cellSin, left, right, toLeft,
                      toRight, count);
  }
  return turnMoving(curve.cosTable, curve.sinTable, curve.halfDepths,
                    curve.cellCos, curve.cellSin, left, right, toLeft, toRight,
                    count);
}

template <typename Value>
[[gnu::always_inline]] inline void line(Value* out, int count, Value from,
                                        Value step) {
  for (int k = 0; k < count; ++k) out[k] = from + static_cast<Value>(k) * step;
}

template <typename Sample>
[[gnu::always_inline]] inline double peak(const Sample* samples, int count) {
  BitsOf<Sample> top = 0;
  for (int k = 0; k < count; ++k) {
    const BitsOf<Sample> bits = magnitudeBits(samples[k]);
    top = bits > top ? bits : top;
  }
  return sampleOf<Sample>(top);
}

// The forms: the same loops compiled for any x86-64 processor, and for
// x86-64-v3 (AVX2, FMA and their companions).
template <typename Sample>
double turnPlain(const Lfo::Curve<Sample>& curve, int channels,
                 const Sample* const* in, Sample* const* out, int count) {
  return turn(curve, channels, in, out, count);
}

template <typename Sample>
__attribute__((target("arch=x86-64-v3"))) double turnAvx2(
    const Lfo::Curve<Sample>& curve, int channels, const Sample* const* in,
    Sample* const* out, int count) {
  return turn(curve, channels, in, out, count);
}

template <typename Value>
void linePlain(Value* out, int count, Value from, Value step) {
  line(out, count, from, step);
}

template <typename Value>
__attribute__((target("arch=x86-64-v3"))) void lineAvx2(Value* out, int count,
                                                        Value from,
                                                        Value step) {
  line(out, count, from, step);
}

template <typename Sample>
double peakPlain(const Sample* samples, int count) {
  return peak(samples, count);
}

template <typename Sample>
__attribute__((target("arch=x86-64-v3"))) double peakAvx2(const Sample* samples,
                                                          int count) {
  return peak(samples, count);
}

// The form chosen when the module is loaded, so that the audio thread never
// waits on a first-use check. A build may insist on the plain form (the
// tests' sanitized module does, so that every host test runs each form).
const KernelForm* chooseKernels() {
#ifdef QUORVEL_PLAIN_KERNELS
  return &kPlainKernels;
#else
  return hasAvx2AndFma() ? &kAvx2Kernels : &kPlainKernels;
#endif
}

const KernelForm* const chosen = chooseKernels();

}  // namespace

const KernelForm kPlainKernels = {
    "plain",           turnPlain<float>, turnPlain<double>, linePlain<float>,
    linePlain<double>, peakPlain<float>, peakPlain<double>,
};

const KernelForm kAvx2Kernels = {
    "AVX2",           turnAvx2<float>, turnAvx2<double>, lineAvx2<float>,
    lineAvx2<double>, peakAvx2<float>, peakAvx2<double>,
};

bool hasAvx2AndFma() {
  // Detection may run before the library's own initialisation has.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

const KernelForm& chosenKernels() { return *chosen; }

double applyCurve(const Lfo::Curve<float>& curve, int channels,
                  const float* const* in, float* const* out, int count) {
  return chosen->applyCurve32(curve, channels, in, out, count);
}

double applyCurve(const Lfo::Curve<double>& curve, int channels,
                  const double* const* in, double* const* out, int count) {
  return chosen->applyCurve64(curve, channels, in, out, count);
}

void applyGains(const double* gains, const float* in, float* out, int count) {
  for (int k = 0; k < count; ++k) {
    out[k] = in[k] * static_cast<float>(gains[k]);
  }
}

void applyGains(const double* gains, const double* in, double* out, int count) {
  for (int k = 0; k < count; ++k) out[k] = in[k] * gains[k];
}

void fillLine(float* out, int count, float from, float step) {
  chosen->fillLine32(out, count, from, step);
}

void fillLine(double* out, int count, double from, double step) {
  chosen->fillLine64(out, count, from, step);
}

double peakOf(const float* samples, int count) {
  return chosen->peakOf32(samples, count);
}

double peakOf(const double* samples, int count) {
  return chosen->peakOf64(samples, count);
}

}  // namespace quorvel
