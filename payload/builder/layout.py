"""The editor panel's layout table, every view on it, and the two files
written from it: the bundle's editor.uidesc and the editor's layout header, plugin/editor/layout.h."""

from .identity import VERSION
from .panel import (ACCENT, HEADER_HEIGHT, KNOB_SIZE, KNOBS, METER,
                    METER_SCALE_WIDTH, PANEL_SIZE, PRESET, RIGHT, STEPPER_SIZE,
                    STEPPERS, TEXT, WAVE)
from .pictures import PICTURES

# Parameter titles and ids, as the plug-in's settings/parameters.cc has
# them.
PARAMETERS = {"Rate": 0, "Depth": 1, "Bypass": 2, "Sync": 3, "Division": 4,
              "Output level": 5, "Shape": 6, "Smoothing": 7, "Spread": 8,
              "Offset": 9, "Preset": 10, "Cycle position": 11,
              "Symmetry": 12}
# The Pattern shape's step levels, "Step 1" to "Step 16", ids 13 to 28:
# no view of their own, the wave display shows them as bars when Shape is
# Pattern (its entry PATTERN_ENTRY).
FIRST_STEP = 13
STEP_COUNT = 16
PARAMETERS.update({f"Step {i + 1}": FIRST_STEP + i for i in range(STEP_COUNT)})
SHAPE_PARAMETER = "Shape"
PATTERN_ENTRY = 6
# The parameter that chooses a factory preset: its display also says
# whether the values differ from the chosen preset's.
PRESET_PARAMETER = "Preset"
# Colours of text and curves, as (r, g, b) in 0..1.
COLOURS = {"text": TEXT, "display": (0.55, 0.95, 0.75), "accent": ACCENT,
           "right": RIGHT}


def view(kind, rect, parameter=None, pictures=(), text="", size=10,
         colour="text"):
    return {"kind": kind, "rect": rect, "parameter": parameter,
            "pictures": pictures, "text": text, "size": size,
            "colour": colour}


def knob_views(name, centre):
    """A knob, its title above and its value's display below."""
    cx, cy = centre
    top = cy - KNOB_SIZE // 2
    return [
        view("label", (cx - 50, top - 18, 100, 12), text=name.upper()),
        view("knob", (cx - KNOB_SIZE // 2, top, KNOB_SIZE, KNOB_SIZE), name,
             ("knob_track", "knob_arc", "knob")),
        view("value", (cx - 50, top + KNOB_SIZE + 8, 100, 22), name,
             ("value_display",), colour="display"),
    ]


def stepper_views(name, corner):
    """A display with arrows that step through a list, its title above."""
    x, y = corner
    width, height = STEPPER_SIZE
    return [
        view("label", (x, y - 18, width, 12), text=name.upper()),
        view("stepper", (x, y, width, height), name,
             ("division_display", "division_arrows"), colour="display"),
    ]


WIDTH = PANEL_SIZE[0]
STEPPER_AT = dict(STEPPERS)

# Every view on the editor's panel (panel.PANEL_SIZE) in drawing order.
# editor.uidesc and plugin/editor/layout.h, which the editor is compiled with, are
# both written from this, so they cannot disagree.
VIEWS = [
    view("picture", (0, 0, WIDTH, HEADER_HEIGHT), pictures=("header",)),
    view("picture", (8, 4, 36, 36), pictures=("logo",)),
    view("label", (48, 14, 160, 16), text=f"QUORVEL {VERSION}", size=14),
    # The preset, stepped like Division; its glass and arrows are part of
    # the header's picture.
    view("stepper", PRESET, PRESET_PARAMETER, colour="display"),
    # The whole Bypass area, the word, the LED and the button, toggles
    # Bypass: an invisible switch under the three. The word and the LED take
    # no input of their own, so a click on them reaches it.
    view("area", (WIDTH - 140, 8, 124, 28), "Bypass"),
    view("label", (WIDTH - 140, 17, 64, 10), text="BYPASS", size=9),
    view("led", (WIDTH - 70, 14, 16, 16), "Bypass", ("led_off", "led_on")),
    view("button", (WIDTH - 44, 8, 28, 28), "Bypass", ("bypass_button",)),
]
for name, centre in KNOBS:
    VIEWS += knob_views(name, centre)
# Sync and Division in the time column, under Rate.
division_x, division_y = STEPPER_AT["Division"]
VIEWS += [
    view("label", (division_x, division_y - 78, 120, 12), text="SYNC"),
    view("switch", (division_x + 36, division_y - 60, 48, 24), "Sync",
         ("switch_off", "switch_on")),
]
VIEWS += stepper_views("Division", STEPPER_AT["Division"])
# Shape over the display of the wave's cycle, which also shows where the
# sound is in the cycle (the read-only Cycle position).
VIEWS += stepper_views("Shape", STEPPER_AT["Shape"])
VIEWS += [view("wave", WAVE, "Cycle position", colour="accent")]
meter_x, meter_y, _, meter_height = METER
scale_x = meter_x - 4 - METER_SCALE_WIDTH
VIEWS += [
    view("label", (scale_x - 6, meter_y - 14, 42, 10), text="OUT", size=9),
    view("picture", (scale_x, meter_y, METER_SCALE_WIDTH, meter_height),
         pictures=("meter_scale",)),
    view("meter", METER, "Output level",
         ("meter_background", "meter_fill")),
]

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
    "area": ("COnOffButton", ()),
    "wave": ("CView", ()),
}


def editor_description():
    """The bundle's editor.uidesc."""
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
        if v["kind"] in ("label", "led"):
            line += ' mouse-enabled="false"'
        if v["kind"] == "area" or (v["kind"] == "stepper" and
                                   not v["pictures"]):
            # No background of its own: the area draws nothing, the
            # preset's display its text on the header's glass.
            line += ' transparent="true"'
        if v["kind"] == "wave":
            line += ' custom-view-name="WaveDisplay"'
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
        "// The parameter that chooses a factory preset: its display also",
        "// says whether the values differ from the chosen preset's.",
        f"constexpr int kPresetParameter = {PARAMETERS[PRESET_PARAMETER]};",
        "",
        "// The Shape parameter and its Pattern entry, and the Pattern's step",
        "// levels (ids kFirstStepParameter on): when Shape is Pattern, the",
        "// wave display shows them as bars and edits them.",
        f"constexpr int kShapeParameter = {PARAMETERS[SHAPE_PARAMETER]};",
        f"constexpr int kPatternEntry = {PATTERN_ENTRY};",
        f"constexpr int kFirstStepParameter = {FIRST_STEP};",
        f"constexpr int kStepParameterCount = {STEP_COUNT};",
        "",
        "// The right channel's curve on the wave display; the left's is in",
        "// the display's own colour.",
        "constexpr Colour kRightCurve = {%s, %s, %s};" % COLOURS["right"],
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
