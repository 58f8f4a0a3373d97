#ifndef QUORVEL_PLUGIN_ENGINE_LFO_H_
#define QUORVEL_PLUGIN_ENGINE_LFO_H_

#include <cstdint>

#include "plugin/engine/shape.h"

namespace quorvel {

// The tremolo's oscillator: a phase in cycles, and the gains
//   1 - depth * (1 - level(shape, phase))
// it gives each channel, sample by sample (for Sine at Symmetry 0.5, level =
// (1 + cos(2 pi phase)) / 2). The left channel's phase is the clock's plus
// Offset, the right's that plus Spread; a mono bus has only the left.
//
// While the increment stays the same, the clock's phase of the sample `m`
// samples after the anchor (the last change) is anchor + m * increment,
// never a sum of many increments, so it does not drift; whole cycles are
// counted beside it, for Random, whose level is a function of the cycle's
// number. The sine's cosine is not worked out sample by sample: the samples
// are grouped in cells of kCell from the anchor, and each sample's cosine
// and sine are its cell's turned by a table of rotations, a handful of
// multiplications a sample. A cell's own cosine and sine are the previous
// cell's turned once more, and worked out afresh every kExactCells cells.
// The other shapes, and Sine at any other Symmetry, are planned cell by
// cell from the exact phase at the cell's start: their pieces (lines, holds
// and edges) are filled in with vector loops; the warped Sine's quarters are
// cosines too, each turned from its angle at its first sample in the cell by
// a table of its width's turns. All of it depends only on the
// sample's place after the anchor, so the sound is the same however the host
// cuts its blocks.
//
// When the phase is moved (the song relocated), or the shape, Smoothing,
// Offset, Spread, Symmetry or a step's level jump, each channel's gain is
// led from the old curve to the new one over the ramp instead of jumping.
class Lfo {
 public:
  static constexpr int kCell = 512;
  static constexpr int kExactCells = 16;

  // The gains of some samples where they lie on one cosine:
  //   gain[k] = 1 + depth[k] / 2 * (cos[k] - 1)
  //   depth[k] / 2 = halfDepths[k], or halfDepth when that is null
  //   cos[k] = cellCos * cosTable[k] - cellSin * sinTable[k]
  // and, with `spread`, the right channel's on a cosine of its own:
  //   cos[k] = rightCos * cosTable[k] - rightSin * sinTable[k]
  template <typename Sample>
  struct Curve {
    Sample halfDepth;
    const Sample* halfDepths;
    Sample cellCos;
    Sample cellSin;
    const Sample* cosTable;
    const Sample* sinTable;
    bool spread = false;
    Sample rightCos = 1;
    Sample rightSin = 0;
  };

  // What moves from sample to sample over the next samples, a value for
  // each; each is null while it holds still. The Lfo keeps the last values
  // afterwards.
  struct Motion {
    const double* increments = nullptr;  // the clock's cycles per sample
    const double* smoothings = nullptr;  // 0 to 1
    const double* offsets = nullptr;     // cycles
    const double* spreads = nullptr;     // cycles
  };

  Lfo();

  // Phase 0 and cycle 0, nothing pending; the shape and its settings stay.
  void reset();
  // How many samples a moved gain takes to reach the new curve.
  void setRampSamples(int samples) { rampSamples_ = samples; }
  // Samples a second: edges take at least 1 ms of them.
  void setSampleRate(double sampleRate);
  // 1 or 2 channels.
  void setChannels(int channels);
  int channels() const { return channels_; }

  // The clock's phase of the next sample, 0 to 1.
  double phase() const;
  // The phase of the next sample of `channel` (0 left, 1 right), Offset and
  // Spread included, 0 to 1, and the number of its cycle.
  double channelPhase(int channel) const;
  std::int64_t cycle(int channel) const;
  // The width in cycles of the left channel's edges now.
  double edge() const { return form_[0].edge; }
  Shape shape() const { return shape_; }

  // Cycles per sample from the next sample on; the phase goes on from where
  // it is. Where the edges' width changes with it (1 ms is a different
  // share of a cycle), the gain is led to the new curve.
  void setIncrement(double cyclesPerSample);
  // Samples until the end of the current cell; no call takes more.
  int cellRoom() const;

  // Moves the clock's phase of the next sample to `target` (cycles; its
  // whole part is the cycle's number). With `smooth`, a gain at depth
  // `depth` that would jump by more than a trace is led from the old curve
  // to the new one over the ramp; without, it jumps (nothing was heard
  // before).
  void moveTo(double target, double depth, bool smooth);
  // The shape, Smoothing (0 to 1), Offset (cycles added to both channels'
  // phase) and Spread (cycles added to the right's) from the next sample
  // on; with `smooth`, led as moveTo leads.
  void setShape(Shape shape, double depth, bool smooth) {
    if (shape != shape_) changeShape(shape, depth, smooth);
  }
  void setSmoothing(double smoothing, double depth, bool smooth) {
    if (smoothing != smoothing_) changeSmoothing(smoothing, depth, smooth);
  }
  void setOffset(double cycles, double depth, bool smooth) {
    if (cycles != offset_) changeOffset(cycles, depth, smooth);
  }
  void setSpread(double cycles, double depth, bool smooth) {
    if (cycles != spread_) changeSpread(cycles, depth, smooth);
  }
  // Symmetry, the share of each cycle above the middle of the swing (0.1
  // to 0.9, narrowed as usableSymmetry narrows it), and the level (0 to 1)
  // of the Pattern's step `step` (0 to kStepCount - 1); led as moveTo leads.
  void setSymmetry(double share, double depth, bool smooth) {
    if (share != symmetry_) changeSymmetry(share, depth, smooth);
  }
  void setStepLevel(int step, double level, double depth, bool smooth) {
    if (step >= 0 && step < kStepCount && level != steps_[step]) {
      changeStep(step, level, depth, smooth);
    }
  }
  // The symmetry `channel` uses now (usableSymmetry), and the Pattern's step
  // the left channel plays at the next sample (patternStep).
  double usedSymmetry(int channel) const { return form_[channel].symmetry; }
  int playingStep() const;
  // Whether the level of the Pattern's step `step` is heard on some channel
  // from the next sample through the `samples` after it, at the increment
  // set: the step or an edge into or out of it plays. Where it is not, a
  // change of the level at any sample among them sounds the same taken at
  // the first, so a block need not be cut there.
  bool stepPlaysWithin(int step, int samples) const;

  // A moved gain is still on its way to the curve: on some channel, for at
  // least leadLeft() more samples (where the first lead ends).
  bool leading() const;
  int leadLeft() const;

  // The next `count` samples' gains as a Curve, at depth `depth`, or at
  // twice halfDepths[k] when that is set; with the phase advanced past them.
  // False, with nothing done, unless the shape is Sine and no moved gain is
  // on its way.
  bool curve(int count, double depth, const float* halfDepths,
             Curve<float>& out);
  bool curve(int count, double depth, const double* halfDepths,
             Curve<double>& out);

  // Writes the next `count` samples' gains (no more than cellRoom()) of
  // each channel, out[0] left and out[1] right: at depth `depth`, or twice
  // halfDepths[k] when that is set, with what `motion` moves. Returns how
  // many arrays it wrote: 1 when the right channel's gains are the left's
  // (out[1] is then not written).
  int channelGains(int count, double depth, const float* halfDepths,
                   const Motion& motion, float* const* out);
  int channelGains(int count, double depth, const double* halfDepths,
                   const Motion& motion, double* const* out);

  // Writes the next `count` samples' gains of the left channel into `out`,
  // one by one: at depth `depth`, or depths[k] when `depths` is set; at the
  // increment set, or increments[k] when `increments` is set (the phase then
  // advances by it after each sample).
  void gains(int count, double depth, const double* depths,
             const double* increments, double* out);
  // Advances over `count` samples without their gains.
  void skip(int count, const double* increments);
  void skip(int count, const Motion& motion);

 private:
  // A place on the clock: whole cycles and the phase within the cycle.
  struct Place {
    std::int64_t cycle;
    double phase;
  };

  void changeShape(Shape shape, double depth, bool smooth);
  void changeSmoothing(double smoothing, double depth, bool smooth);
  void changeOffset(double cycles, double depth, bool smooth);
  void changeSpread(double cycles, double depth, bool smooth);
  void changeSymmetry(double share, double depth, bool smooth);
  void changeStep(int step, double level, double depth, bool smooth);
  // The speed `channel`'s phase turns at, in cycles per second.
  double speedFor(int channel) const;
  // Works out form_ again: after any change of the shape, Symmetry,
  // Smoothing, the rate or the speed at which Offset or Spread slide.
  void reform();
  // Symmetry and the steps as `channel`'s shape takes them at its speed.
  Contour contourFor(int channel) const {
    return Contour{form_[channel].symmetry, steps_};
  }
  // Whether `channel` turns the plain cosine (Sine at symmetry 0.5).
  bool plainSine(int channel) const;
  // Whether a change of the rate changes the curve: edges 1 ms wide, or a
  // symmetry that narrows.
  bool rateShapesCurve() const;
  Place placeAt(std::int64_t since, double shift) const;
  double shift(int channel) const;
  // Takes the speeds at which Offset and Spread slide over the next
  // samples, leading the gain where the edges' width changes with them.
  void followSpeeds(const Motion& motion, int count);
  // The gain `channel` would have at the next sample at depth `depth`,
  // without its lead.
  double gainNow(int channel, double depth) const;
  // Heard gains before a change, and the leads to the new curve after it.
  struct Before {
    double gain[2];
    double heard[2];
  };
  Before before(double depth) const;
  // Whether both channels are on one curve: two channels, no Spread, and
  // their phases turning alike.
  bool channelsAlike() const;
  void leadFrom(const Before& before, double depth);
  void clearLeads();
  void anchorHere();
  void prepareCell();
  // Makes quarters_ hold the turns of `channel`'s quarters at the
  // increment set.
  void prepareQuarters(int channel);
  void advance(int count, const Motion& motion);
  bool needsSamples(const Motion& motion) const;
  template <typename Sample>
  bool fillCurve(int count, double depth, const Sample* halfDepths,
                 const Sample* cosTable, const Sample* sinTable,
                 Curve<Sample>& out);
  template <typename Sample>
  int fillGains(int count, double depth, const Sample* halfDepths,
                const Motion& motion, Sample* const* out);
  template <typename Sample>
  void fillSineGains(int count, double depth, const Sample* halfDepths,
                     const Sample* cosTable, const Sample* sinTable,
                     int channel, Sample* out);
  template <typename Sample>
  void fillPieces(int count, double depth, const Sample* halfDepths,
                  int channel, Sample* out) const;
  template <typename Sample>
  void fillSampleBySample(int count, double depth, const Sample* halfDepths,
                          const Motion& motion, int channels,
                          Sample* const* out) const;
  template <typename Sample>
  void addLead(int channel, int count, Sample* out) const;

  double anchor_ = 0.0;            // phase at the anchor, 0 to 1
  std::int64_t anchorCycle_ = 0;   // whole cycles before the anchor
  double increment_ = 0.0;         // cycles per sample
  std::int64_t since_ = 0;         // samples since the anchor
  // cos and sin of the left channel's phase at the start of cell `cell_`.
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
  // For Sine at another symmetry than 0.5, whose quarters are raised
  // cosines `width` cycles wide: the cosine and sine of k samples' turn
  // along such a quarter (pi * increment / width a sample), for its two
  // widths, symmetry and 1 - symmetry. Worked out when the width or the
  // increment changes.
  struct Quarters {
    double width = 0.0;
    double increment = 0.0;
    double cos[kCell];
    double sin[kCell];
    float cos32[kCell];
    float sin32[kCell];
  };
  Quarters quarters_[2];

  Shape shape_ = Shape::kSine;
  double smoothing_ = 0.0;
  double offset_ = 0.0;  // cycles
  double spread_ = 0.0;  // cycles
  double spreadCos_ = 1.0;
  double spreadSin_ = 0.0;
  double symmetry_ = kEvenSymmetry;
  double steps_[kStepCount];
  // What each channel's shape takes at the speed its phase turns (the
  // clock's and Offset's and Spread's while they slide), which depends only
  // on the settings and the speed, so that it is worked out when they
  // change, not for every stretch: the symmetry it can use (usableSymmetry)
  // and its edges' width in cycles (1 ms at the least at that speed).
  struct Form {
    double symmetry;
    double edge;
  };
  Form form_[2];
  // Each channel's phase speed beyond the clock's while Offset and Spread
  // slide, in cycles per sample.
  double shiftSpeed_[2] = {0.0, 0.0};
  double sampleRate_ = 44100.0;
  int channels_ = 2;
  // The depth last heard, for leads the increment makes.
  double lastDepth_ = 0.0;

  // Each channel's gain's distance from its curve after a move, shrinking
  // to 0.
  double lead_[2] = {0.0, 0.0};
  double leadStep_[2] = {0.0, 0.0};
  int leadLeft_[2] = {0, 0};
  int rampSamples_ = 441;
};

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_ENGINE_LFO_H_
