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
  kPattern = 6,
};
constexpr int kShapeCount = 7;

// The Pattern's steps a cycle, and its default levels: full, off, full, off
// and so on.
constexpr int kStepCount = 16;
inline constexpr double kDefaultSteps[kStepCount] = {1, 0, 1, 0, 1, 0, 1, 0,
                                                     1, 0, 1, 0, 1, 0, 1, 0};

// Symmetry's range and its middle, where every shape is as it always was.
constexpr double kLeastSymmetry = 0.1;
constexpr double kMostSymmetry = 0.9;
constexpr double kEvenSymmetry = 0.5;
// The shortest the loud and the quiet part of a cycle (or, for Pattern,
// each step of a pair) last, in seconds: two of the shortest edges.
constexpr double kShortestPartSeconds = 2 * 0.001;

// What a cycle's levels take beside the shape and its edges: Symmetry, the
// share of the cycle above the middle of the swing as usableSymmetry gives
// it, and the Pattern's kStepCount levels (0 to 1).
struct Contour {
  double symmetry = kEvenSymmetry;
  const double* steps = kDefaultSteps;
};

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

// Symmetry `share` (0.1 to 0.9; outside taken as the nearer end, not a
// number as 0.5) as `shape` can use it at `cyclesPerSecond`: narrowed toward
// 0.5 so that the loud and the quiet part (for Pattern, the two steps of a
// pair) each last kShortestPartSeconds at least; 0.5 for Random, which it
// does not change.
double usableSymmetry(Shape shape, double share, double cyclesPerSecond);

// The width of `shape`'s edges, in cycles, at Smoothing `smoothing` and the
// usable symmetry `symmetry`: the larger of 1 ms and `smoothing` times the
// shorter part (for Pattern, the shorter step), but never more than that
// part. At symmetry 0.5 every shape but Pattern gets edgeWidth.
double edgeWidth(Shape shape, double smoothing, double cyclesPerSecond,
                 double symmetry);

// The step playing at `phase` (0 to 1) with the usable symmetry
// `symmetry`: 0 to kStepCount - 1. Each pair of steps lasts an eighth of
// the cycle and its second step starts `symmetry` of the way into it.
int patternStep(double phase, double symmetry);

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
// which the cycle's last edge leads to; `contour` holds Symmetry and the
// Pattern's steps. The sound is made of exactly these levels; the panel
// draws them with the same function.
double shapeLevel(Shape shape, double phase, double edge, double level,
                  double nextLevel, const Contour& contour = Contour{});

// The gain at `phase` at depth `depth` (0 to 1): 1 - depth * (1 - level).
double shapeGain(Shape shape, double phase, double depth, double edge,
                 double level, double nextLevel,
                 const Contour& contour = Contour{});

// One stretch of a cycle on which a shape's level is simple: from `start`
// to `end` (in cycles, 0 to 1), either a straight line, level = from +
// change * (phase - start), or, for an edge (`width` above 0), a raised
// cosine, level = from + change * riseAt(into + (phase - start) / width):
// `into` is how far along its edge (0 to 1) the piece starts, for an edge
// cut in two by the cycle's end, or a sine's quarter. (No member has a
// default, so that arrays of pieces cost nothing to declare; braces without
// `into` make it 0.)
struct Piece {
  double start;
  double end;
  double from;
  double change;
  double width;
  double into;
};
// Pattern's: an edge's second half, then a hold and an edge for each step,
// and the first half of the edge into the next cycle.
constexpr int kMostPieces = 2 * kStepCount + 1;

// The Pattern's pieces that step `step` (0 to kStepCount - 1) brings, in
// order, into `pieces` (room for kMostStepPieces): the edge into it from the
// step before where their levels differ (for the first step, the second
// half of the edge from the last, at the cycle's start), the step's level
// held, and for the last step the first half of the edge into the next
// cycle's first. Returns their number. One after the other, the steps'
// pieces make the cycle's.
constexpr int kMostStepPieces = 3;
int stepPieces(int step, double edge, const Contour& contour, Piece* pieces);

// The pieces of one cycle of `shape`, in order from phase 0 to 1, into
// `pieces` (room for kMostPieces); returns their number. Sine at symmetry
// 0.5 is not made of pieces: 0; at any other, of four quarters of cosine.
int cyclePieces(Shape shape, double edge, double level, double nextLevel,
                Piece* pieces, const Contour& contour = Contour{});

// The level of `piece` at `phase`, worked out exactly.
double pieceLevel(const Piece& piece, double phase);

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_ENGINE_SHAPE_H_
