#include "plugin/engine/lfo.h"

#include <cmath>
#include <limits>

#include "plugin/engine/gain_kernels.h"

namespace quorvel {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// Samples after which the phase is anchored afresh, so that anchor + m *
// increment keeps its precision in runs of any length. A whole number of
// cells, so it falls in the same place however the blocks are cut.
constexpr std::int64_t kReanchor = std::int64_t{1} << 30;
static_assert(kReanchor % (Lfo::kCell * Lfo::kExactCells) == 0);
// A gain step no larger than this (-80 dB of a full-scale signal) is taken at
// once.
constexpr double kTrace = 1e-4;
// Cycle numbers are counted modulo this, so that any position fits.
constexpr double kCycleRange = 0x1p62;

// floor(x), without a call into the maths library where x is small enough
// to convert (the module is built for any x86-64, which has no instruction
// for it): the same value.
double floorOf(double x) {
  if (!(std::fabs(x) < 0x1p52)) return std::floor(x);
  const double whole = static_cast<double>(static_cast<std::int64_t>(x));
  return whole > x ? whole - 1.0 : whole;
}

double wrap(double phase) { return phase - floorOf(phase); }

double gainAt(double phase, double depth) {
  return 1.0 - depth * (0.5 - 0.5 * std::cos(kTwoPi * phase));
}

double clampGain(double gain) {
  return gain < 0.0 ? 0.0 : gain > 1.0 ? 1.0 : gain;
}

// `x` cycles as whole cycles and the phase within the last.
void split(double x, std::int64_t& whole, double& phase) {
  if (!std::isfinite(x)) {
    whole = 0;
    phase = 0.0;
    return;
  }
  const double cycles = floorOf(x);
  phase = x - cycles;
  whole = static_cast<std::int64_t>(std::fabs(cycles) < kCycleRange
                                        ? cycles
                                        : std::fmod(cycles, kCycleRange));
}

// a + b, wrapping round as unsigned numbers do rather than overflowing.
std::int64_t addCycles(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) +
                                   static_cast<std::uint64_t>(b));
}

// The first sample `m` (counted from the cell's start, where the phase is
// `start` cycles past the cell's first cycle, and grows by 1 / perCycle a
// sample) whose phase reaches `at` cycles, kept within [low, high].
int sampleReaching(double at, double start, double perCycle, int low,
                   int high) {
  const double m = (at - start) * perCycle;
  if (!(m > low)) return low;
  if (m >= high) return high;
  const int whole = static_cast<int>(m);
  return whole < m ? whole + 1 : whole;
}

}  // namespace

Lfo::Lfo() : tableIncrement_(std::numeric_limits<double>::quiet_NaN()) {
  for (int i = 0; i < kStepCount; ++i) steps_[i] = kDefaultSteps[i];
  reform();
}

void Lfo::reset() {
  anchor_ = 0.0;
  anchorCycle_ = 0;
  since_ = 0;
  cell_ = -1;
  lastDepth_ = 0.0;
  shiftSpeed_[0] = shiftSpeed_[1] = 0.0;
  reform();
  clearLeads();
}

void Lfo::setSampleRate(double sampleRate) {
  sampleRate_ = sampleRate;
  reform();
}

void Lfo::setChannels(int channels) {
  channels_ = channels == 1 ? 1 : 2;
  clearLeads();
}

void Lfo::clearLeads() {
  for (int c = 0; c < 2; ++c) {
    lead_[c] = leadStep_[c] = 0.0;
    leadLeft_[c] = 0;
  }
}

double Lfo::phase() const {
  return wrap(anchor_ + static_cast<double>(since_) * increment_);
}

double Lfo::shift(int channel) const {
  return channel == 0 ? offset_ : offset_ + spread_;
}

Lfo::Place Lfo::placeAt(std::int64_t since, double shift) const {
  Place place;
  std::int64_t whole = 0;
  split(anchor_ + static_cast<double>(since) * increment_ + shift, whole,
        place.phase);
  place.cycle = addCycles(anchorCycle_, whole);
  return place;
}

double Lfo::channelPhase(int channel) const {
  return placeAt(since_, shift(channel)).phase;
}

std::int64_t Lfo::cycle(int channel) const {
  return placeAt(since_, shift(channel)).cycle;
}

double Lfo::speedFor(int channel) const {
  return std::fabs(increment_ + shiftSpeed_[channel]) * sampleRate_;
}

void Lfo::reform() {
  for (int c = 0; c < 2; ++c) {
    const double speed = speedFor(c);
    form_[c].symmetry = usableSymmetry(shape_, symmetry_, speed);
    form_[c].edge = edgeWidth(shape_, smoothing_, speed, form_[c].symmetry);
  }
}

bool Lfo::plainSine(int channel) const {
  return shape_ == Shape::kSine && form_[channel].symmetry == kEvenSymmetry;
}

bool Lfo::rateShapesCurve() const {
  return hasEdges(shape_) ||
         (symmetry_ != kEvenSymmetry && shape_ != Shape::kRandom);
}

int Lfo::playingStep() const {
  return patternStep(channelPhase(0), usedSymmetry(0));
}

bool Lfo::stepPlaysWithin(int step, int samples) const {
  if (shape_ != Shape::kPattern) return false;
  for (int c = 0; c < (channelsAlike() ? 1 : channels_); ++c) {
    const double speed = increment_ + shiftSpeed_[c];  // cycles a sample
    const double span = speed * samples;
    if (!(speed >= 0.0 && span < 1.0)) return true;
    // The step's reach, an edge's width beyond it on either side, from its
    // start on; the phase's way over the samples from there.
    const double symmetry = form_[c].symmetry;
    const double width = form_[c].edge;
    const double from = stepStart(step, symmetry) - width;
    const double reach = stepStart(step + 1, symmetry) + width - from;
    const double into = wrap(channelPhase(c) - from);
    if (into <= reach || into + span >= 1.0) return true;
  }
  return false;
}

void Lfo::followSpeeds(const Motion& motion, int count) {
  // A stretch's speed from its first two values, or from the value before
  // it and its first.
  const auto speedOf = [count](const double* values, double before) {
    if (values == nullptr) return 0.0;
    return count >= 2 ? values[1] - values[0] : values[0] - before;
  };
  const double offset = speedOf(motion.offsets, offset_);
  const double speeds[2] = {
      offset, offset + (channels_ == 2 ? speedOf(motion.spreads, spread_) : 0.0)};
  if (speeds[0] == shiftSpeed_[0] && speeds[1] == shiftSpeed_[1]) return;
  const bool edges = rateShapesCurve();
  const Before was = edges ? before(lastDepth_) : Before{};
  shiftSpeed_[0] = speeds[0];
  shiftSpeed_[1] = speeds[1];
  reform();
  if (edges) leadFrom(was, lastDepth_);
}

double Lfo::gainNow(int channel, double depth) const {
  if (plainSine(channel)) return gainAt(channelPhase(channel), depth);
  const Place place = placeAt(since_, shift(channel));
  const bool random = shape_ == Shape::kRandom;
  return shapeGain(shape_, place.phase, depth, form_[channel].edge,
                   random ? randomLevel(place.cycle) : 0.0,
                   random ? randomLevel(addCycles(place.cycle, 1)) : 0.0,
                   contourFor(channel));
}

bool Lfo::channelsAlike() const {
  return channels_ == 2 && spread_ == 0.0 && shiftSpeed_[0] == shiftSpeed_[1];
}

Lfo::Before Lfo::before(double depth) const {
  Before before{};
  const bool alike = channelsAlike();
  for (int c = 0; c < channels_; ++c) {
    before.gain[c] = c == 1 && alike ? before.gain[0] : gainNow(c, depth);
    before.heard[c] =
        clampGain(before.gain[c] + (leadLeft_[c] > 0 ? lead_[c] : 0.0));
  }
  return before;
}

void Lfo::leadFrom(const Before& before, double depth) {
  const bool alike = channelsAlike();
  double after = 0.0;
  for (int c = 0; c < channels_; ++c) {
    if (c == 0 || !alike) after = gainNow(c, depth);
    // A curve that moved by less than a trace keeps any lead it had.
    if (std::fabs(before.gain[c] - after) <= kTrace) continue;
    lead_[c] = before.heard[c] - after;
    leadLeft_[c] = rampSamples_;
    leadStep_[c] = lead_[c] / rampSamples_;
  }
}

bool Lfo::leading() const {
  for (int c = 0; c < channels_; ++c) {
    if (leadLeft_[c] > 0) return true;
  }
  return false;
}

int Lfo::leadLeft() const {
  int left = 0;
  for (int c = 0; c < channels_; ++c) {
    if (leadLeft_[c] > 0 && (left == 0 || leadLeft_[c] < left)) {
      left = leadLeft_[c];
    }
  }
  return left;
}

void Lfo::anchorHere() {
  const Place place = placeAt(since_, 0.0);
  anchor_ = place.phase;
  anchorCycle_ = place.cycle;
  since_ = 0;
  cell_ = -1;
}

void Lfo::setIncrement(double cyclesPerSample) {
  if (cyclesPerSample == increment_) return;
  // The 1 ms an edge takes at the least is another share of the cycle, and
  // the symmetry may narrow otherwise.
  const bool edges = rateShapesCurve();
  const Before was = edges ? before(lastDepth_) : Before{};
  anchorHere();
  increment_ = cyclesPerSample;
  reform();
  if (edges) leadFrom(was, lastDepth_);
}

int Lfo::cellRoom() const { return kCell - static_cast<int>(since_ % kCell); }

void Lfo::moveTo(double target, double depth, bool smooth) {
  if (!smooth) clearLeads();
  // While the song plays on, each block's position is where the phase
  // already is, to well within a millionth of a sample: nothing to lead.
  const double here = static_cast<double>(anchorCycle_) +
                      (anchor_ + static_cast<double>(since_) * increment_);
  if (std::fabs(target - here) < 1e-6 * std::fabs(increment_)) smooth = false;
  const Before was = smooth ? before(depth) : Before{};
  split(target, anchorCycle_, anchor_);
  since_ = 0;
  cell_ = -1;
  if (smooth) leadFrom(was, depth);
}

void Lfo::changeShape(Shape shape, double depth, bool smooth) {
  const Before was = smooth ? before(depth) : Before{};
  shape_ = shape;
  reform();
  if (smooth) leadFrom(was, depth);
}

void Lfo::changeSmoothing(double smoothing, double depth, bool smooth) {
  const Before was = smooth ? before(depth) : Before{};
  smoothing_ = smoothing;
  reform();
  if (smooth) leadFrom(was, depth);
}

void Lfo::changeOffset(double cycles, double depth, bool smooth) {
  const Before was = smooth ? before(depth) : Before{};
  offset_ = cycles;
  cell_ = -1;
  if (smooth) leadFrom(was, depth);
}

void Lfo::changeSpread(double cycles, double depth, bool smooth) {
  const Before was = smooth ? before(depth) : Before{};
  spread_ = cycles;
  spreadCos_ = std::cos(kTwoPi * cycles);
  spreadSin_ = std::sin(kTwoPi * cycles);
  if (smooth) leadFrom(was, depth);
}

void Lfo::changeSymmetry(double share, double depth, bool smooth) {
  const Before was = smooth ? before(depth) : Before{};
  symmetry_ = share;
  reform();
  if (smooth) leadFrom(was, depth);
}

void Lfo::changeStep(int step, double level, double depth, bool smooth) {
  // Only where the step or an edge into or out of it plays now does the
  // gain depend on its level: a change elsewhere is heard through its edges
  // when it comes, so the gains before and after need not be worked out (a
  // step automated densely costs little).
  const bool near = smooth && stepPlaysWithin(step, 0);
  const Before was = near ? before(depth) : Before{};
  steps_[step] = level;
  if (near) leadFrom(was, depth);
}

void Lfo::prepareCell() {
  if (tableIncrement_ != increment_) {
    // Each entry turns the one before by one increment; over a cell the
    // rounding stays below 1e-12.
    const double turnCos = std::cos(kTwoPi * increment_);
    const double turnSin = std::sin(kTwoPi * increment_);
    cosTable_[0] = 1.0;
    sinTable_[0] = 0.0;
    for (int k = 1; k < kCell; ++k) {
      cosTable_[k] = cosTable_[k - 1] * turnCos - sinTable_[k - 1] * turnSin;
      sinTable_[k] = sinTable_[k - 1] * turnCos + cosTable_[k - 1] * turnSin;
    }
    for (int k = 0; k < kCell; ++k) {
      cosTable32_[k] = static_cast<float>(cosTable_[k]);
      sinTable32_[k] = static_cast<float>(sinTable_[k]);
    }
    const double cellTurn = wrap(kCell * increment_);
    cellTurnCos_ = std::cos(kTwoPi * cellTurn);
    cellTurnSin_ = std::sin(kTwoPi * cellTurn);
    tableIncrement_ = increment_;
    cell_ = -1;
  }
  const std::int64_t cell = since_ / kCell;
  if (cell == cell_) return;
  if (cell == cell_ + 1 && cell % kExactCells != 0) {
    const double c = cellCos_, s = cellSin_;
    cellCos_ = c * cellTurnCos_ - s * cellTurnSin_;
    cellSin_ = s * cellTurnCos_ + c * cellTurnSin_;
  } else {
    const double start = wrap(
        anchor_ + static_cast<double>(cell * kCell) * increment_ + offset_);
    cellCos_ = std::cos(kTwoPi * start);
    cellSin_ = std::sin(kTwoPi * start);
  }
  cell_ = cell;
}

void Lfo::prepareQuarters(int channel) {
  // The quarters are symmetry and 1 - symmetry of the cycle wide.
  const double widths[2] = {form_[channel].symmetry,
                            1.0 - form_[channel].symmetry};
  for (int i = 0; i < 2; ++i) {
    Quarters& quarters = quarters_[i];
    if (quarters.width == widths[i] && quarters.increment == increment_) {
      continue;
    }
    // Each entry turns the one before by a sample's turn, as the cell's
    // tables do.
    const double turn = 0.5 * kTwoPi * increment_ / widths[i];
    const double turnCos = std::cos(turn);
    const double turnSin = std::sin(turn);
    quarters.cos[0] = 1.0;
    quarters.sin[0] = 0.0;
    for (int k = 1; k < kCell; ++k) {
      quarters.cos[k] =
          quarters.cos[k - 1] * turnCos - quarters.sin[k - 1] * turnSin;
      quarters.sin[k] =
          quarters.sin[k - 1] * turnCos + quarters.cos[k - 1] * turnSin;
    }
    for (int k = 0; k < kCell; ++k) {
      quarters.cos32[k] = static_cast<float>(quarters.cos[k]);
      quarters.sin32[k] = static_cast<float>(quarters.sin[k]);
    }
    quarters.width = widths[i];
    quarters.increment = increment_;
  }
}

void Lfo::advance(int count, const Motion& motion) {
  if (motion.increments == nullptr) {
    since_ += count;
    if (since_ >= kReanchor) anchorHere();
  } else {
    const Place place = placeAt(since_, 0.0);
    double phase = place.phase;
    std::int64_t cycles = place.cycle;
    for (int k = 0; k < count; ++k) {
      const double next = phase + motion.increments[k];
      const double whole = floorOf(next);
      phase = next - whole;
      cycles = addCycles(cycles, static_cast<std::int64_t>(whole));
    }
    anchor_ = phase;
    anchorCycle_ = cycles;
    since_ = 0;
    cell_ = -1;
    increment_ = motion.increments[count - 1];
  }
  if (motion.smoothings != nullptr) smoothing_ = motion.smoothings[count - 1];
  if (motion.increments != nullptr || motion.smoothings != nullptr) reform();
  if (motion.offsets != nullptr) {
    offset_ = motion.offsets[count - 1];
    cell_ = -1;
  }
  if (motion.spreads != nullptr) {
    spread_ = motion.spreads[count - 1];
    spreadCos_ = std::cos(kTwoPi * spread_);
    spreadSin_ = std::sin(kTwoPi * spread_);
  }
  for (int c = 0; c < 2; ++c) {
    const int led = count < leadLeft_[c] ? count : leadLeft_[c];
    lead_[c] -= led * leadStep_[c];
    leadLeft_[c] -= led;
    if (leadLeft_[c] == 0) lead_[c] = 0.0;
  }
}

bool Lfo::needsSamples(const Motion& motion) const {
  return motion.increments != nullptr || motion.offsets != nullptr ||
         (motion.spreads != nullptr && channels_ == 2) ||
         (motion.smoothings != nullptr && hasEdges(shape_));
}

template <typename Sample>
bool Lfo::fillCurve(int count, double depth, const Sample* halfDepths,
                    const Sample* cosTable, const Sample* sinTable,
                    Curve<Sample>& out) {
  // The curve's phase turns at the clock's speed alone.
  if (leading() || shape_ != Shape::kSine) return false;
  const bool still = shiftSpeed_[0] == 0.0 && shiftSpeed_[1] == 0.0;
  const double symmetry =
      still ? form_[0].symmetry
            : usableSymmetry(shape_, symmetry_,
                             std::fabs(increment_) * sampleRate_);
  if (symmetry != kEvenSymmetry) return false;
  if (!still) {
    shiftSpeed_[0] = shiftSpeed_[1] = 0.0;
    reform();
  }
  prepareCell();
  const int first = static_cast<int>(since_ % kCell);
  out.halfDepth = static_cast<Sample>(0.5 * depth);
  out.halfDepths = halfDepths;
  out.cellCos = static_cast<Sample>(cellCos_);
  out.cellSin = static_cast<Sample>(cellSin_);
  out.cosTable = cosTable + first;
  out.sinTable = sinTable + first;
  out.spread = channels_ == 2 && spread_ != 0.0;
  out.rightCos = static_cast<Sample>(cellCos_ * spreadCos_ -
                                     cellSin_ * spreadSin_);
  out.rightSin = static_cast<Sample>(cellSin_ * spreadCos_ +
                                     cellCos_ * spreadSin_);
  lastDepth_ = halfDepths != nullptr ? 2.0 * halfDepths[count - 1] : depth;
  advance(count, Motion{});
  return true;
}

bool Lfo::curve(int count, double depth, const float* halfDepths,
                Curve<float>& out) {
  return fillCurve(count, depth, halfDepths, cosTable32_, sinTable32_, out);
}

bool Lfo::curve(int count, double depth, const double* halfDepths,
                Curve<double>& out) {
  return fillCurve(count, depth, halfDepths, cosTable_, sinTable_, out);
}

template <typename Sample>
void Lfo::fillSineGains(int count, double depth, const Sample* halfDepths,
                        const Sample* cosTable, const Sample* sinTable,
                        int channel, Sample* out) {
  double c = cellCos_, s = cellSin_;
  if (channel == 1) {
    c = cellCos_ * spreadCos_ - cellSin_ * spreadSin_;
    s = cellSin_ * spreadCos_ + cellCos_ * spreadSin_;
  }
  if (halfDepths == nullptr) {
    const double h = 0.5 * depth;
    fillSine(out, count, cosTable, sinTable, static_cast<Sample>(1.0 - h),
             static_cast<Sample>(h * c), static_cast<Sample>(-h * s));
  } else {
    fillSine(out, count, cosTable, sinTable, static_cast<Sample>(0.5),
             static_cast<Sample>(0.5 * c), static_cast<Sample>(-0.5 * s));
    applyDepths(out, halfDepths, count);
  }
}

template <typename Sample>
void Lfo::fillPieces(int count, double depth, const Sample* halfDepths,
                     int channel, Sample* out) const {
  // Every value is worked out from the cell's start, never from where this
  // stretch starts, so that the same sample gets the same gain however the
  // stretches are cut.
  const std::int64_t cell = since_ / kCell;
  const int first = static_cast<int>(since_ % kCell);
  const int end = first + count;
  std::int64_t firstCycle = 0;
  double start = 0.0;  // the phase at the cell's start, in cycles
  split(anchor_ + static_cast<double>(cell * kCell) * increment_ +
            shift(channel),
        firstCycle, start);
  firstCycle = addCycles(anchorCycle_, firstCycle);
  const double increment = increment_;
  const double perCycle = 1.0 / increment;
  const Contour contour = contourFor(channel);
  const double width = form_[channel].edge;
  // Levels to gains: gain = offset + scale * level, or a depth per sample
  // afterwards.
  const double scale = halfDepths == nullptr ? depth : 1.0;
  const double offset = 1.0 - scale;
  const bool random = shape_ == Shape::kRandom;

  int m = first;
  double whole = floorOf(start + m * increment);
  // Fills `piece` of the cycle `whole` from sample m on, up to its end (the
  // cycle's end for its `last` piece).
  const auto fill = [&](const Piece& piece, bool last) {
    const double pieceEnd = last ? 1.0 : piece.end;
    const int stop = sampleReaching(whole + pieceEnd, start, perCycle, m, end);
    if (stop == m) return;
    // Anchored at the piece's first sample in this cell.
    const int from = sampleReaching(whole + piece.start, start, perCycle, 0, m);
    const double into = start + from * increment - whole - piece.start;
    Sample* to = out + (m - first);
    if (piece.width > 0.0 && shape_ == Shape::kSine) {
      // A quarter of the warped cosine: its angle at the anchor turned
      // sample by sample by its width's table,
      //   level = from + change / 2 - change / 2 * cos(angle + k * turn).
      const Quarters& quarters =
          quarters_[piece.width == quarters_[0].width ? 0 : 1];
      const double angle = 0.5 * kTwoPi * (piece.into + into / piece.width);
      const double half = -0.5 * scale * piece.change;
      const double base = offset + scale * (piece.from + 0.5 * piece.change);
      const Sample* cosTable = nullptr;
      const Sample* sinTable = nullptr;
      if constexpr (sizeof(Sample) == sizeof(float)) {
        cosTable = quarters.cos32;
        sinTable = quarters.sin32;
      } else {
        cosTable = quarters.cos;
        sinTable = quarters.sin;
      }
      fillSine(to, stop - m, cosTable + (m - from), sinTable + (m - from),
               static_cast<Sample>(base),
               static_cast<Sample>(half * std::cos(angle)),
               static_cast<Sample>(-half * std::sin(angle)));
    } else if (piece.width > 0.0) {
      fillEdge(to, stop - m, m - from,
               static_cast<Sample>(piece.into + into / piece.width),
               static_cast<Sample>(increment / piece.width),
               static_cast<Sample>(offset + scale * piece.from),
               static_cast<Sample>(scale * piece.change));
    } else {
      fillRun(to, stop - m, m - from,
              static_cast<Sample>(offset +
                                  scale * (piece.from + piece.change * into)),
              static_cast<Sample>(scale * piece.change * increment));
    }
    m = stop;
  };
  while (m < end) {
    if (shape_ == Shape::kPattern) {
      // Only the steps the stretch plays are planned, from the one playing
      // an edge's width before sample m: a step's pieces start half an edge
      // before it at the earliest.
      const double back = start + m * increment - whole - width;
      for (int step = back <= 0.0   ? 0
                      : back >= 1.0 ? kStepCount - 1
                                    : patternStep(back, contour.symmetry);
           step < kStepCount && m < end; ++step) {
        Piece pieces[kMostStepPieces];
        const int pieceCount = stepPieces(step, width, contour, pieces);
        for (int i = 0; i < pieceCount && m < end; ++i) {
          fill(pieces[i], step + 1 == kStepCount && i + 1 == pieceCount);
        }
      }
    } else {
      const std::int64_t cycle =
          addCycles(firstCycle, static_cast<std::int64_t>(whole));
      Piece pieces[kMostPieces];
      const int pieceCount = cyclePieces(
          shape_, width, random ? randomLevel(cycle) : 0.0,
          random ? randomLevel(addCycles(cycle, 1)) : 0.0, pieces, contour);
      for (int i = 0; i < pieceCount && m < end; ++i) {
        fill(pieces[i], i + 1 == pieceCount);
      }
    }
    // On to the cycle of the next sample, which may be more than one on.
    const double next = floorOf(start + m * increment);
    whole = next > whole + 1.0 ? next : whole + 1.0;
  }
  if (halfDepths != nullptr) applyDepths(out, halfDepths, count);
}

template <typename Sample>
void Lfo::fillSampleBySample(int count, double depth, const Sample* halfDepths,
                             const Motion& motion, int channels,
                             Sample* const* out) const {
  const Place clock = placeAt(since_, 0.0);
  double phase = clock.phase;
  std::int64_t cycles = clock.cycle;
  for (int k = 0; k < count; ++k) {
    const double increment =
        motion.increments != nullptr ? motion.increments[k] : increment_;
    const double d = halfDepths != nullptr ? 2.0 * halfDepths[k] : depth;
    const double smoothing =
        motion.smoothings != nullptr ? motion.smoothings[k] : smoothing_;
    const double offset =
        motion.offsets != nullptr ? motion.offsets[k] : offset_;
    const double spread =
        motion.spreads != nullptr ? motion.spreads[k] : spread_;
    // How fast each channel's phase turns here: the edges take 1 ms at it.
    double speeds[2] = {shiftSpeed_[0], shiftSpeed_[1]};
    if (k > 0) {
      const double offsetSpeed =
          motion.offsets != nullptr ? offset - motion.offsets[k - 1] : 0.0;
      const double spreadSpeed =
          motion.spreads != nullptr ? spread - motion.spreads[k - 1] : 0.0;
      speeds[0] = offsetSpeed;
      speeds[1] = offsetSpeed + spreadSpeed;
    }
    for (int c = 0; c < channels; ++c) {
      const double shifted = phase + (c == 0 ? offset : offset + spread);
      double gain = 0.0;
      const double speed = std::fabs(increment + speeds[c]) * sampleRate_;
      const double symmetry = usableSymmetry(shape_, symmetry_, speed);
      if (shape_ == Shape::kSine && symmetry == kEvenSymmetry) {
        gain = gainAt(shifted, d);
      } else {
        const double whole = floorOf(shifted);
        const std::int64_t cycle =
            addCycles(cycles, static_cast<std::int64_t>(whole));
        gain = shapeGain(shape_, shifted - whole, d,
                         edgeWidth(shape_, smoothing, speed, symmetry),
                         randomLevel(cycle), randomLevel(addCycles(cycle, 1)),
                         Contour{symmetry, steps_});
      }
      out[c][k] = static_cast<Sample>(gain);
    }
    const double next = phase + increment;
    const double whole = floorOf(next);
    phase = next - whole;
    cycles = addCycles(cycles, static_cast<std::int64_t>(whole));
  }
}

template <typename Sample>
void Lfo::addLead(int channel, int count, Sample* out) const {
  const int leading = count < leadLeft_[channel] ? count : leadLeft_[channel];
  double lead = lead_[channel];
  for (int k = 0; k < leading; ++k) {
    out[k] = static_cast<Sample>(clampGain(out[k] + lead));
    lead -= leadStep_[channel];
  }
}

template <typename Sample>
int Lfo::fillGains(int count, double depth, const Sample* halfDepths,
                   const Motion& motion, Sample* const* out) {
  followSpeeds(motion, count);
  const bool sameLeads = leadLeft_[0] == leadLeft_[1] &&
                         lead_[0] == lead_[1] && leadStep_[0] == leadStep_[1];
  const int arrays = channels_ == 2 && (spread_ != 0.0 ||
                                        motion.spreads != nullptr || !sameLeads)
                         ? 2
                         : 1;
  if (needsSamples(motion)) {
    fillSampleBySample(count, depth, halfDepths, motion, arrays, out);
  } else {
    for (int c = 0; c < arrays; ++c) {
      if (!plainSine(c)) {
        if (shape_ == Shape::kSine) prepareQuarters(c);
        fillPieces(count, depth, halfDepths, c, out[c]);
        continue;
      }
      prepareCell();
      const int first = static_cast<int>(since_ % kCell);
      if constexpr (sizeof(Sample) == sizeof(float)) {
        fillSineGains(count, depth, halfDepths, cosTable32_ + first,
                      sinTable32_ + first, c, out[c]);
      } else {
        fillSineGains(count, depth, halfDepths, cosTable_ + first,
                      sinTable_ + first, c, out[c]);
      }
    }
  }
  for (int c = 0; c < arrays; ++c) addLead(c, count, out[c]);
  lastDepth_ = halfDepths != nullptr ? 2.0 * halfDepths[count - 1] : depth;
  advance(count, motion);
  return arrays;
}

int Lfo::channelGains(int count, double depth, const float* halfDepths,
                      const Motion& motion, float* const* out) {
  return fillGains(count, depth, halfDepths, motion, out);
}

int Lfo::channelGains(int count, double depth, const double* halfDepths,
                      const Motion& motion, double* const* out) {
  return fillGains(count, depth, halfDepths, motion, out);
}

void Lfo::gains(int count, double depth, const double* depths,
                const double* increments, double* out) {
  // The left channel alone, a cell (or, with increments, a stretch of a
  // cell's length) at a time.
  const int channels = channels_;
  channels_ = 1;
  double halves[kCell];
  while (count > 0) {
    const int n = count < cellRoom() ? count : cellRoom();
    if (depths != nullptr) {
      for (int k = 0; k < n; ++k) halves[k] = 0.5 * depths[k];
    }
    Motion motion;
    motion.increments = increments;
    double* const arrays[2] = {out, out};
    fillGains(n, depth, depths != nullptr ? halves : nullptr, motion, arrays);
    out += n;
    count -= n;
    if (depths != nullptr) depths += n;
    if (increments != nullptr) increments += n;
  }
  channels_ = channels;
}

void Lfo::skip(int count, const double* increments) {
  Motion motion;
  motion.increments = increments;
  skip(count, motion);
}

void Lfo::skip(int count, const Motion& motion) {
  lastDepth_ = 0.0;
  followSpeeds(motion, count);
  advance(count, motion);
}

}  // namespace quorvel
