#include "plugin/engine/lfo.h"

#include <cmath>
#include <limits>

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

double wrap(double phase) { return phase - std::floor(phase); }

double gainAt(double phase, double depth) {
  return 1.0 - depth * (0.5 - 0.5 * std::cos(kTwoPi * phase));
}

}  // namespace

Lfo::Lfo() : tableIncrement_(std::numeric_limits<double>::quiet_NaN()) {}

void Lfo::reset() {
  anchor_ = 0.0;
  since_ = 0;
  cell_ = -1;
  lead_ = leadStep_ = 0.0;
  leadLeft_ = 0;
}

double Lfo::phase() const {
  return wrap(anchor_ + static_cast<double>(since_) * increment_);
}

void Lfo::anchorHere() {
  anchor_ = phase();
  since_ = 0;
  cell_ = -1;
}

void Lfo::setIncrement(double cyclesPerSample) {
  if (cyclesPerSample == increment_) return;
  anchorHere();
  increment_ = cyclesPerSample;
}

int Lfo::cellRoom() const { return kCell - static_cast<int>(since_ % kCell); }

void Lfo::moveTo(double target, double depth, bool smooth) {
  target = wrap(target);
  if (!smooth) {
    lead_ = 0.0;
    leadLeft_ = 0;
  } else {
    // The gain as it would have been at the next sample, lead and all.
    const double current = gainAt(phase(), depth) + (leading() ? lead_ : 0.0);
    const double before = current < 0.0 ? 0.0 : current > 1.0 ? 1.0 : current;
    const double after = gainAt(target, depth);
    if (std::fabs(before - after) > kTrace) {
      lead_ = before - after;
      leadLeft_ = rampSamples_;
      leadStep_ = lead_ / rampSamples_;
    }
  }
  anchor_ = target;
  since_ = 0;
  cell_ = -1;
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
    const double start =
        wrap(anchor_ + static_cast<double>(cell * kCell) * increment_);
    cellCos_ = std::cos(kTwoPi * start);
    cellSin_ = std::sin(kTwoPi * start);
  }
  cell_ = cell;
}

void Lfo::advance(int count, const double* increments) {
  if (increments == nullptr) {
    since_ += count;
    if (since_ >= kReanchor) anchorHere();
  } else {
    double phase = this->phase();
    for (int k = 0; k < count; ++k) phase = wrap(phase + increments[k]);
    anchor_ = phase;
    since_ = 0;
    cell_ = -1;
    increment_ = increments[count - 1];
  }
  const int led = count < leadLeft_ ? count : leadLeft_;
  lead_ -= led * leadStep_;
  leadLeft_ -= led;
  if (leadLeft_ == 0) lead_ = 0.0;
}

template <typename Sample>
bool Lfo::fillCurve(int count, double depth, const Sample* halfDepths,
                    const Sample* cosTable, const Sample* sinTable,
                    Curve<Sample>& out) {
  if (leading()) return false;
  prepareCell();
  const int first = static_cast<int>(since_ % kCell);
  out.halfDepth = static_cast<Sample>(0.5 * depth);
  out.halfDepths = halfDepths;
  out.cellCos = static_cast<Sample>(cellCos_);
  out.cellSin = static_cast<Sample>(cellSin_);
  out.cosTable = cosTable + first;
  out.sinTable = sinTable + first;
  advance(count, nullptr);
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

void Lfo::gains(int count, double depth, const double* depths,
                const double* increments, double* out) {
  if (increments != nullptr) {
    // The increment changes from sample to sample: each cosine on its own.
    double phase = this->phase();
    for (int k = 0; k < count; ++k) {
      out[k] = gainAt(phase, depths != nullptr ? depths[k] : depth);
      phase = wrap(phase + increments[k]);
    }
  } else {
    prepareCell();
    const int first = static_cast<int>(since_ % kCell);
    for (int k = 0; k < count; ++k) {
      const double cosine =
          cellCos_ * cosTable_[first + k] - cellSin_ * sinTable_[first + k];
      const double at = depths != nullptr ? depths[k] : depth;
      out[k] = 1.0 - at * (0.5 - 0.5 * cosine);
    }
  }
  const int leading = count < leadLeft_ ? count : leadLeft_;
  double lead = lead_;
  for (int k = 0; k < leading; ++k) {
    const double gain = out[k] + lead;
    out[k] = gain < 0.0 ? 0.0 : gain > 1.0 ? 1.0 : gain;
    lead -= leadStep_;
  }
  advance(count, increments);
}

void Lfo::skip(int count, const double* increments) {
  advance(count, increments);
}

}  // namespace quorvel
