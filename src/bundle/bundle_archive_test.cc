/*
 * Compares the archive linked into the program with the payload file on disk, and checks through
 * the process's own memory map that it cannot be written.
 */
#include "bundle/bundle_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string payloadFile() {
  std::ifstream in(QUORVEL_PAYLOAD, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether `address` lies in a mapping of this process that cannot be written.
bool isReadOnly(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  for (std::string line; std::getline(maps, line);) {
    std::uintptr_t start, end;
    // Room for four characters such as "r--p" and the terminator; index 1 is the write flag.
    char permissions[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) ==
            3 &&
        start <= at && at < end) {
      return permissions[1] != 'w';
    }
  }
  // An address found in no mapping counts as a failure, not as read-only.
  return false;
}

}  // namespace

TEST(BundleArchiveTest, CarriesThePayloadFileByteForByte) {
  const std::string expected = payloadFile();
  ASSERT_FALSE(expected.empty()) << QUORVEL_PAYLOAD;
  ASSERT_EQ(bundleArchiveSize, expected.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bundleArchive),
                        bundleArchiveSize),
            expected);
}

TEST(BundleArchiveTest, LiesInReadOnlyMemory) {
  EXPECT_TRUE(isReadOnly(bundleArchive));
  // The last byte is checked too, since a long archive spans many pages.
  EXPECT_TRUE(isReadOnly(bundleArchive + bundleArchiveSize - 1));
}
