// The sample bundle archive in payload/ has the layout of a VST3 bundle.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "test_support.h"

namespace {

// The trailing slash lets this string serve both as the prefix of the files in the folder and as
// the exact name of the folder's own archive member.
const std::string kResources = "./Contents/Resources/";

std::vector<TarMember> sampleMembers() {
  // Each call reads and parses the archive again, so the tests share no member list.
  return tarMembers(
      readFile(QUORVEL_SOURCE_DIR "/payload/Quorvel_1_1.vst3.tar"));
}

TEST(PayloadTest, IsAGnuTarOf369Records) {
  const std::string archive =
      readFile(QUORVEL_SOURCE_DIR "/payload/Quorvel_1_1.vst3.tar");
  // A record is tar's default 20 blocks of 512 bytes, so the file is 3,778,560 bytes, end padding
  // included.
  EXPECT_EQ(archive.size(), 369u * 10240u);
  for (const TarMember& member : sampleMembers()) {
    // The explicit length keeps the final NUL in the comparison; without it the string would stop
    // after the two spaces, at 7 bytes.
    EXPECT_EQ(member.magic, std::string("ustar  \0", 8)) << member.name;
  }
}

TEST(PayloadTest, HoldsTheBundleFolderWithItsModesAndOwners) {
  const std::vector<TarMember> members = sampleMembers();
  // The kinds below don't overlap and their counts add up to this total (4 + 1 + 34 + 1 + 1), so a
  // member that fits none of them makes a count or this check fail.
  ASSERT_EQ(members.size(), 41u);
  EXPECT_EQ(members[0].name, "./");

  struct Kind {
    const char* what;
    std::function<bool(const std::string&)> matches;
    bool directory;
    unsigned mode;
    size_t count;
  };
  const Kind kinds[] = {
      {"folders", [](const std::string& n) { return n.ends_with("/"); }, true,
       0755, 4},
      {"shared object",
       [](const std::string& n) {
         return n == "./Contents/x86_64-linux/Quorvel_1_1.so";
       },
       false, 0755, 1},
      {"images",
       [](const std::string& n) {
         return n.starts_with(kResources) && n.ends_with(".png");
       },
       false, 0700, 34},
      {"module info",
       [](const std::string& n) { return n == kResources + "moduleinfo.json"; },
       false, 0644, 1},
      {"editor description",
       [](const std::string& n) { return n == kResources + "editor.uidesc"; },
       false, 0700, 1},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    size_t count = 0;
    for (const TarMember& member : members) {
      if (!kind.matches(member.name)) continue;
      ++count;
      EXPECT_EQ(member.directory, kind.directory) << member.name;
      EXPECT_EQ(member.mode, kind.mode) << member.name;
    }
    EXPECT_EQ(count, kind.count);
  }
  for (const TarMember& member : members) {
    EXPECT_TRUE(member.name.starts_with("./")) << member.name;
    EXPECT_EQ(member.owner, 1000u) << member.name;
    EXPECT_EQ(member.group, 1000u) << member.name;
  }
  // The folder kind above looks only at the closing slash and the count; this pins the names.
  const std::set<std::string> folders = {"./", "./Contents/", kResources,
                                         "./Contents/x86_64-linux/"};
  for (const TarMember& member : members) {
    if (member.directory) {
      EXPECT_TRUE(folders.count(member.name)) << member.name;
    }
  }
}

TEST(PayloadTest, EveryPictureComesAlsoAtDoubleResolution) {
  std::set<std::string> pictures, doubled;
  for (const TarMember& member : sampleMembers()) {
    if (!member.name.ends_with(".png")) continue;
    EXPECT_TRUE(member.data.starts_with("\x89PNG\r\n\x1a\n")) << member.name;
    // Drops ".png", then "_2x" if present, so "a.png" and "a_2x.png" both yield "a", one in each
    // set.
    std::string stem = member.name.substr(0, member.name.size() - 4);
    if (stem.ends_with("_2x")) {
      doubled.insert(stem.substr(0, stem.size() - 3));
    } else {
      pictures.insert(stem);
    }
  }
  EXPECT_EQ(pictures.size(), 17u);
  // Equal sets mean neither size lacks its partner, and 17 pairs make the 34 images counted above.
  EXPECT_EQ(pictures, doubled);
}

TEST(PayloadTest, SharedObjectIsAnX8664ElfLibrary) {
  for (const TarMember& member : sampleMembers()) {
    if (!member.name.ends_with(".so")) continue;
    const std::string& elf = member.data;
    // Must stop the test on failure, because bytes 16 and 18 are indexed below.
    ASSERT_GE(elf.size(), 64u);
    // The literal is split because "E" is a hex digit and would otherwise be taken into the \x7f
    // escape.
    EXPECT_TRUE(
        elf.starts_with("\x7f"
                        "ELF\x02\x01"));                 // 64-bit, little end
    // The type and machine fields are two bytes, low byte first, so this and the next check read
    // the low bytes.
    EXPECT_EQ(elf[16], 3);                               // ET_DYN
    EXPECT_EQ(static_cast<unsigned char>(elf[18]), 62);  // EM_X86_64
    return;
  }
  FAIL() << "no shared object";
}

}  // namespace
