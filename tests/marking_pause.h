#ifndef QUORVEL_TESTS_MARKING_PAUSE_H_
#define QUORVEL_TESTS_MARKING_PAUSE_H_

#include <string_view>

// What the test build of the program writes where the real one pauses.
inline constexpr std::string_view kPauseMarker = "<pause>";

#endif  // QUORVEL_TESTS_MARKING_PAUSE_H_
