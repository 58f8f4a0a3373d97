"""PNG encoding: turns a drawing, a function giving each pixel's colour, into
the bytes of a PNG file."""

import struct
import zlib


def png(width, height, pixel, alpha):
    """A PNG of `width` x `height`; `pixel(x, y)` gives (r, g, b, a) in 0..1.

    The image data is kept in stored deflate blocks, which every PNG reader
    takes and which do not depend on the zlib at hand.
    """
    channels = 4 if alpha else 3
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter: none
        for x in range(width):
            r, g, b, a = pixel(x + 0.5, y + 0.5)
            values = (r, g, b, a) if alpha else (r, g, b)
            raw.extend(max(0, min(255, round(v * 255))) for v in values)
    stream = bytearray(b"\x78\x01")
    for start in range(0, len(raw), 65535):
        chunk = raw[start:start + 65535]
        final = 1 if start + 65535 >= len(raw) else 0
        stream += struct.pack("<BHH", final, len(chunk), len(chunk) ^ 0xFFFF)
        stream += chunk
    stream += struct.pack(">I", zlib.adler32(bytes(raw)))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", bytes(stream)) + chunk(b"IEND", b""))
