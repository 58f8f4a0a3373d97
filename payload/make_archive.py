#!/usr/bin/env python3
"""Builds payload/Quorvel_1_1.vst3.tar, the sample Quorvel 1.1.7 VST3 bundle.

Every byte comes from this script or from payload/plugin/: the editor's
images are drawn here and stored as PNG, the module info and editor
description are written here, and the shared object is the tremolo in
payload/plugin/, compiled here with the system's gcc and fixed flags, and
padded to land the archive on its fixed size. What moduleinfo.json says about
the plug-in is also written into the header plugin_info.h that the plug-in is
compiled with (payload/plugin/plugin_info.h, kept in the repository so that
builds of the plug-in's sources need no Python). Times, owners and the order
of members are fixed, so with the same compiler the archive comes out the
same byte for byte.

Usage: make_archive.py [ARCHIVE [HEADER [LAYOUT]]]
  (defaults: the archive beside this script, plugin/plugin_info.h,
  plugin/editor_layout.h)
"""

import calendar
import io
import math
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import zlib

MTIME = calendar.timegm((2026, 7, 9, 12, 0, 0))
OWNER = 1000
RECORD = 10240
BLOCK = 512
# 369 records of 10,240 bytes: the shared object is sized to land there.
ARCHIVE_SIZE = 369 * RECORD

VERSION = "1.1.7"
VENDOR = "Quorvel Audio"
URL = "https://www.quorvel.example"
EMAIL = "mailto:support@quorvel.example"
SDK_VERSION = "VST 3.7.9"
FACTORY_FLAGS = 16  # Unicode
PROCESSOR = {"CID": "5A3C91E04B7D4F28A1C6E93D27B0F451",
             "Category": "Audio Module Class", "Name": "Quorvel",
             "Sub Categories": ["Fx", "Modulation"], "Class Flags": 1}
CONTROLLER = {"CID": "C81F04D9E2A54B6F9D37A0E5B6C2F718",
              "Category": "Component Controller Class",
              "Name": "QuorvelController", "Sub Categories": [],
              "Class Flags": 0}


# ---------------------------------------------------------------- PNG images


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


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def coverage(distance, scale):
    """Anti-aliased edge: 1 inside (distance < 0), 0 outside."""
    return max(0.0, min(1.0, 0.5 - distance * scale))


PANEL = (0.13, 0.14, 0.17)
PANEL_LIGHT = (0.22, 0.23, 0.27)
ACCENT = (0.96, 0.58, 0.18)
GREEN = (0.30, 0.85, 0.45)
DIM = (0.08, 0.08, 0.10)
TEXT = (0.85, 0.86, 0.90)


# ------------------------------------------------------- the editor's layout

# The editor's panel at its natural size, and every view on it in drawing
# order. editor.uidesc and payload/plugin/editor_layout.h, which the editor
# is compiled with, are both written from this, so they cannot disagree.
PANEL_SIZE = (480, 240)
# Parameter titles and ids, as the plug-in's parameters.cc has them.
PARAMETERS = {"Rate": 0, "Depth": 1, "Bypass": 2, "Sync": 3, "Division": 4,
              "Output level": 5}
# Colours of text, as (r, g, b) in 0..1.
COLOURS = {"text": TEXT, "display": (0.55, 0.95, 0.75), "accent": ACCENT}


def view(kind, rect, parameter=None, pictures=(), text="", size=10,
         colour="text"):
    return {"kind": kind, "rect": rect, "parameter": parameter,
            "pictures": pictures, "text": text, "size": size,
            "colour": colour}


KNOBS = (("Rate", 40), ("Depth", 170))
KNOB_CENTRES = [(x + 50, 120) for _, x in KNOBS]
VIEWS = [
    view("picture", (0, 0, 480, 44), pictures=("header",)),
    view("picture", (8, 4, 36, 36), pictures=("logo",)),
    view("label", (52, 14, 140, 16), text=f"QUORVEL {VERSION}", size=14),
    view("label", (340, 17, 64, 10), text="BYPASS", size=9),
    view("led", (410, 14, 16, 16), "Bypass", ("led_off", "led_on")),
    view("button", (436, 8, 28, 28), "Bypass", ("bypass_button",)),
]
for name, x in KNOBS:
    VIEWS += [
        view("label", (x, 54, 100, 12), text=name.upper()),
        view("knob", (x + 2, 72, 96, 96), name,
             ("knob_track", "knob_arc", "knob")),
        view("value", (x, 176, 100, 22), name, ("value_display",),
             colour="display"),
    ]
VIEWS += [
    view("label", (296, 62, 120, 12), text="SYNC"),
    view("switch", (332, 80, 48, 24), "Sync", ("switch_off", "switch_on")),
    view("label", (296, 114, 120, 12), text="DIVISION"),
    view("stepper", (296, 132, 120, 24), "Division",
         ("division_display", "division_arrows"), colour="display"),
    view("label", (430, 50, 42, 10), text="OUT", size=9),
    view("picture", (436, 64, 10, 160), pictures=("meter_scale",)),
    view("meter", (450, 64, 12, 160), "Output level",
         ("meter_background", "meter_fill")),
]


def background(s):
    width, height = PANEL_SIZE

    def pixel(x, y):
        x, y = x / s, y / s
        shade = 0.04 * math.sin(x * 0.9 + y * 0.3) * math.sin(y * 0.7)
        grain = 0.015 * math.sin(x * 12.9898 + y * 78.233) * math.cos(x * 3.1 - y * 5.7)
        base = mix(PANEL_LIGHT, PANEL, y / height)
        c = tuple(v + shade + grain for v in base)
        for cx, cy in KNOB_CENTRES:  # recessed wells behind the knobs
            d = math.hypot(x - cx, y - cy) - 54
            c = mix(c, DIM, 0.5 * coverage(d, s))
        # A recessed strip behind the tempo controls and one behind the meter.
        for left, top, right, bottom in ((292, 52, 420, 166),
                                         (430, 46, 472, 232)):
            qx = abs(x - (left + right) / 2) - (right - left) / 2 + 6
            qy = abs(y - (top + bottom) / 2) - (bottom - top) / 2 + 6
            d = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - 6
            c = mix(c, DIM, 0.35 * coverage(d, s))
        return (*c, 1.0)
    return pixel


def knob(radius, s):
    """The knob's cap, its pointer straight up; the editor turns it."""
    def pixel(x, y):
        x, y = x / s - radius, y / s - radius
        d = math.hypot(x, y)
        inside = coverage(d - (radius - 1), s)
        light = 0.5 + 0.5 * (-(x + y) / (radius * 1.5))
        body = mix(PANEL, PANEL_LIGHT, max(0.0, min(1.0, light)))
        ridge = 0.03 * math.cos(math.atan2(y, x) * 24)
        c = tuple(v + ridge for v in body)
        rim = coverage(abs(d - (radius - 2)) - 0.8, s)
        c = mix(c, DIM, 0.6 * rim)
        # Pointer line from near the centre to the rim, pointing up.
        along = -y
        across = abs(x)
        on_pointer = coverage(max(across - 1.6, radius * 0.3 - along,
                                  along - (radius - 5)), s)
        c = mix(c, ACCENT, on_pointer)
        return (*c, inside)
    return pixel


def knob_arc(radius, s, lit):
    """The scale around a knob: 270 degrees from bottom left to bottom right.
    Lit, the editor shows it up to the knob's value."""
    def pixel(x, y):
        x, y = x / s - radius, y / s - radius
        d = math.hypot(x, y)
        band = abs(d - (radius - 5)) - 2.5
        angle = (math.degrees(math.atan2(x, -y)) + 360) % 360
        gap = coverage(-min(angle - 135, 225 - angle), s * radius / 57.3)
        on_scale = coverage(band, s) * (1 - gap)
        if lit:
            return (*ACCENT, on_scale)
        ticks = 0.0
        for i in range(11):
            a = math.radians(-135 + 27 * i)
            tx, ty = math.sin(a), -math.cos(a)
            along = x * tx + y * ty
            across = abs(x * ty - y * tx)
            ticks = max(ticks, coverage(max(across - 0.7,
                                            radius - 1.5 - along,
                                            along - radius + 0.2), s))
        c = mix(PANEL_LIGHT, TEXT, 0.12)
        return (*c, max(on_scale * 0.9, ticks * 0.8))
    return pixel


def rounded_rect(w, h, r, s, fill, border=None):
    def pixel(x, y):
        x, y = x / s, y / s
        qx = abs(x - w / 2) - (w / 2 - r)
        qy = abs(y - h / 2) - (h / 2 - r)
        d = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
        c = fill(x, y)
        if border is not None and d > -1.5:
            c = border
        return (*c, coverage(d, s))
    return pixel


def switch(on, s):
    def fill(x, y):
        base = mix(PANEL_LIGHT, PANEL, y / 24)
        cx = 34 if on else 14
        d = math.hypot(x - cx, y - 12) - 8
        return mix(base, ACCENT if on else TEXT, coverage(d, s))
    return rounded_rect(48, 24, 12, s, fill)


def led(on, s):
    def pixel(x, y):
        x, y = x / s - 8, y / s - 8
        d = math.hypot(x, y)
        glow = max(0.0, 1 - d / 7)
        c = mix(DIM, GREEN, glow if on else glow * 0.2)
        return (*c, coverage(d - 7, s))
    return pixel


def meter(filled, s):
    def fill(x, y):
        level = 1 - y / 160
        if not filled:
            return mix(DIM, PANEL, 0.3 + 0.1 * ((y // 4) % 2))
        colour = GREEN if level < 0.7 else ACCENT if level < 0.9 else (0.92, 0.2, 0.18)
        return mix(DIM, colour, 0.8 if int(y) % 4 else 0.4)
    return rounded_rect(12, 160, 3, s, fill)


def meter_scale(s):
    """Ticks beside the meter every 6 dB from 0 down to -60, longer every
    12 dB."""
    def pixel(x, y):
        x, y = x / s, y / s
        alpha = 0.0
        for i in range(11):
            ty = 0.5 + i * 159 / 10
            length = 8 if i % 2 == 0 else 4
            d = max(abs(y - ty) - 0.6, (10 - length) - x, x - 10)
            alpha = max(alpha, coverage(d, s))
        return (*mix(PANEL, TEXT, 0.7), alpha)
    return pixel


def display(w, h, s):
    def fill(x, y):
        scan = 0.02 * (int(y * s) % 2)
        return tuple(v + scan for v in mix((0.05, 0.09, 0.08), DIM, y / h))
    return rounded_rect(w, h, 4, s, fill, border=PANEL_LIGHT)


def division_arrows(w, h, s):
    """Triangles at both ends of the Division display: previous, next."""
    def pixel(x, y):
        x, y = x / s, y / s
        cy = h / 2
        left = max(x - 13, 7 - x + abs(y - cy) * 1.2 - 1)
        right = max((w - 13) - x, x - (w - 7) + abs(y - cy) * 1.2 - 1)
        return (*ACCENT, coverage(min(left, right), s))
    return pixel


def header(s):
    def pixel(x, y):
        x, y = x / s, y / s
        c = mix(DIM, PANEL, y / 44)
        c = tuple(v + 0.01 * math.sin(x * 0.05) for v in c)
        if 42 <= y:
            c = ACCENT
        return (*c, 1.0)
    return pixel


def logo(s):
    # A stylised Q: a ring with a tail.
    def pixel(x, y):
        x, y = x / s - 18, y / s - 18
        d = abs(math.hypot(x, y) - 12) - 3
        tail = max(abs((x - y) / math.sqrt(2)) - 2.5,
                   abs((x + y) / math.sqrt(2) - 16) - 5)
        return (*ACCENT, coverage(min(d, tail), s))
    return pixel


def bypass_button(s):
    def fill(x, y):
        c = mix(PANEL_LIGHT, PANEL, y / 28)
        d = abs(math.hypot(x - 14, y - 14) - 6) - 1.2
        gap = (y < 10) and abs(x - 14) < 3
        mark = coverage(d, s) * (0 if gap else 1)
        bar = coverage(max(abs(x - 14) - 1.2, abs(y - 8) - 4), s)
        return mix(c, TEXT, max(mark, bar))
    return rounded_rect(28, 28, 5, s, fill)


# name -> (width, height, drawing for a scale, with alpha). The editor's
# pictures, all of which it draws; editor_layout.h numbers them in this order.
PICTURES = {
    "background": (*PANEL_SIZE, background, False),
    "header": (480, 44, header, False),
    "logo": (36, 36, logo, True),
    "knob": (64, 64, lambda s: knob(32, s), True),
    "knob_track": (96, 96, lambda s: knob_arc(48, s, False), True),
    "knob_arc": (96, 96, lambda s: knob_arc(48, s, True), True),
    "value_display": (100, 22, lambda s: display(100, 22, s), True),
    "switch_off": (48, 24, lambda s: switch(False, s), True),
    "switch_on": (48, 24, lambda s: switch(True, s), True),
    "division_display": (120, 24, lambda s: display(120, 24, s), True),
    "division_arrows": (120, 24, lambda s: division_arrows(120, 24, s), True),
    "bypass_button": (28, 28, bypass_button, True),
    "led_off": (16, 16, lambda s: led(False, s), True),
    "led_on": (16, 16, lambda s: led(True, s), True),
    "meter_background": (12, 160, lambda s: meter(False, s), True),
    "meter_fill": (12, 160, lambda s: meter(True, s), True),
    "meter_scale": (10, 160, meter_scale, True),
}


def images():
    files = {}
    for name, (width, height, drawing, alpha) in PICTURES.items():
        for scale, suffix in ((1, ""), (2, "_2x")):
            files[f"{name}{suffix}.png"] = png(width * scale, height * scale,
                                               drawing(scale), alpha)
    return files


# ----------------------------------------------------- module info and editor


def module_info():
    def quoted(items):
        return "[" + ", ".join(f'"{i}"' for i in items) + "]"

    def described(c):
        return f"""    {{
      "CID": "{c["CID"]}",
      "Category": "{c["Category"]}",
      "Name": "{c["Name"]}",
      "Vendor": "{VENDOR}",
      "Version": "{VERSION}",
      "SDKVersion": "{SDK_VERSION}",
      "Sub Categories": {quoted(c["Sub Categories"])},
      "Class Flags": {c["Class Flags"]},
      "Cardinality": 2147483647,
      "Snapshots": []
    }}"""

    unicode = "true" if FACTORY_FLAGS & 16 else "false"
    return f"""{{
  "Name": "Quorvel",
  "Version": "{VERSION}",
  "Factory Info": {{
    "Vendor": "{VENDOR}",
    "URL": "{URL}",
    "E-Mail": "{EMAIL}",
    "Flags": {{
      "Unicode": {unicode},
      "Classes Discardable": false,
      "Component Non Discardable": false
    }}
  }},
  "Compatibility": [],
  "Classes": [
{described(PROCESSOR)},
{described(CONTROLLER)}
  ]
}}
""".encode()


# How each kind of view appears in editor.uidesc: its class, and the
# attribute names of its pictures.
UIDESC_VIEWS = {
    "picture": ("CView", ("bitmap",)),
    "label": ("CTextLabel", ()),
    "led": ("COnOffButton", ("off-bitmap", "bitmap")),
    "button": ("COnOffButton", ("bitmap",)),
    "knob": ("CKnob", ("bitmap", "corona-bitmap", "handle-bitmap")),
    "value": ("CParamDisplay", ("bitmap",)),
    "switch": ("COnOffButton", ("off-bitmap", "bitmap")),
    "stepper": ("CParamDisplay", ("bitmap", "arrows-bitmap")),
    "meter": ("CVuMeter", ("off-bitmap", "bitmap")),
}


def editor_description():
    def hex_colour(rgb):
        return "#" + "".join(f"{round(v * 255):02x}" for v in rgb) + "ff"

    bitmaps = "\n".join(
        f'    <bitmap name="{name}" path="{name}.png"/>' for name in PICTURES)
    colours = "\n".join(f'    <color name="{name}" rgba="{hex_colour(rgb)}"/>'
                        for name, rgb in COLOURS.items())
    tags = "\n".join(f'    <control-tag name="{name}" tag="{tag}"/>'
                     for name, tag in PARAMETERS.items())
    views = []
    for v in VIEWS:
        cls, attributes = UIDESC_VIEWS[v["kind"]]
        x, y, w, h = v["rect"]
        line = f'<view class="{cls}" origin="{x}, {y}" size="{w}, {h}"'
        if v["parameter"] is not None:
            line += f' control-tag="{v["parameter"]}"'
        for attribute, picture in zip(attributes, v["pictures"]):
            line += f' {attribute}="{picture}"'
        if v["kind"] == "label":
            line += f' title="{v["text"]}"'
        if v["kind"] in ("label", "value", "stepper"):
            line += (f' font-size="{v["size"]}" font-color="{v["colour"]}"'
                     ' text-alignment="center"')
        if v["kind"] == "knob":
            line += ' angle-start="135" angle-range="270"'
        if v["kind"] == "led":
            line += ' mouse-enabled="false"'
        if v["kind"] == "meter":
            line += ' orientation="vertical" min-db="-60" max-db="0"'
        views.append("    " + line + "/>")
    width, height = PANEL_SIZE
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<vstgui-ui-description version="1">
  <bitmaps>
{bitmaps}
  </bitmaps>
  <colors>
{colours}
  </colors>
  <control-tags>
{tags}
  </control-tags>
  <template name="Editor" class="CViewContainer" origin="0, 0" size="{width}, {height}" minSize="{width}, {height}" maxSize="{width}, {height}" bitmap="background">
{chr(10).join(views)}
  </template>
</vstgui-ui-description>
""".encode()


def enumerator(name):
    return "k" + "".join(part.capitalize() for part in name.split("_"))


def editor_layout_header():
    """The editor's layout for the plug-in, from the data editor.uidesc is
    written from."""
    width, height = PANEL_SIZE
    lines = [
        "// Written by payload/make_archive.py from the data it also writes",
        "// into editor.uidesc; do not edit.",
        "#ifndef QUORVEL_PLUGIN_EDITOR_LAYOUT_H_",
        "#define QUORVEL_PLUGIN_EDITOR_LAYOUT_H_",
        "",
        "namespace quorvel::layout {",
        "",
        f"constexpr int kPanelWidth = {width};",
        f"constexpr int kPanelHeight = {height};",
        "",
        "// The pictures in the bundle's Resources folder, each also with a",
        "// _2x copy at twice the size.",
        "enum Picture {",
    ]
    lines += [f"  {enumerator(name)}," for name in PICTURES]
    lines += [
        "  kPictureCount,",
        "  kNoPicture = kPictureCount,",
        "};",
        "",
        "struct PictureFile {",
        "  const char* name;  // without .png",
        "  int width;",
        "  int height;",
        "};",
        "",
        "constexpr PictureFile kPictureFiles[kPictureCount] = {",
    ]
    lines += [f'    {{"{name}", {w}, {h}}},'
              for name, (w, h, _, _) in PICTURES.items()]
    lines += [
        "};",
        "",
        "enum class ViewKind {",
    ]
    kinds = list(UIDESC_VIEWS)
    lines += [f"  {enumerator(kind)}," for kind in kinds]
    lines += [
        "};",
        "",
        "// Colours of text, 0 to 1.",
        "struct Colour {",
        "  double red;",
        "  double green;",
        "  double blue;",
        "};",
        "",
        "// One view: where it is, the parameter it shows (-1 for none), its",
        "// pictures in the order editor.uidesc names them, and its text.",
        "struct View {",
        "  ViewKind kind;",
        "  int x;",
        "  int y;",
        "  int width;",
        "  int height;",
        "  int parameter;",
        "  Picture pictures[3];",
        "  const char* text;",
        "  int textSize;",
        "  Colour colour;",
        "};",
        "",
        "constexpr View kViews[] = {",
    ]
    for v in VIEWS:
        x, y, w, h = v["rect"]
        tag = -1 if v["parameter"] is None else PARAMETERS[v["parameter"]]
        pictures = [enumerator(p) for p in v["pictures"]]
        pictures += ["kNoPicture"] * (3 - len(pictures))
        r, g, b = COLOURS[v["colour"]]
        lines.append(
            f'    {{ViewKind::{enumerator(v["kind"])}, {x}, {y}, {w}, {h}, '
            f'{tag}, {{{", ".join(pictures)}}}, "{v["text"]}", {v["size"]}, '
            f'{{{r}, {g}, {b}}}}},')
    lines += [
        "};",
        "constexpr int kViewCount = sizeof kViews / sizeof kViews[0];",
        "",
        "}  // namespace quorvel::layout",
        "",
        "#endif  // QUORVEL_PLUGIN_EDITOR_LAYOUT_H_",
        "",
    ]
    return "\n".join(lines).encode()


# ------------------------------------------------------ the plug-in itself


def plugin_info_header():
    """The plug-in's own copy of what moduleinfo.json says about it."""
    def cid_bytes(cid):
        return ", ".join(f"0x{cid[i:i + 2]}" for i in range(0, 32, 2))

    lines = [
        "// Written by payload/make_archive.py from the data it also writes",
        "// into moduleinfo.json; do not edit.",
        "#ifndef QUORVEL_PLUGIN_PLUGIN_INFO_H_",
        "#define QUORVEL_PLUGIN_PLUGIN_INFO_H_",
        "",
        "#include <cstdint>",
        "",
        "namespace quorvel::info {",
        "",
        f'constexpr char kVendor[] = "{VENDOR}";',
        f'constexpr char kUrl[] = "{URL}";',
        f'constexpr char kEmail[] = "{EMAIL}";',
        f'constexpr char kVersion[] = "{VERSION}";',
        f'constexpr char kSdkVersion[] = "{SDK_VERSION}";',
        f"constexpr std::int32_t kFactoryFlags = {FACTORY_FLAGS};",
    ]
    for prefix, c in (("Processor", PROCESSOR), ("Controller", CONTROLLER)):
        lines += [
            "",
            f"constexpr unsigned char k{prefix}Cid[16] = {{{cid_bytes(c['CID'])}}};",
            f'constexpr char k{prefix}Category[] = "{c["Category"]}";',
            f'constexpr char k{prefix}Name[] = "{c["Name"]}";',
            f'constexpr char k{prefix}SubCategories[] = '
            f'"{"|".join(c["Sub Categories"])}";',
            f"constexpr std::uint32_t k{prefix}Flags = {c['Class Flags']};",
        ]
    lines += ["", "}  // namespace quorvel::info", "",
              "#endif  // QUORVEL_PLUGIN_PLUGIN_INFO_H_", ""]
    return "\n".join(lines).encode()


PLUGIN_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plugin")
# Fixed flags; no debug information and no paths of this machine end up in
# the module. The gcc driver links no C++ library: the plug-in needs none.
COMPILE = ["gcc", "-std=c++20", "-O3", "-fPIC", "-shared",
           "-fvisibility=hidden", "-fno-exceptions", "-fno-rtti",
           "-Wall", "-Wextra", "-Werror", "-Wl,-z,defs", "-Wl,-z,relro",
           "-Wl,-z,now", "-Wl,-soname,Quorvel_1_1.so", "-s"]
PADDING = ".quorvel.padding"


def shared_object(size):
    """The plug-in module, compiled from payload/plugin/, of exactly `size`
    bytes: a section of zeros brings it up to that size."""
    with tempfile.TemporaryDirectory() as scratch:
        # The sources beside the header written from this script's data.
        sources = os.path.join(scratch, "plugin")
        shutil.copytree(PLUGIN_DIR, sources)
        with open(os.path.join(sources, "plugin_info.h"), "wb") as f:
            f.write(plugin_info_header())
        with open(os.path.join(sources, "editor_layout.h"), "wb") as f:
            f.write(editor_layout_header())
        units = sorted(n for n in os.listdir(sources) if n.endswith(".cc"))
        module = os.path.join(scratch, "Quorvel_1_1.so")
        subprocess.run(COMPILE + [f"-ffile-prefix-map={scratch}/=", "-o",
                                  module] + units + ["-lm"],
                       check=True, cwd=sources)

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


# ------------------------------------------------------------------ tar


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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "Quorvel_1_1.vst3.tar")
    header = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        PLUGIN_DIR, "plugin_info.h")
    with open(output, "wb") as f:
        f.write(archive())
    with open(header, "wb") as f:
        f.write(plugin_info_header())
    layout = sys.argv[3] if len(sys.argv) > 3 else os.path.join(
        PLUGIN_DIR, "editor_layout.h")
    with open(layout, "wb") as f:
        f.write(editor_layout_header())


if __name__ == "__main__":
    main()
