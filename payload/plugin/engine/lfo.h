#ifndef QUORVEL_PLUGIN_ENGINE_LFO_H_
#define QUORVEL_PLUGIN_ENGINE_LFO_H_

#include <cstdint>

namespace quorvel {

// The tremolo's oscillator: a phase in cycles and the gains
//   1 - depth * (1 - cos(2 pi phase)) / 2
// it gives, sample by sample.
//
// While the increment stays the same, the phase of the sample `m` samples
// after the anchor (the last change) is anchor + m * increment, never a sum
// of many increments, so it does not drift. Its cosine is not worked out
// sample by sample: the samples are grouped in cells of kCell from the
// anchor, and each sample's cosine and sine are its cell's turned by a table
// of rotations, a handful of multiplications a sample. A cell's own cosine
// and sine are the previous cell's turned once more, and worked out afresh
// every kExactCells cells. All of it depends only on the sample's place
// after the anchor, so the sound is the same however the host cuts its
// blocks.
//
// When the phase is moved (the song relocated), the gain is led from the old
// curve to the new one over the ramp instead of jumping.
class Lfo {
 public:
  static constexpr int kCell = 512;
  static constexpr int kExactCells = 16;

  // The gains of some samples where they lie on one cosine:
  //   gain[k] = 1 + depth[k] / 2 * (cos[k] - 1)
  //   depth[k] / 2 = halfDepths[k], or halfDepth when that is null
  //   cos[k] = cellCos * cosTable[k] - cellSin * sinTable[k]
  template <typename Sample>
  struct Curve {
    Sample halfDepth;
    const Sample* halfDepths;
    Sample cellCos;
    Sample cellSin;
    const Sample* cosTable;
    const Sample* sinTable;
  };

  Lfo();

  // Phase 0, nothing pending.
  void reset();
  // How many samples a moved gain takes to reach the new curve.
  void setRampSamples(int samples) { rampSamples_ = samples; }

  // The phase of the next sample, 0 to 1.
  double phase() const;
  // Cycles per sample from the next sample on; the phase goes on from where
  // it is.
  void setIncrement(double cyclesPerSample);
  // Samples until the end of the current cell; no call takes more.
  int cellRoom() const;

  // Moves the phase of the next sample to `target`. With `smooth`, a gain at
  // depth `depth` that would jump by more than a trace is led from the old
  // curve to the new one over the ramp; without, it jumps (nothing was heard
  // before).
  void moveTo(double target, double depth, bool smooth);
  // A moved gain is still on its way to the curve, for so many samples.
  bool leading() const { return leadLeft_ > 0; }
  int leadLeft() const { return leadLeft_; }

  // The next `count` samples' gains as a Curve, at depth `depth`, or at
  // twice halfDepths[k] when that is set; with the phase advanced past them.
  // False, with nothing done, while a moved gain is on its way.
  bool curve(int count, double depth, const float* halfDepths,
             Curve<float>& out);
  bool curve(int count, double depth, const double* halfDepths,
             Curve<double>& out);

  // Writes the next `count` samples' gains into `out`, one by one: at depth
  // `depth`, or depths[k] when `depths` is set; at the increment set, or
  // increments[k] when `increments` is set (the phase then advances by it
  // after each sample).
  void gains(int count, double depth, const double* depths,
             const double* increments, double* out);
  // Advances over `count` samples without their gains.
  void skip(int count, const double* increments);

 private:
  void anchorHere();
  void prepareCell();
  void advance(int count, const double* increments);
  template <typename Sample>
  bool fillCurve(int count, double depth, const Sample* halfDepths,
                 const Sample* cosTable, const Sample* sinTable,
                 Curve<Sample>& out);

  double anchor_ = 0.0;     // phase at the anchor
  double increment_ = 0.0;  // cycles per sample
  std::int64_t since_ = 0;  // samples since the anchor
  // cos and sin of the phase at the start of cell `cell_`.
  std::int64_t cell_ = -1;
  double cellCos_ = 1.0;
  double cellSin_ = 0.0;
  // cos and sin of k increments, and of a whole cell's, for the increment
  // `tableIncrement_`.
  double tableIncrement_;
  double cosTable_[kCell];
  double sinTable_[kCell];
  float cosTable32_[kCell];
  float sinTable32_[kCell];
  double cellTurnCos_ = 1.0;
  double cellTurnSin_ = 0.0;
  // The gain's distance from the curve after a move, shrinking to 0.
  double lead_ = 0.0;
  double leadStep_ = 0.0;
  int leadLeft_ = 0;
  int rampSamples_ = 441;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_ENGINE_LFO_H_
