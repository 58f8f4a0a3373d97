#!/usr/bin/env python3
"""Builds payload/Quorvel_1_1.vst3.tar, the sample Quorvel 1.1.7 VST3 bundle.

Every byte comes from the package builder/ beside this script or from
payload/plugin/: the editor's images are drawn there and stored as PNG, the
module info and editor description are written there, and the shared object
is the tremolo in payload/plugin/, compiled with the system's gcc and fixed
flags, and padded to land the archive on its fixed size. What moduleinfo.json
says about the plug-in is also written into the header plugin_info.h that the
plug-in is compiled with (payload/plugin/plugin_info.h, kept in the repository
so that builds of the plug-in's sources need no Python), and the editor's
layout into plugin/editor/layout.h likewise. Times, owners and the order of members
are fixed, so with the same compiler the archive comes out the same byte for
byte. builder/__init__.py lists which of its modules does which job.

Usage: make_archive.py [ARCHIVE [HEADER [LAYOUT]]]
  (defaults: the archive beside this script, plugin/plugin_info.h,
  plugin/editor/layout.h)
"""

import os
import sys

# A build leaves no __pycache__ behind in payload/.
sys.dont_write_bytecode = True

from builder import layout, module, module_info, packing  # noqa: E402


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    defaults = [os.path.join(here, "Quorvel_1_1.vst3.tar"),
                os.path.join(here, module.PLUGIN_INFO_HEADER),
                os.path.join(here, module.EDITOR_LAYOUT_HEADER)]
    paths = sys.argv[1:] + defaults[len(sys.argv) - 1:]
    # The archive first: if the module does not build, the headers are left
    # as they were.
    contents = [packing.archive, module_info.plugin_info_header,
                layout.editor_layout_header]
    for path, content in zip(paths, contents):
        data = content()
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
