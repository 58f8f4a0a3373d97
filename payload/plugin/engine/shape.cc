#include "plugin/engine/shape.h"

#include <cmath>

namespace quorvel {
namespace {

constexpr double kPi = 3.141592653589793;

Piece line(double start, double end, double from, double change) {
  return Piece{start, end, from, change, 0.0};
}

Piece edgeFrom(double start, double width, double from, double to) {
  return Piece{start, start + width, from, to - from, width};
}

}  // namespace

double edgeWidth(double smoothing, double cyclesPerSecond) {
  const double shortest = kShortestEdgeSeconds * cyclesPerSecond;
  const double smoothed = smoothing * kWidestEdge;
  // Smoothing that is not a number counts as none; a rate that is not a
  // number gives the widest, a still phase the narrowest.
  const double width = smoothed > shortest ? smoothed : shortest;
  return !(width < kWidestEdge) ? kWidestEdge
         : width > kNarrowestEdge ? width
                                  : kNarrowestEdge;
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
                Piece* pieces) {
  const double w = edge;
  switch (shape) {
    case Shape::kSine:
      return 0;
    case Shape::kTriangle:
      pieces[0] = line(0.0, 0.5, 1.0, -2.0);
      pieces[1] = line(0.5, 1.0, 0.0, 2.0);
      return 2;
    case Shape::kSquare:
      // Loud while cos(2 pi phase) > 0: the edges are centred on a quarter
      // and three quarters of the cycle.
      pieces[0] = line(0.0, 0.25 - 0.5 * w, 1.0, 0.0);
      pieces[1] = edgeFrom(0.25 - 0.5 * w, w, 1.0, 0.0);
      pieces[2] = line(0.25 + 0.5 * w, 0.75 - 0.5 * w, 0.0, 0.0);
      pieces[3] = edgeFrom(0.75 - 0.5 * w, w, 0.0, 1.0);
      pieces[4] = line(0.75 + 0.5 * w, 1.0, 1.0, 0.0);
      return 5;
    case Shape::kRampUp:
      pieces[0] = line(0.0, 1.0 - w, 0.0, 1.0 / (1.0 - w));
      pieces[1] = edgeFrom(1.0 - w, w, 1.0, 0.0);
      pieces[1].end = 1.0;
      return 2;
    case Shape::kRampDown:
      pieces[0] = line(0.0, 1.0 - w, 1.0, -1.0 / (1.0 - w));
      pieces[1] = edgeFrom(1.0 - w, w, 0.0, 1.0);
      pieces[1].end = 1.0;
      return 2;
    case Shape::kRandom:
      pieces[0] = line(0.0, 1.0 - w, level, 0.0);
      pieces[1] = edgeFrom(1.0 - w, w, level, nextLevel);
      pieces[1].end = 1.0;
      return 2;
  }
  return 0;
}

double pieceLevel(const Piece& piece, double phase) {
  if (piece.width > 0.0) {
    return piece.from + piece.change * riseAt((phase - piece.start) /
                                              piece.width);
  }
  return piece.from + piece.change * (phase - piece.start);
}

double shapeLevel(Shape shape, double phase, double edge, double level,
                  double nextLevel) {
  phase -= std::floor(phase);
  if (shape == Shape::kSine) return 0.5 + 0.5 * std::cos(2.0 * kPi * phase);
  Piece pieces[kMostPieces];
  const int count = cyclePieces(shape, edge, level, nextLevel, pieces);
  int i = 0;
  while (i + 1 < count && phase >= pieces[i].end) ++i;
  return pieceLevel(pieces[i], phase);
}

double shapeGain(Shape shape, double phase, double depth, double edge,
                 double level, double nextLevel) {
  return 1.0 - depth * (1.0 - shapeLevel(shape, phase, edge, level,
                                         nextLevel));
}

}  // namespace quorvel
