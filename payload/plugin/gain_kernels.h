#ifndef QUORVEL_PLUGIN_GAIN_KERNELS_H_
#define QUORVEL_PLUGIN_GAIN_KERNELS_H_

#include <emmintrin.h>

#include "lfo.h"

namespace quorvel {

// The loops the audio spends its time in: channels turned by the tremolo's
// gains, and the peak of what comes out. They are kept plain, one simple
// operation after another on arrays, so that the compiler makes vector
// instructions of them. `out` may be `in` (processing in place).

// out[c][k] = in[c][k] * gain[k] for `channels` (1 or 2) channels, with the
// gains on `curve`, each worked out once for all channels.
template <typename Sample>
void applyCurve(const Lfo::Curve<Sample>& curve, int channels,
                const Sample* const* in, Sample* const* out, int count) {
  const Sample* cosTable = curve.cosTable;
  const Sample* sinTable = curve.sinTable;
  const Sample* left = in[0];
  const Sample* right = in[channels - 1];
  Sample* toLeft = out[0];
  Sample* toRight = out[channels - 1];
  if (curve.halfDepthStep == 0) {
    // gain = 1 - h + h * cos, with cos turned out of the tables.
    const Sample offset = 1 - curve.halfDepth;
    const Sample cosScale = curve.halfDepth * curve.cellCos;
    const Sample sinScale = -curve.halfDepth * curve.cellSin;
    for (int k = 0; k < count; ++k) {
      const Sample gain =
          offset + cosScale * cosTable[k] + sinScale * sinTable[k];
      const Sample l = left[k] * gain, r = right[k] * gain;
      toLeft[k] = l;
      toRight[k] = r;
    }
  } else {
    const Sample c = curve.cellCos, s = curve.cellSin;
    const Sample half = curve.halfDepth, step = curve.halfDepthStep;
    for (int k = 0; k < count; ++k) {
      const Sample cosine = c * cosTable[k] - s * sinTable[k];
      const Sample gain =
          1 + (half + step * static_cast<Sample>(k)) * (cosine - 1);
      const Sample l = left[k] * gain, r = right[k] * gain;
      toLeft[k] = l;
      toRight[k] = r;
    }
  }
}

// out[k] = in[k] * gains[k], the gains worked out one by one.
inline void applyGains(const double* gains, const float* in, float* out,
                       int count) {
  for (int k = 0; k < count; ++k) {
    out[k] = in[k] * static_cast<float>(gains[k]);
  }
}

inline void applyGains(const double* gains, const double* in, double* out,
                       int count) {
  for (int k = 0; k < count; ++k) out[k] = in[k] * gains[k];
}

// The largest magnitude among `count` samples; NaN counts as silence.
//
// Written with SSE2 instructions, which every x86-64 processor has: the
// compiler does not make a vector loop of a floating-point maximum on its own
// (it must mind NaN and the sign of zero), and a scalar one costs more than
// the rest of the processing. Four running maxima keep the instructions from
// waiting on each other. MAXPS gives its second operand when either is NaN.
inline double peakOf(const float* samples, int count) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 top[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(),
                   _mm_setzero_ps()};
  int k = 0;
  for (; k + 16 <= count; k += 16) {
    for (int j = 0; j < 4; ++j) {
      const __m128 v = _mm_and_ps(_mm_loadu_ps(samples + k + 4 * j), magnitude);
      top[j] = _mm_max_ps(v, top[j]);
    }
  }
  for (; k + 4 <= count; k += 4) {
    top[0] =
        _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + k), magnitude), top[0]);
  }
  const __m128 all =
      _mm_max_ps(_mm_max_ps(top[0], top[1]), _mm_max_ps(top[2], top[3]));
  float lanes[4];
  _mm_storeu_ps(lanes, all);
  float peak = 0.0f;
  for (float lane : lanes) peak = lane > peak ? lane : peak;
  for (; k < count; ++k) {
    const float m = samples[k] < 0 ? -samples[k] : samples[k];
    peak = m > peak ? m : peak;
  }
  return peak;
}

inline double peakOf(const double* samples, int count) {
  const __m128d magnitude =
      _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  __m128d top[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    for (int j = 0; j < 2; ++j) {
      const __m128d v =
          _mm_and_pd(_mm_loadu_pd(samples + k + 2 * j), magnitude);
      top[j] = _mm_max_pd(v, top[j]);
    }
  }
  double lanes[2];
  _mm_storeu_pd(lanes, _mm_max_pd(top[0], top[1]));
  double peak = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
  for (; k < count; ++k) {
    const double m = samples[k] < 0 ? -samples[k] : samples[k];
    peak = m > peak ? m : peak;
  }
  return peak;
}

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_GAIN_KERNELS_H_
