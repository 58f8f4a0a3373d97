"""The editor panel's size, colours and the places of its parts: what both the
pictures and the layout are drawn from."""

# The panel at its natural size: a header, then three columns of controls
# (the cycle's time, the wave, the stereo image) and the output meter.
PANEL_SIZE = (696, 380)
HEADER_HEIGHT = 44

# The knobs, by parameter title and the centre of the knob; each has its
# title above and its value's display below, and the background has a
# recessed well behind it.
KNOBS = (("Rate", (80, 126)), ("Depth", (202, 286)),
         ("Smoothing", (320, 286)), ("Symmetry", (438, 286)),
         ("Spread", (560, 126)), ("Offset", (560, 286)))
KNOB_CENTRES = [centre for _, centre in KNOBS]
KNOB_SIZE = 96
WELL_RADIUS = 54

# Steppers (a display with arrows), by parameter title: the display's left
# and top edges; the title goes above.
STEPPER_SIZE = (120, 24)
STEPPERS = (("Division", (20, 318)), ("Shape", (260, 78)))

# The preset's display, (left, top, width, height): a stepper in the middle
# of the header, between the title and Bypass, wide enough for the longest
# preset name with the mark that says it was changed ("Stereo Shimmer *"
# inks 139 units at the displays' letter size, and the arrows take 24 at
# each end). Its glass and arrows are drawn into the header's picture.
PRESET_WIDTH = 200
PRESET = ((PANEL_SIZE[0] - PRESET_WIDTH) // 2,
          (HEADER_HEIGHT - STEPPER_SIZE[1]) // 2, PRESET_WIDTH, STEPPER_SIZE[1])

# The display of the wave's cycle, (left, top, width, height): the
# background has a screen there, and the editor draws the curves on it.
WAVE = (172, 112, 296, 92)

# The output meter, (left, top, width, height), and its scale beside it.
METER = (660, 64, 12, 296)
METER_SCALE_WIDTH = 10

# Recessed strips, (left, top, right, bottom): behind Sync and Division, and
# behind the meter.
STRIPS = ((14, 230, 146, 352), (640, 46, 684, 372))

# Colours as (r, g, b) in 0..1.
PANEL = (0.13, 0.14, 0.17)
PANEL_LIGHT = (0.22, 0.23, 0.27)
ACCENT = (0.96, 0.58, 0.18)
GREEN = (0.30, 0.85, 0.45)
DIM = (0.08, 0.08, 0.10)
TEXT = (0.85, 0.86, 0.90)
# The right channel's curve beside the left's (ACCENT) on the wave display.
RIGHT = (0.42, 0.74, 1.00)
# The dark glass of the displays.
SCREEN_TOP = (0.05, 0.09, 0.08)
