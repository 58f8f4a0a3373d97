"""The editor panel's size, colours and knob places: what both the pictures
and the layout are drawn from."""

# The panel at its natural size.
PANEL_SIZE = (480, 240)

# The two knobs, by parameter title and left edge of their column; the
# background has a recessed well behind each.
KNOBS = (("Rate", 40), ("Depth", 170))
KNOB_CENTRES = [(x + 50, 120) for _, x in KNOBS]

# Colours as (r, g, b) in 0..1.
PANEL = (0.13, 0.14, 0.17)
PANEL_LIGHT = (0.22, 0.23, 0.27)
ACCENT = (0.96, 0.58, 0.18)
GREEN = (0.30, 0.85, 0.45)
DIM = (0.08, 0.08, 0.10)
TEXT = (0.85, 0.86, 0.90)
