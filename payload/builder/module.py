"""Compiles the plug-in module from payload/plugin/ with the system's gcc and
fixed flags, and pads it with objcopy to the size the archive needs."""

import os
import shutil
import subprocess
import tempfile

from .layout import editor_layout_header
from .module_info import plugin_info_header

PAYLOAD_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PLUGIN_DIR = os.path.join(PAYLOAD_DIR, "plugin")
# Where the headers written from this package's data go, relative to
# payload/: in the repository, and in the scratch copy the module is compiled
# from.
PLUGIN_INFO_HEADER = "plugin/plugin_info.h"
EDITOR_LAYOUT_HEADER = "plugin/editor/layout.h"

# Fixed flags; no debug information and no paths of this machine end up in
# the module. The gcc driver links no C++ library: the plug-in needs none.
COMPILE = ["gcc", "-std=c++20", "-O3", "-fPIC", "-shared",
           "-fvisibility=hidden", "-fno-exceptions", "-fno-rtti",
           "-Wall", "-Wextra", "-Werror", "-Wl,-z,defs", "-Wl,-z,relro",
           "-Wl,-z,now", "-Wl,-soname,Quorvel_1_1.so", "-s"]
PADDING = ".quorvel.padding"


def units(sources):
    """Every .cc file under `sources`, subfolders included, but the tests
    and what they share (*_test.cc, *_fixture.cc): their paths relative to
    `sources`, sorted."""
    found = []
    for folder, _, names in os.walk(sources):
        found += [os.path.relpath(os.path.join(folder, n), sources)
                  for n in names
                  if n.endswith(".cc")
                  and not n.endswith(("_test.cc", "_fixture.cc"))]
    return sorted(found)


def shared_object(size):
    """The plug-in module, compiled from payload/plugin/ and its subfolders,
    of exactly `size` bytes: a section of zeros brings it up to that size."""
    with tempfile.TemporaryDirectory() as scratch:
        # The sources beside the headers written from this package's data.
        sources = os.path.join(scratch, "plugin")
        shutil.copytree(PLUGIN_DIR, sources)
        with open(os.path.join(scratch, PLUGIN_INFO_HEADER), "wb") as f:
            f.write(plugin_info_header())
        with open(os.path.join(scratch, EDITOR_LAYOUT_HEADER), "wb") as f:
            f.write(editor_layout_header())
        module = os.path.join(scratch, "Quorvel_1_1.so")
        # -I the scratch folder lets the sources include each other as
        # "plugin/engine/lfo.h" and so on; a bare name still finds a header
        # beside the file that includes it.
        subprocess.run(COMPILE + [f"-ffile-prefix-map={scratch}/=",
                                  "-I", scratch, "-o", module] +
                       units(sources) + ["-lm"], check=True, cwd=sources)

        def padded(length):
            pad = os.path.join(scratch, "padding")
            with open(pad, "wb") as f:
                f.write(bytes(length))
            out = module + ".padded"
            subprocess.run(["objcopy", "--add-section", f"{PADDING}={pad}",
                            "--set-section-flags", f"{PADDING}=readonly",
                            module, out], check=True)
            with open(out, "rb") as f:
                return f.read()

        # Adding n bytes of padding grows the file by n plus a fixed amount.
        fixed = len(padded(0))
        data = padded(size - fixed)
        if len(data) != size:
            raise SystemExit(f"module came out at {len(data)}, not {size} bytes")
        return data
