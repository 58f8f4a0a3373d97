#ifndef QUORVEL_PLUGIN_ENGINE_GAIN_KERNELS_H_
#define QUORVEL_PLUGIN_ENGINE_GAIN_KERNELS_H_

#include "plugin/engine/lfo.h"

namespace quorvel {

// The loops the audio spends its time in: channels turned by the tremolo's
// gains, the gains of the shapes worked out piece by piece, the peak of what
// comes out, and the lines automation draws. `out` may be `in` (processing in
// place).
//
// The loops come in two forms: one every x86-64 processor runs, and one for
// processors with AVX2 and FMA (most since 2013), which take twice the
// samples at a time. The functions below run the form chosen when the module
// is loaded; each form is also reachable on its own, for tests.

// One form of the loops that are worth a second form.
struct KernelForm {
  const char* name;
  double (*applyCurve32)(const Lfo::Curve<float>& curve, int channels,
                         const float* const* in, float* const* out, int count);
  double (*applyCurve64)(const Lfo::Curve<double>& curve, int channels,
                         const double* const* in, double* const* out,
                         int count);
  double (*applyGains32)(const float* const* gains, int channels,
                         const float* const* in, float* const* out, int count);
  double (*applyGains64)(const double* const* gains, int channels,
                         const double* const* in, double* const* out,
                         int count);
  void (*fillLine32)(float* out, int count, float from, float step);
  void (*fillLine64)(double* out, int count, double from, double step);
  void (*fillRun32)(float* out, int count, int first, float from, float step);
  void (*fillRun64)(double* out, int count, int first, double from,
                    double step);
  void (*fillEdge32)(float* out, int count, int first, float t0, float dt,
                     float from, float change);
  void (*fillEdge64)(double* out, int count, int first, double t0, double dt,
                     double from, double change);
  void (*fillSine32)(float* out, int count, const float* cosTable,
                     const float* sinTable, float offset, float cosScale,
                     float sinScale);
  void (*fillSine64)(double* out, int count, const double* cosTable,
                     const double* sinTable, double offset, double cosScale,
                     double sinScale);
  void (*applyDepths32)(float* gains, const float* halfDepths, int count);
  void (*applyDepths64)(double* gains, const double* halfDepths, int count);
  double (*peakOf32)(const float* samples, int count);
  double (*peakOf64)(const double* samples, int count);
};

// The form for any x86-64 processor, and the one for AVX2 and FMA, which
// only runs where `hasAvx2AndFma()`.
extern const KernelForm kPlainKernels;
extern const KernelForm kAvx2Kernels;
bool hasAvx2AndFma();

// The form this processor runs.
const KernelForm& chosenKernels();

// out[c][k] = in[c][k] * gain[c][k] for `channels` (1 or 2) channels, with
// the gains on `curve`: the same for both channels, each worked out once,
// or, with `curve.spread`, the right channel's on a cosine of its own.
// Returns the largest magnitude written.
double applyCurve(const Lfo::Curve<float>& curve, int channels,
                  const float* const* in, float* const* out, int count);
double applyCurve(const Lfo::Curve<double>& curve, int channels,
                  const double* const* in, double* const* out, int count);

// out[c][k] = in[c][k] * gains[c][k] for `channels` (1 or 2) channels
// (gains[0] and gains[1] may be the same array). Returns the largest
// magnitude written.
double applyGains(const float* const* gains, int channels,
                  const float* const* in, float* const* out, int count);
double applyGains(const double* const* gains, int channels,
                  const double* const* in, double* const* out, int count);

// out[k] = from + k * step.
void fillLine(float* out, int count, float from, float step);
void fillLine(double* out, int count, double from, double step);

// out[k] = from + (first + k) * step: a line counted from a sample before
// `out`, so that where a stretch is cut does not change its values.
void fillRun(float* out, int count, int first, float from, float step);
void fillRun(double* out, int count, int first, double from, double step);

// out[k] = from + change * riseAt(t0 + (first + k) * dt): an edge along a
// raised cosine, worked out with a polynomial within 1e-11 of the cosine
// (in doubles; floats round it to their own precision) for t in 0..1. The
// caller keeps t there.
void fillEdge(float* out, int count, int first, float t0, float dt,
              float from, float change);
void fillEdge(double* out, int count, int first, double t0, double dt,
              double from, double change);

// out[k] = offset + cosScale * cosTable[k] + sinScale * sinTable[k].
void fillSine(float* out, int count, const float* cosTable,
              const float* sinTable, float offset, float cosScale,
              float sinScale);
void fillSine(double* out, int count, const double* cosTable,
              const double* sinTable, double offset, double cosScale,
              double sinScale);

// gains[k] = 1 + 2 * halfDepths[k] * (gains[k] - 1): levels (1 full, 0
// quietest) made gains at a depth for each sample.
void applyDepths(float* gains, const float* halfDepths, int count);
void applyDepths(double* gains, const double* halfDepths, int count);

// The largest magnitude among `count` samples.
double peakOf(const float* samples, int count);
double peakOf(const double* samples, int count);

// out[k] = in[k] * gains[k], one channel, the gains worked out one by one
// (in doubles, or in the samples' own precision).
void applyGains(const double* gains, const float* in, float* out, int count);
void applyGains(const double* gains, const double* in, double* out, int count);
void applyGains(const float* gains, const float* in, float* out, int count);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_ENGINE_GAIN_KERNELS_H_
