/*
 * Multiplies audio by gains, fills arrays with the lines, runs, raised-cosine edges and sines
 * those gains are built from, and finds peaks. Apart from the one-channel applyGains, the
 * processing functions call through `chosen`, a pointer to a table of functions that is set once
 * as the module loads. A table entry is a thin Plain or Avx2 function with a shared kernel inlined
 * into it, so the arithmetic is written once and compiled twice. The kernels that return a peak
 * carry it through the loop as integer bits and turn it back into a number at the end. Nothing but
 * `chosen` outlives a call.
 */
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
  // Clears the sign bit, the topmost one: -0.5f is 0xBF000000 and becomes 0x3F000000, the bits of
  // 0.5f. The result is never negative, so signed comparison orders it rightly and 0 serves as the
  // start of a peak.
  return bits & ~(BitsOf<Sample>{1} << (8 * sizeof bits - 1));
}

// The way back from magnitudeBits, used once after a loop. Widening a float to double is exact, so
// the peak returned is the very magnitude found; if a NaN was written, the peak is NaN.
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
  // Both samples are read before either is written. With one channel left and right are the same
  // array, and in place it is the output too: 0.5 at gain 0.5 gives 0.25 twice, where reading
  // after the first write would give 0.125.
  const Sample l = left[k] * gain, r = right[k] * gain;
  toLeft[k] = l;
  toRight[k] = r;
  const BitsOf<Sample> bits =
      magnitudeBits(l) > magnitudeBits(r) ? magnitudeBits(l) : magnitudeBits(r);
  return bits > top ? bits : top;
}

// Sample `k` of both channels, each turned by its own gain.
template <typename Sample>
[[gnu::always_inline]] inline BitsOf<Sample> turnPair(
    Sample leftGain, Sample rightGain, const Sample* left, const Sample* right,
    Sample* toLeft, Sample* toRight, int k, BitsOf<Sample> top) {
  // Reads both before writing, for the same reason as turnSample. With one channel both products
  // land in the same place and the right one stays, so the two gains must then be equal.
  const Sample l = left[k] * leftGain, r = right[k] * rightGain;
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
  // The halfDepth is multiplied into the offset and scales once, ahead of the loop, which leaves
  // two products and two sums for a gain. At halfDepth 0.5 the offset is 0.5, and the gain goes
  // from 1 at cosine 1 to 0 at cosine -1.
  const Sample offset = 1 - halfDepth;
  const Sample cosScale = halfDepth * cellCos;
  // The minus comes from cos(a + b) = cos a cos b - sin a sin b, which joins the cell's angle to
  // the table's; with it in the scale, the loop only adds.
  const Sample sinScale = -halfDepth * cellSin;
  // Zero is the bit pattern of 0.0, so a count of 0 gives a peak of 0.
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
    // Algebraically the gain of turnSteady, but the depth changes with k and cannot be folded into
    // scales beforehand. In this form a depth of 0 gives exactly 1. With 0.25 and cosine -1 it is
    // 1 + 0.25 * -2 = 0.5, as turnSteady's 0.75 - 0.25 is.
    const Sample gain = 1 + halfDepths[k] * (cosine - 1);
    top = turnSample(gain, left, right, toLeft, toRight, k, top);
  }
  return sampleOf<Sample>(top);
}

// The same two with the right channel on a cosine of its own (Spread).
template <typename Sample>
[[gnu::always_inline]] inline double turnSteadySpread(
    const Sample* __restrict cosTable, const Sample* __restrict sinTable,
    Sample halfDepth, Sample cellCos, Sample cellSin, Sample rightCos,
    Sample rightSin, const Sample* left, const Sample* right, Sample* toLeft,
    Sample* toRight, int count) {
  // The offset depends on the depth alone, so both channels share it; only the scales differ, as
  // the right channel has its own cosine and sine to combine with the same tables.
  const Sample offset = 1 - halfDepth;
  const Sample cosScale = halfDepth * cellCos;
  const Sample sinScale = -halfDepth * cellSin;
  const Sample rightCosScale = halfDepth * rightCos;
  const Sample rightSinScale = -halfDepth * rightSin;
  BitsOf<Sample> top = 0;
  for (int k = 0; k < count; ++k) {
    const Sample leftGain =
        offset + cosScale * cosTable[k] + sinScale * sinTable[k];
    const Sample rightGain =
        offset + rightCosScale * cosTable[k] + rightSinScale * sinTable[k];
    top = turnPair(leftGain, rightGain, left, right, toLeft, toRight, k, top);
  }
  return sampleOf<Sample>(top);
}

template <typename Sample>
[[gnu::always_inline]] inline double turnMovingSpread(
    const Sample* __restrict cosTable, const Sample* __restrict sinTable,
    const Sample* __restrict halfDepths, Sample cellCos, Sample cellSin,
    Sample rightCos, Sample rightSin, const Sample* left, const Sample* right,
    Sample* toLeft, Sample* toRight, int count) {
  BitsOf<Sample> top = 0;
  for (int k = 0; k < count; ++k) {
    // Both cosines come from the same table entries, combined with a different cosine and sine for
    // each channel. The depth at k is shared, so a depth of 0 leaves both channels unchanged.
    const Sample leftCos = cellCos * cosTable[k] - cellSin * sinTable[k];
    const Sample rightCosine = rightCos * cosTable[k] - rightSin * sinTable[k];
    const Sample leftGain = 1 + halfDepths[k] * (leftCos - 1);
    const Sample rightGain = 1 + halfDepths[k] * (rightCosine - 1);
    top = turnPair(leftGain, rightGain, left, right, toLeft, toRight, k, top);
  }
  return sampleOf<Sample>(top);
}

// Picks one of the four loops before any sample is touched, so that no loop has to test for spread
// or for the kind of depth as it goes.
template <typename Sample>
[[gnu::always_inline]] inline double turn(const Lfo::Curve<Sample>& curve,
                                          int channels, const Sample* const* in,
                                          Sample* const* out, int count) {
  const Sample* left = in[0];
  // With one channel this is in[0] again, and the sample is worked out twice with the same result,
  // which spares a loop for mono. `channels` must be 1 or 2: 0 would index before the array.
  const Sample* right = in[channels - 1];
  Sample* toLeft = out[0];
  Sample* toRight = out[channels - 1];
  // Spread is ignored for a single channel. There both outputs are the same array, and the right
  // channel's gain, written last, would replace the left's.
  if (curve.spread && channels == 2) {
    // A null halfDepths means that the single halfDepth holds for the whole stretch; otherwise the
    // array must have `count` entries, in step with the samples.
    if (curve.halfDepths == nullptr) {
      return turnSteadySpread(curve.cosTable, curve.sinTable, curve.halfDepth,
                              curve.cellCos, curve.cellSin, curve.rightCos,
                              curve.rightSin, left, right, toLeft, toRight,
                              count);
    }
    return turnMovingSpread(curve.cosTable, curve.sinTable, curve.halfDepths,
                            curve.cellCos, curve.cellSin, curve.rightCos,
                            curve.rightSin, left, right, toLeft, toRight,
                            count);
  }
  if (curve.halfDepths == nullptr) {
    return turnSteady(curve.cosTable, curve.sinTable, curve.halfDepth,
                      curve.cellCos, curve.cellSin, left, right, toLeft,
                      toRight, count);
  }
  return turnMoving(curve.cosTable, curve.sinTable, curve.halfDepths,
                    curve.cellCos, curve.cellSin, left, right, toLeft, toRight,
                    count);
}

// Both channels turned by gain arrays of their own (the same array for both
// where the channels share their gains).
template <typename Sample>
[[gnu::always_inline]] inline double applyArrays(const Sample* const* gains,
                                                 int channels,
                                                 const Sample* const* in,
                                                 Sample* const* out,
                                                 int count) {
  // Two restrict pointers may name the same array here because the loop only reads through them.
  // The outputs must not overlap the gains, though they may be the inputs.
  const Sample* __restrict leftGains = gains[0];
  const Sample* __restrict rightGains = gains[channels - 1];
  const Sample* left = in[0];
  const Sample* right = in[channels - 1];
  Sample* toLeft = out[0];
  Sample* toRight = out[channels - 1];
  BitsOf<Sample> top = 0;
  for (int k = 0; k < count; ++k) {
    top = turnPair(leftGains[k], rightGains[k], left, right, toLeft, toRight, k,
                   top);
  }
  return sampleOf<Sample>(top);
}

// Each value is worked out from k rather than by adding step to the one before, so rounding errors
// do not pile up and no pass of the loop waits for the last. From 1 with step -0.25 it gives 1,
// 0.75, 0.5, 0.25.
template <typename Value>
[[gnu::always_inline]] inline void line(Value* out, int count, Value from,
                                        Value step) {
  for (int k = 0; k < count; ++k) out[k] = from + static_cast<Value>(k) * step;
}

template <typename Value>
[[gnu::always_inline]] inline void run(Value* out, int count, int first,
                                       Value from, Value step) {
  // The test on `first` keeps the shortcut equal to the loop down to the sign of zero. From -1,
  // the products with a step of +0 are -0 and then +0, so a `from` of -0.0 would give -0 and then
  // +0, not one held value.
  if (step == 0 && first >= 0) {
    // A level held: every (first + k) * step is a zero of step's sign, so
    // every value is the first, which is stored without working it out
    // again.
    const Value held = from + static_cast<Value>(first) * step;
    for (int k = 0; k < count; ++k) out[k] = held;
    return;
  }
  for (int k = 0; k < count; ++k) {
    // The index is summed as an integer before it is converted, so a stretch can be cut anywhere:
    // value 70 is from + 70 * step whether it is reached as first 0, k 70 or as first 64, k 6. The
    // sum must fit in an int.
    out[k] = from + static_cast<Value>(first + k) * step;
  }
}

// (1 - cos(pi t)) / 2 = 1/2 + sin(pi x) / 2 with x = t - 1/2, |x| <= 1/2:
// the sine's Taylor series to x^15, whose first term left out is below
// 4e-12 there; floats stop at x^11, 3e-8 off, below their own rounding. Not
// kept within 0..1: comparisons of floating-point numbers would keep the
// loop from vector instructions, and the pieces' own bounds keep t there
// (but for rounding, where the polynomial goes on smoothly).
template <typename Value>
[[gnu::always_inline]] inline Value rise(Value t) {
  // Centring on t = 1/2 leaves an odd function, so the polynomial runs in z = x * x and one factor
  // x is put back at the end. At t = 0.5, x is 0 and the result is exactly 0.5.
  const Value x = t - Value(0.5);
  const Value z = x * x;
  Value p = Value(-0.003685215472857174);
  // Settled at compile time, so the loop gets no branch. Doubles start two terms higher and reach,
  // by their third constant, the coefficient floats start with; from there both share the
  // remaining steps.
  if constexpr (sizeof(Value) == sizeof(double)) {
    p = Value(-1.0957676723915102e-05);
    p = p * z + Value(0.00023315140288380617);
    p = p * z + Value(-0.003685215472857174);
  }
  p = p * z + Value(0.041072943305564096);
  p = p * z + Value(-0.29963226466039594);
  p = p * z + Value(1.2750820199386725);
  p = p * z + Value(-2.5838563900249847);
  p = p * z + Value(1.5707963267948966);
  return Value(0.5) + x * p;
}

// Goes from `from` at t = 0 to from + change at t = 1. With t0 0, dt 0.01, first 20 and k 5, t is
// 0.25 and rise about 0.146, so an edge from 1 with change -1 stands at about 0.854. As in run, t
// is counted from the edge's own start, so cutting the stretch leaves the values alone.
template <typename Value>
[[gnu::always_inline]] inline void edge(Value* out, int count, int first,
                                        Value t0, Value dt, Value from,
                                        Value change) {
  for (int k = 0; k < count; ++k) {
    out[k] = from + change * rise(t0 + static_cast<Value>(first + k) * dt);
  }
}

// The gain expression of turnSteady, stored instead of applied. Both products are added, so a
// caller combining two angles puts the minus into sinScale, as turnSteady does. `out` must not
// overlap the tables.
template <typename Sample>
[[gnu::always_inline]] inline void sine(Sample* __restrict out, int count,
                                        const Sample* __restrict cosTable,
                                        const Sample* __restrict sinTable,
                                        Sample offset, Sample cosScale,
                                        Sample sinScale) {
  for (int k = 0; k < count; ++k) {
    out[k] = offset + cosScale * cosTable[k] + sinScale * sinTable[k];
  }
}

// Works in place on levels. At halfDepth 0.25, level 1 stays 1 and level 0 becomes 1 + 0.5 * -1 =
// 0.5. A level of (1 + cosine) / 2 comes out as the gain turnMoving gives for that cosine and
// depth.
template <typename Sample>
[[gnu::always_inline]] inline void depths(Sample* __restrict gains,
                                          const Sample* __restrict halfDepths,
                                          int count) {
  for (int k = 0; k < count; ++k) {
    gains[k] = 1 + 2 * halfDepths[k] * (gains[k] - 1);
  }
}

// The same integer comparison as in the turning loops, without writing. Samples -0.75 and 0.5 give
// 0.75, no samples give 0, and a NaN anywhere gives NaN.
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
  // The kernels are marked always_inline so that their loops become part of this function and are
  // compiled for its target; a call to a separate copy would run code built for the plain one. FMA
  // may round a product and sum once instead of twice, so the two forms need not agree to the last
  // bit.
  return turn(curve, channels, in, out, count);
}

template <typename Sample>
double arraysPlain(const Sample* const* gains, int channels,
                   const Sample* const* in, Sample* const* out, int count) {
  return applyArrays(gains, channels, in, out, count);
}

// Reached only through kAvx2Kernels. On a processor without these instructions it would stop with
// an illegal instruction, so the check must come before the call.
template <typename Sample>
__attribute__((target("arch=x86-64-v3"))) double arraysAvx2(
    const Sample* const* gains, int channels, const Sample* const* in,
    Sample* const* out, int count) {
  return applyArrays(gains, channels, in, out, count);
}

template <typename Value>
void runPlain(Value* out, int count, int first, Value from, Value step) {
  run(out, count, first, from, step);
}

template <typename Value>
__attribute__((target("arch=x86-64-v3"))) void runAvx2(Value* out, int count,
                                                       int first, Value from,
                                                       Value step) {
  run(out, count, first, from, step);
}

template <typename Value>
void edgePlain(Value* out, int count, int first, Value t0, Value dt,
               Value from, Value change) {
  edge(out, count, first, t0, dt, from, change);
}

template <typename Value>
__attribute__((target("arch=x86-64-v3"))) void edgeAvx2(
    Value* out, int count, int first, Value t0, Value dt, Value from,
    Value change) {
  edge(out, count, first, t0, dt, from, change);
}

template <typename Sample>
void sinePlain(Sample* out, int count, const Sample* cosTable,
               const Sample* sinTable, Sample offset, Sample cosScale,
               Sample sinScale) {
  // The parameters here carry no restrict, as the pointer type in KernelForm carries none; the
  // promise is made by the kernel inlined here, and callers must still keep it.
  sine(out, count, cosTable, sinTable, offset, cosScale, sinScale);
}

template <typename Sample>
__attribute__((target("arch=x86-64-v3"))) void sineAvx2(
    Sample* out, int count, const Sample* cosTable, const Sample* sinTable,
    Sample offset, Sample cosScale, Sample sinScale) {
  sine(out, count, cosTable, sinTable, offset, cosScale, sinScale);
}

template <typename Sample>
void depthsPlain(Sample* gains, const Sample* halfDepths, int count) {
  depths(gains, halfDepths, count);
}

template <typename Sample>
__attribute__((target("arch=x86-64-v3"))) void depthsAvx2(
    Sample* gains, const Sample* halfDepths, int count) {
  depths(gains, halfDepths, count);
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
  // The tables are defined further down, but only an address is taken here, so it does not matter
  // that their definitions come later.
  return &kPlainKernels;
#else
  return hasAvx2AndFma() ? &kAvx2Kernels : &kPlainKernels;
#endif
}

// Written once while the module's static initialisers run and only read afterwards, so threads can
// share it without a lock. The functions below follow it without a null check and so must be
// called after that initialisation.
const KernelForm* const chosen = chooseKernels();

}  // namespace

// The entries are matched to KernelForm's members by position. Their signatures differ, so two
// swapped entries do not compile, but a member added at the struct's end and forgotten here would
// be a null pointer.
const KernelForm kPlainKernels = {
    "plain",
    turnPlain<float>,
    turnPlain<double>,
    arraysPlain<float>,
    arraysPlain<double>,
    linePlain<float>,
    linePlain<double>,
    runPlain<float>,
    runPlain<double>,
    edgePlain<float>,
    edgePlain<double>,
    sinePlain<float>,
    sinePlain<double>,
    depthsPlain<float>,
    depthsPlain<double>,
    peakPlain<float>,
    peakPlain<double>,
};

// Same order as kPlainKernels. The compiler cannot tell a Plain function from an Avx2 one of the
// same type, so a mix-up between the two tables would go unnoticed until results or speed were
// compared.
const KernelForm kAvx2Kernels = {
    "AVX2",
    turnAvx2<float>,
    turnAvx2<double>,
    arraysAvx2<float>,
    arraysAvx2<double>,
    lineAvx2<float>,
    lineAvx2<double>,
    runAvx2<float>,
    runAvx2<double>,
    edgeAvx2<float>,
    edgeAvx2<double>,
    sineAvx2<float>,
    sineAvx2<double>,
    depthsAvx2<float>,
    depthsAvx2<double>,
    peakAvx2<float>,
    peakAvx2<double>,
};

bool hasAvx2AndFma() {
  // Detection may run before the library's own initialisation has.
  __builtin_cpu_init();
  // Both are asked for because the Avx2 functions' target lets the compiler use either, so one
  // without the other is not enough.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Hands out the same table the functions below call through, so its name tells which form is
// running. The table is static and can be kept by reference.
const KernelForm& chosenKernels() { return *chosen; }

// The overload settles the precision: floats go to the 32 entry, doubles to the 64 one. The
// curve's tables and depths are of the samples' type, so nothing is converted within the loop.
double applyCurve(const Lfo::Curve<float>& curve, int channels,
                  const float* const* in, float* const* out, int count) {
  return chosen->applyCurve32(curve, channels, in, out, count);
}

double applyCurve(const Lfo::Curve<double>& curve, int channels,
                  const double* const* in, double* const* out, int count) {
  return chosen->applyCurve64(curve, channels, in, out, count);
}

double applyGains(const float* const* gains, int channels,
                  const float* const* in, float* const* out, int count) {
  return chosen->applyGains32(gains, channels, in, out, count);
}

double applyGains(const double* const* gains, int channels,
                  const double* const* in, double* const* out, int count) {
  return chosen->applyGains64(gains, channels, in, out, count);
}

// Rounds the gain to float first, so the product is worked out in the samples' precision and not
// in double and then narrowed. The three one-channel overloads bypass `chosen` and report no peak;
// in place works, since each sample is read before it is written.
void applyGains(const double* gains, const float* in, float* out, int count) {
  for (int k = 0; k < count; ++k) {
    out[k] = in[k] * static_cast<float>(gains[k]);
  }
}

void applyGains(const float* gains, const float* in, float* out, int count) {
  for (int k = 0; k < count; ++k) out[k] = in[k] * gains[k];
}

void applyGains(const double* gains, const double* in, double* out, int count) {
  for (int k = 0; k < count; ++k) out[k] = in[k] * gains[k];
}

void fillRun(float* out, int count, int first, float from, float step) {
  chosen->fillRun32(out, count, first, from, step);
}

void fillRun(double* out, int count, int first, double from, double step) {
  chosen->fillRun64(out, count, first, from, step);
}

void fillEdge(float* out, int count, int first, float t0, float dt, float from,
              float change) {
  chosen->fillEdge32(out, count, first, t0, dt, from, change);
}

void fillEdge(double* out, int count, int first, double t0, double dt,
              double from, double change) {
  chosen->fillEdge64(out, count, first, t0, dt, from, change);
}

void fillSine(float* out, int count, const float* cosTable,
              const float* sinTable, float offset, float cosScale,
              float sinScale) {
  chosen->fillSine32(out, count, cosTable, sinTable, offset, cosScale,
                     sinScale);
}

void fillSine(double* out, int count, const double* cosTable,
              const double* sinTable, double offset, double cosScale,
              double sinScale) {
  chosen->fillSine64(out, count, cosTable, sinTable, offset, cosScale,
                     sinScale);
}

// Overwrites the levels with gains, so it belongs once after each filling. A second pass would
// take gains for levels: at halfDepth 0.25, level 0 becomes 0.5, and again 0.75.
void applyDepths(float* gains, const float* halfDepths, int count) {
  chosen->applyDepths32(gains, halfDepths, count);
}

void applyDepths(double* gains, const double* halfDepths, int count) {
  chosen->applyDepths64(gains, halfDepths, count);
}

// Counts from out[0]. A caller that draws one line in several stretches must move `from` along
// itself, which may round differently; fillRun takes the position instead.
void fillLine(float* out, int count, float from, float step) {
  chosen->fillLine32(out, count, from, step);
}

void fillLine(double* out, int count, double from, double step) {
  chosen->fillLine64(out, count, from, step);
}

// For audio whose peak was not already returned by the call that wrote it, such as the output of a
// one-channel applyGains.
double peakOf(const float* samples, int count) {
  return chosen->peakOf32(samples, count);
}

double peakOf(const double* samples, int count) {
  return chosen->peakOf64(samples, count);
}

}  // namespace quorvel
