#ifndef QUORVEL_BUNDLE_INSTALLER_H_
#define QUORVEL_BUNDLE_INSTALLER_H_

#include <cstdint>
#include <string>

// The bundle folder, as the shell is given it: `~` is the user's HOME.
inline constexpr char kBundleFolder[] = "~/.vst3/Quorvel_1_1.vst3";

// A file writeFile() made, or why it could not.
struct WrittenFile {
  std::string path;   // empty when it failed
  std::string error;  // empty when it worked
};

// Writes `length` bytes from `bytes` to a new file, mode 0600, directly in
// /tmp, named "Quorvel_1_1.vst3." and six letters or digits. Never opens a
// file or link that is already there; removes what it wrote if it fails.
WrittenFile writeFile(const unsigned char* bytes, std::uint64_t length);

// How a command run through the shell ended, given system()'s result and
// the errno it left: empty when it succeeded.
std::string describeCommandStatus(int status, int error);

// Writes the archive of `length` bytes at `bytes` to /tmp and unpacks it into
// the bundle folder with the system's mkdir and tar, stopping at the first
// step that fails. Returns what failed and why, or empty on success.
std::string installArchive(const unsigned char* bytes, std::uint64_t length);

#endif  // QUORVEL_BUNDLE_INSTALLER_H_
