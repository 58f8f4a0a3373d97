"""Packs the bundle into the tar archive: its pictures, moduleinfo.json,
editor.uidesc and the module, with fixed times, owners and order, at a fixed
size."""

import calendar
import io
import tarfile

from .layout import editor_description
from .module import shared_object
from .module_info import module_info
from .pictures import images

MTIME = calendar.timegm((2026, 7, 9, 12, 0, 0))
OWNER = 1000
RECORD = 10240
BLOCK = 512
# 369 records of 10,240 bytes: the shared object is sized to land there.
ARCHIVE_SIZE = 369 * RECORD


def blocks(length):
    return (length + BLOCK - 1) // BLOCK


def member(name, mode, data):
    """The header of one member: a folder when `data` is None, else a file.

    tarfile writes the whole GNU header ("ustar  \\0" at offset 257) from
    these; the fields left unset (owner and group names, link name, device
    numbers) stay empty. No byte of the archive is written by hand.
    """
    info = tarfile.TarInfo(name)
    info.type = tarfile.DIRTYPE if data is None else tarfile.REGTYPE
    info.size = 0 if data is None else len(data)
    info.mode = mode
    info.uid = info.gid = OWNER
    info.mtime = MTIME
    return info


def archive():
    """The whole archive, ARCHIVE_SIZE bytes."""
    resources = dict(images())
    resources["moduleinfo.json"] = module_info()
    resources["editor.uidesc"] = editor_description()

    members = [("./", 0o755, None), ("./Contents/", 0o755, None),
               ("./Contents/Resources/", 0o755, None)]
    for name in sorted(resources):
        mode = 0o644 if name == "moduleinfo.json" else 0o700
        members.append((f"./Contents/Resources/{name}", mode, resources[name]))
    members.append(("./Contents/x86_64-linux/", 0o755, None))

    # Fill the archive's last record but one block with the shared object.
    used = len(members) + 1 + 2 + sum(
        blocks(len(d)) for _, _, d in members if d is not None)
    so_blocks = ARCHIVE_SIZE // BLOCK - used
    members.append(("./Contents/x86_64-linux/Quorvel_1_1.so", 0o755,
                    shared_object(so_blocks * BLOCK - 184)))

    out = io.BytesIO()
    # Closing writes the two zero blocks at the end and pads the archive to
    # whole records of tarfile.RECORDSIZE, which is RECORD.
    assert tarfile.RECORDSIZE == RECORD
    with tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name, mode, data in members:
            tar.addfile(member(name, mode, data),
                        None if data is None else io.BytesIO(data))
    out = out.getvalue()
    if len(out) != ARCHIVE_SIZE:
        raise SystemExit(f"archive came out at {len(out)} bytes")
    return out
