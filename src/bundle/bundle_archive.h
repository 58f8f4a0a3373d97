#ifndef QUORVEL_BUNDLE_BUNDLE_ARCHIVE_H_
#define QUORVEL_BUNDLE_BUNDLE_ARCHIVE_H_

#include <cstdint>

// The plug-in's bundle folder as a tar archive, built into the program's
// read-only data: bundleArchiveSize bytes starting at bundleArchive.
extern "C" const unsigned char bundleArchive[];
extern const std::uint64_t bundleArchiveSize;

#endif  // QUORVEL_BUNDLE_BUNDLE_ARCHIVE_H_
