#ifndef QUORVEL_PLUGIN_FOLLOWED_VALUES_H_
#define QUORVEL_PLUGIN_FOLLOWED_VALUES_H_

#include "plugin/engine/follower.h"
#include "plugin/settings/parameters.h"

namespace quorvel {

// A parameter's plain value for each of what the sound follows: Rate in
// Hz, Bypass off or on, Depth and Smoothing as shares of 100 %, Spread and
// Offset in cycles of 360 degrees.
inline double plainPerFollowed(ParamId id) {
  switch (id) {
    case kDepthId:
    case kSmoothingId:
      return 100.0;
    case kSpreadId:
    case kOffsetId:
      return 360.0;
    default:
      return 1.0;
  }
}

inline double followed(ParamId id, double plain) {
  return plain / plainPerFollowed(id);
}

// How the followers take a point's normalized value.
inline Range followedRange(ParamId id) {
  const Param& p = param(id);
  return Range{followed(id, p.min), followed(id, p.max), p.stepCount};
}

}  // namespace quorvel

#endif  // QUORVEL_PLUGIN_FOLLOWED_VALUES_H_
