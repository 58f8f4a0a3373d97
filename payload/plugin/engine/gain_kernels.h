#ifndef QUORVEL_PLUGIN_ENGINE_GAIN_KERNELS_H_
#define QUORVEL_PLUGIN_ENGINE_GAIN_KERNELS_H_

#include "plugin/engine/lfo.h"

namespace quorvel {

// The loops the audio spends its time in: channels turned by the tremolo's
// gains, the peak of what comes out, and the lines automation draws. `out` may
// be `in` (processing in place).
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
  void (*fillLine32)(float* out, int count, float from, float step);
  void (*fillLine64)(double* out, int count, double from, double step);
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

// out[c][k] = in[c][k] * gain[k] for `channels` (1 or 2) channels, with the
// gains on `curve`, each worked out once for all channels. Returns the
// largest magnitude written.
double applyCurve(const Lfo::Curve<float>& curve, int channels,
                  const float* const* in, float* const* out, int count);
double applyCurve(const Lfo::Curve<double>& curve, int channels,
                  const double* const* in, double* const* out, int count);

// out[k] = in[k] * gains[k], the gains worked out one by one.
void applyGains(const double* gains, const float* in, float* out, int count);
void applyGains(const double* gains, const double* in, double* out, int count);

// out[k] = from + k * step.
void fillLine(float* out, int count, float from, float step);
void fillLine(double* out, int count, double from, double step);

// The largest magnitude among `count` samples.
double peakOf(const float* samples, int count);
double peakOf(const double* samples, int count);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_ENGINE_GAIN_KERNELS_H_
