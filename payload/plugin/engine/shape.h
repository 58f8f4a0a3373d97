#ifndef QUORVEL_PLUGIN_ENGINE_SHAPE_H_
#define QUORVEL_PLUGIN_ENGINE_SHAPE_H_

#include <cstdint>

namespace quorvel {

// The tremolo's wave shapes, in the order the Shape parameter lists them.
enum class Shape : int {
  kSine = 0,
  kTriangle = 1,
  kSquare = 2,
  kRampUp = 3,
  kRampDown = 4,
  kRandom = 5,
};
constexpr int kShapeCount = 6;

// The shortest an edge takes, in seconds, and the widest and narrowest it
// gets, in cycles.
constexpr double kShortestEdgeSeconds = 0.001;
constexpr double kWidestEdge = 0.5;
constexpr double kNarrowestEdge = 1e-9;

// The width of an edge, in cycles, at Smoothing `smoothing` (0 to 1) and
// `cyclesPerSecond`: the larger of 1 ms and `smoothing` times half a cycle,
// but never more than half a cycle (a cycle too short for 1 ms edges gets
// edges that fit).
double edgeWidth(double smoothing, double cyclesPerSecond);

// Whether a shape has edges, so that Smoothing changes it.
bool hasEdges(Shape shape);

// Random's level for cycle number `cycle`, 0 to 1: a fixed integer hash of
// the number, the same on every machine and in every run.
double randomLevel(std::int64_t cycle);

// (1 - cos(pi t)) / 2 for t in 0..1 (t outside is taken as the nearer end):
// the raised cosine every edge follows from its start to its end.
double riseAt(double t);

// A shape's level at `phase` (0 to 1, the cycle's start at 0): 1 is full
// gain, 0 the quietest. `edge` is the edges' width in cycles (edgeWidth);
// for Random, `level` is this cycle's level and `nextLevel` the next one's,
// which the cycle's last edge leads to. The sound is made of exactly these
// levels; the panel draws them with the same function.
double shapeLevel(Shape shape, double phase, double edge, double level,
                  double nextLevel);

// The gain at `phase` at depth `depth` (0 to 1): 1 - depth * (1 - level).
double shapeGain(Shape shape, double phase, double depth, double edge,
                 double level, double nextLevel);

// One stretch of a cycle on which a shape's level is simple: from `start`
// to `end` (in cycles, 0 to 1), either a straight line, level = from +
// change * (phase - start), or, for an edge (`width` above 0), a raised
// cosine, level = from + change * riseAt((phase - start) / width).
struct Piece {
  double start;
  double end;
  double from;
  double change;
  double width;
};
constexpr int kMostPieces = 5;

// The pieces of one cycle of `shape`, in order from phase 0 to 1, into
// `pieces`; returns their number. Sine is not made of pieces: 0.
int cyclePieces(Shape shape, double edge, double level, double nextLevel,
                Piece* pieces);

// The level of `piece` at `phase`, worked out exactly.
double pieceLevel(const Piece& piece, double phase);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_ENGINE_SHAPE_H_
