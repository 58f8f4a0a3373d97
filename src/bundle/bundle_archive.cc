#include "bundle/bundle_archive.h"

// The build names the archive file in QUORVEL_PAYLOAD; the assembler copies
// its bytes between two markers in a read-only section.
asm(R"(
  .section .rodata.bundle_archive,"a",@progbits
  .balign 64
  .globl bundleArchive
  .type bundleArchive, @object
bundleArchive:
  .incbin ")" QUORVEL_PAYLOAD R"("
  .globl bundleArchiveEnd
bundleArchiveEnd:
  .size bundleArchive, bundleArchiveEnd - bundleArchive
  .previous
)");

extern "C" const unsigned char bundleArchiveEnd[];

const std::uint64_t bundleArchiveSize =
    static_cast<std::uint64_t>(bundleArchiveEnd - bundleArchive);
