"""PNG encoding: turns a drawing, a function giving each pixel's colour, into
the bytes of a PNG file."""

import struct
import zlib


def png(width, height, pixel, alpha):
    """A PNG of `width` x `height`; `pixel(x, y)` gives (r, g, b, a) in 0..1.

    The image data is compressed with Python's zlib at level 9. Stored
    uncompressed, the panel's pictures (the background above all, at its
    size and twice it) would not fit the archive's fixed size beside the
    module. zlib's deflate gives the same bytes for the same data and level
    wherever the zlib is the same, so the archive still rebuilds byte for
    byte (the build check on the archive compares it). Every row is left
    unfiltered: the PNG filters (each row against its left or upper
    neighbours) made the background, whose grain is what deflate finds
    hardest, a few per cent larger, not smaller.
    """
    channels = 4 if alpha else 3
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter: none
        for x in range(width):
            r, g, b, a = pixel(x + 0.5, y + 0.5)
            values = (r, g, b, a) if alpha else (r, g, b)
            raw.extend(max(0, min(255, round(v * 255))) for v in values)
    stream = zlib.compress(bytes(raw), 9)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", stream) + chunk(b"IEND", b""))
