#include "plugin/engine/shape.h"

#include <cmath>

namespace quorvel {
namespace {

constexpr double kPi = 3.141592653589793;

Piece line(double start, double end, double from, double change) {
  return Piece{start, end, from, change, 0.0, 0.0};
}

Piece edgeFrom(double start, double width, double from, double to) {
  return Piece{start, start + width, from, to - from, width, 0.0};
}

// A level from 0 to 1, a level that is not a number taken as 0.
double levelOf(double level) {
  return !(level > 0.0) ? 0.0 : level > 1.0 ? 1.0 : level;
}

// The larger of 1 ms and `smoothing` times `part`, but no more than `part`.
double widthWithin(double part, double smoothing, double cyclesPerSecond) {
  const double shortest = kShortestEdgeSeconds * cyclesPerSecond;
  const double smoothed = smoothing * part;
  // Smoothing that is not a number counts as none; a rate that is not a
  // number gives the widest, a still phase the narrowest.
  const double width = smoothed > shortest ? smoothed : shortest;
  return !(width < part) ? part
         : width > kNarrowestEdge ? width
                                  : kNarrowestEdge;
}

// `phase` within its cycle, 0 to 1 (not a number: 0); without a call into
// the maths library where it is there already, as it mostly is.
double wrapped(double phase) {
  if (phase >= 0.0 && phase < 1.0) return phase;
  phase -= std::floor(phase);
  return phase >= 0.0 && phase < 1.0 ? phase : 0.0;
}

// Where step `step` (0 to kStepCount) starts, in cycles: each pair of
// steps an eighth of the cycle, its second step `symmetry` of the way in.
double stepStart(int step, double symmetry) {
  if (step >= kStepCount) return 1.0;
  const int pair = step / 2;
  return (pair + (step % 2 == 0 ? 0.0 : symmetry)) / (kStepCount / 2);
}

}  // namespace

double edgeWidth(double smoothing, double cyclesPerSecond) {
  return widthWithin(kWidestEdge, smoothing, cyclesPerSecond);
}

double usableSymmetry(Shape shape, double share, double cyclesPerSecond) {
  if (shape == Shape::kRandom || !(share == share)) return kEvenSymmetry;
  double s = share < kLeastSymmetry   ? kLeastSymmetry
             : share > kMostSymmetry ? kMostSymmetry
                                     : share;
  // The shorter part lasts s (Pattern: s / 8) of the cycle.
  const double part = kShortestPartSeconds * std::fabs(cyclesPerSecond) *
                      (shape == Shape::kPattern ? kStepCount / 2 : 1);
  if (!(part < kEvenSymmetry)) return kEvenSymmetry;
  if (s < part) s = part;
  if (s > 1.0 - part) s = 1.0 - part;
  return s;
}

double edgeWidth(Shape shape, double smoothing, double cyclesPerSecond,
                 double symmetry) {
  double part = symmetry < 1.0 - symmetry ? symmetry : 1.0 - symmetry;
  if (shape == Shape::kRandom || !(part > 0.0)) part = kWidestEdge;
  if (shape == Shape::kPattern) part /= kStepCount / 2;
  return widthWithin(part, smoothing, cyclesPerSecond);
}

int stepPieces(int step, double edge, const Contour& contour, Piece* pieces) {
  const double w = edge;
  const double half = 0.5 * w;
  const double s = contour.symmetry;
  const double level = levelOf(contour.steps[step]);
  const double before = levelOf(contour.steps[(step + kStepCount - 1) %
                                               kStepCount]);
  const double after = levelOf(contour.steps[(step + 1) % kStepCount]);
  const double start = stepStart(step, s);
  const double end = stepStart(step + 1, s);
  int count = 0;
  double holdStart = start;
  if (before != level) {
    pieces[count++] = step == 0
                          ? Piece{0.0, half, before, level - before, w, 0.5}
                          : edgeFrom(start - half, w, before, level);
    holdStart = start + half;
  }
  // The edge out of the step is the next step's, but for the last.
  const bool edgeOut = after != level;
  pieces[count++] = line(holdStart, edgeOut ? end - half : end, level, 0.0);
  if (edgeOut && step == kStepCount - 1) {
    pieces[count] = edgeFrom(end - half, w, level, after);
    pieces[count++].end = 1.0;
  }
  return count;
}

int patternStep(double phase, double symmetry) {
  const double pairs = wrapped(phase) * (kStepCount / 2);
  int pair = static_cast<int>(pairs);
  if (pair > kStepCount / 2 - 1) pair = kStepCount / 2 - 1;
  if (pair < 0) pair = 0;
  return 2 * pair + (pairs - pair >= symmetry ? 1 : 0);
}

bool hasEdges(Shape shape) {
  return shape != Shape::kSine && shape != Shape::kTriangle;
}

double randomLevel(std::int64_t cycle) {
  // The finisher of the splitmix64 generator: every bit of the number
  // stirs every bit of the result.
  std::uint64_t z = static_cast<std::uint64_t>(cycle) + 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

double riseAt(double t) {
  t = !(t > 0.0) ? 0.0 : t > 1.0 ? 1.0 : t;
  return 0.5 - 0.5 * std::cos(kPi * t);
}

int cyclePieces(Shape shape, double edge, double level, double nextLevel,
                Piece* pieces, const Contour& contour) {
  const double w = edge;
  const double s = contour.symmetry;
  const bool even = s == kEvenSymmetry;
  // Where the loud part ends and the next begins: a quarter and three
  // quarters of the cycle at symmetry 0.5.
  const double loudEnd = 0.5 * s;
  const double loudStart = 1.0 - 0.5 * s;
  switch (shape) {
    case Shape::kSine:
      if (even) return 0;
      // (1 + cos(2 pi u)) / 2 with the phase u warped, each quarter an
      // edge's half: 1 - riseAt(2u) down to the middle of the cycle,
      // riseAt(2u - 1) up from it.
      pieces[0] = Piece{0.0, loudEnd, 1.0, -1.0, s, 0.0};
      pieces[1] = Piece{loudEnd, 0.5, 1.0, -1.0, 1.0 - s, 0.5};
      pieces[2] = Piece{0.5, loudStart, 0.0, 1.0, 1.0 - s, 0.0};
      pieces[3] = Piece{loudStart, 1.0, 0.0, 1.0, s, 0.5};
      return 4;
    case Shape::kTriangle:
      if (even) {
        pieces[0] = line(0.0, 0.5, 1.0, -2.0);
        pieces[1] = line(0.5, 1.0, 0.0, 2.0);
        return 2;
      }
      pieces[0] = line(0.0, loudEnd, 1.0, -1.0 / s);
      pieces[1] = line(loudEnd, 0.5, 0.5, -1.0 / (1.0 - s));
      pieces[2] = line(0.5, loudStart, 0.0, 1.0 / (1.0 - s));
      pieces[3] = line(loudStart, 1.0, 0.5, 1.0 / s);
      return 4;
    case Shape::kSquare:
      // Loud while the warped cos(2 pi phase) > 0: the edges are centred
      // where the loud part ends and where it begins again.
      pieces[0] = line(0.0, loudEnd - 0.5 * w, 1.0, 0.0);
      pieces[1] = edgeFrom(loudEnd - 0.5 * w, w, 1.0, 0.0);
      pieces[2] = line(loudEnd + 0.5 * w, loudStart - 0.5 * w, 0.0, 0.0);
      pieces[3] = edgeFrom(loudStart - 0.5 * w, w, 0.0, 1.0);
      pieces[4] = line(loudStart + 0.5 * w, 1.0, 1.0, 0.0);
      return 5;
    case Shape::kRampUp:
    case Shape::kRampDown: {
      const bool up = shape == Shape::kRampUp;
      int count = 0;
      if (even) {
        pieces[count++] = line(0.0, 1.0 - w, up ? 0.0 : 1.0,
                               (up ? 1.0 : -1.0) / (1.0 - w));
      } else {
        // The ramp crosses the middle where what is left of the loud part,
        // with the second half of the edge, makes `s` of the cycle.
        const double cross = up ? 1.0 - 0.5 * w - s : s - 0.5 * w;
        const double first = (up ? 0.5 : -0.5) / cross;
        const double second = (up ? 0.5 : -0.5) / (1.0 - w - cross);
        pieces[count++] = line(0.0, cross, up ? 0.0 : 1.0, first);
        pieces[count++] = line(cross, 1.0 - w, 0.5, second);
      }
      pieces[count] = edgeFrom(1.0 - w, w, up ? 1.0 : 0.0, up ? 0.0 : 1.0);
      pieces[count].end = 1.0;
      return count + 1;
    }
    case Shape::kRandom:
      pieces[0] = line(0.0, 1.0 - w, level, 0.0);
      pieces[1] = edgeFrom(1.0 - w, w, level, nextLevel);
      pieces[1].end = 1.0;
      return 2;
    case Shape::kPattern: {
      int count = 0;
      for (int step = 0; step < kStepCount; ++step) {
        count += stepPieces(step, w, contour, pieces + count);
      }
      return count;
    }
  }
  return 0;
}

double pieceLevel(const Piece& piece, double phase) {
  if (piece.width > 0.0) {
    return piece.from +
           piece.change *
               riseAt(piece.into + (phase - piece.start) / piece.width);
  }
  return piece.from + piece.change * (phase - piece.start);
}

double shapeLevel(Shape shape, double phase, double edge, double level,
                  double nextLevel, const Contour& contour) {
  phase = wrapped(phase);
  if (shape == Shape::kSine && contour.symmetry == kEvenSymmetry) {
    return 0.5 + 0.5 * std::cos(2.0 * kPi * phase);
  }
  Piece pieces[kMostPieces];
  int count = 0;
  if (shape == Shape::kPattern) {
    // The playing step's pieces and the next's, which hold the edge at its
    // end.
    const int step = patternStep(phase, contour.symmetry);
    count = stepPieces(step, edge, contour, pieces);
    if (step + 1 < kStepCount) {
      count += stepPieces(step + 1, edge, contour, pieces + count);
    }
  } else {
    count = cyclePieces(shape, edge, level, nextLevel, pieces, contour);
  }
  int i = 0;
  while (i + 1 < count && phase >= pieces[i].end) ++i;
  return pieceLevel(pieces[i], phase);
}

double shapeGain(Shape shape, double phase, double depth, double edge,
                 double level, double nextLevel, const Contour& contour) {
  return 1.0 - depth * (1.0 - shapeLevel(shape, phase, edge, level,
                                         nextLevel, contour));
}

}  // namespace quorvel
