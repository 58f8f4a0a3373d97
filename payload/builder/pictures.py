"""The editor's pictures: each drawn here as a function of its pixels, and the
PICTURES table that names them and gives their sizes."""

import math

from .panel import (ACCENT, DIM, GREEN, HEADER_HEIGHT, KNOB_CENTRES, METER,
                    METER_SCALE_WIDTH, PANEL, PANEL_LIGHT, PANEL_SIZE, PRESET,
                    SCREEN_TOP, STEPPER_SIZE, STRIPS, TEXT, WAVE, WELL_RADIUS)
from .png import png


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def coverage(distance, scale):
    """Anti-aliased edge: 1 inside (distance < 0), 0 outside."""
    return max(0.0, min(1.0, 0.5 - distance * scale))


def rounded_distance(x, y, left, top, right, bottom, r):
    """Signed distance from (x, y) to a rectangle with corners of radius r:
    below 0 inside."""
    qx = abs(x - (left + right) / 2) - (right - left) / 2 + r
    qy = abs(y - (top + bottom) / 2) - (bottom - top) / 2 + r
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def screen(x, y, height, s):
    """The dark glass of a display `height` high at (x, y) from its top left,
    with its scan lines."""
    scan = 0.02 * (int(y * s) % 2)
    return tuple(v + scan for v in mix(SCREEN_TOP, DIM, y / height))


def background(s):
    width, height = PANEL_SIZE
    wave_left, wave_top, wave_width, wave_height = WAVE
    wave_right, wave_bottom = wave_left + wave_width, wave_top + wave_height

    def pixel(x, y):
        x, y = x / s, y / s
        shade = 0.04 * math.sin(x * 0.9 + y * 0.3) * math.sin(y * 0.7)
        grain = 0.015 * math.sin(x * 12.9898 + y * 78.233) * math.cos(x * 3.1 - y * 5.7)
        base = mix(PANEL_LIGHT, PANEL, y / height)
        c = tuple(v + shade + grain for v in base)
        for cx, cy in KNOB_CENTRES:  # recessed wells behind the knobs
            if abs(x - cx) > WELL_RADIUS + 2 or abs(y - cy) > WELL_RADIUS + 2:
                continue
            d = math.hypot(x - cx, y - cy) - WELL_RADIUS
            c = mix(c, DIM, 0.5 * coverage(d, s))
        # Recessed strips behind Sync and Division and behind the meter.
        for left, top, right, bottom in STRIPS:
            d = rounded_distance(x, y, left, top, right, bottom, 6)
            c = mix(c, DIM, 0.35 * coverage(d, s))
        # The wave's display: a screen like the value displays', sunk in a
        # recess of its own.
        if (wave_left - 6 <= x <= wave_right + 6 and
                wave_top - 6 <= y <= wave_bottom + 6):
            d = rounded_distance(x, y, wave_left - 4, wave_top - 4,
                                 wave_right + 4, wave_bottom + 4, 7)
            c = mix(c, DIM, 0.5 * coverage(d, s))
            d = rounded_distance(x, y, wave_left, wave_top, wave_right,
                                 wave_bottom, 4)
            glass = screen(x - wave_left, y - wave_top, wave_height, s)
            c = mix(c, PANEL_LIGHT if d > -1.5 else glass, coverage(d, s))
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
    _, _, width, height = METER

    def fill(x, y):
        level = 1 - y / height
        if not filled:
            return mix(DIM, PANEL, 0.3 + 0.1 * ((y // 4) % 2))
        colour = GREEN if level < 0.7 else ACCENT if level < 0.9 else (0.92, 0.2, 0.18)
        return mix(DIM, colour, 0.8 if int(y) % 4 else 0.4)
    return rounded_rect(width, height, 3, s, fill)


def meter_scale(s):
    """Ticks beside the meter every 6 dB from 0 down to -60, longer every
    12 dB."""
    height = METER[3]
    width = METER_SCALE_WIDTH

    def pixel(x, y):
        x, y = x / s, y / s
        alpha = 0.0
        for i in range(11):
            ty = 0.5 + i * (height - 1) / 10
            length = 8 if i % 2 == 0 else 4
            d = max(abs(y - ty) - 0.6, (width - length) - x, x - width)
            alpha = max(alpha, coverage(d, s))
        return (*mix(PANEL, TEXT, 0.7), alpha)
    return pixel


def display(w, h, s):
    return rounded_rect(w, h, 4, s, lambda x, y: screen(x, y, h, s),
                        border=PANEL_LIGHT)


def division_arrows(w, h, s):
    """Triangles at both ends of a stepper's display (Division's, Shape's):
    previous, next."""
    def pixel(x, y):
        x, y = x / s, y / s
        cy = h / 2
        left = max(x - 13, 7 - x + abs(y - cy) * 1.2 - 1)
        right = max((w - 13) - x, x - (w - 7) + abs(y - cy) * 1.2 - 1)
        return (*ACCENT, coverage(min(left, right), s))
    return pixel


def header(s):
    """The header's strip, with the preset's display in it: the glass and
    arrows of a stepper as Division's pictures draw them, at its width."""
    left, top, width, height = PRESET
    layers = (display(width, height, s), division_arrows(width, height, s))

    def pixel(x, y):
        ux, uy = x / s, y / s
        c = mix(DIM, PANEL, uy / HEADER_HEIGHT)
        c = tuple(v + 0.01 * math.sin(ux * 0.05) for v in c)
        if HEADER_HEIGHT - 2 <= uy:
            c = ACCENT
        if left <= ux < left + width and top <= uy < top + height:
            for layer in layers:
                *colour, alpha = layer(x - left * s, y - top * s)
                c = mix(c, colour, alpha)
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
# pictures, all of which it draws; editor/layout.h numbers them in this order.
PICTURES = {
    "background": (*PANEL_SIZE, background, False),
    "header": (PANEL_SIZE[0], HEADER_HEIGHT, header, False),
    "logo": (36, 36, logo, True),
    "knob": (64, 64, lambda s: knob(32, s), True),
    "knob_track": (96, 96, lambda s: knob_arc(48, s, False), True),
    "knob_arc": (96, 96, lambda s: knob_arc(48, s, True), True),
    "value_display": (100, 22, lambda s: display(100, 22, s), True),
    "switch_off": (48, 24, lambda s: switch(False, s), True),
    "switch_on": (48, 24, lambda s: switch(True, s), True),
    "division_display": (*STEPPER_SIZE, lambda s: display(*STEPPER_SIZE, s),
                         True),
    "division_arrows": (*STEPPER_SIZE,
                        lambda s: division_arrows(*STEPPER_SIZE, s), True),
    "bypass_button": (28, 28, bypass_button, True),
    "led_off": (16, 16, lambda s: led(False, s), True),
    "led_on": (16, 16, lambda s: led(True, s), True),
    "meter_background": (*METER[2:], lambda s: meter(False, s), True),
    "meter_fill": (*METER[2:], lambda s: meter(True, s), True),
    "meter_scale": (METER_SCALE_WIDTH, METER[3], meter_scale, True),
}


def images():
    """Every picture as a PNG file, by file name: at its size, and as a _2x
    copy at twice the size."""
    files = {}
    for name, (width, height, drawing, alpha) in PICTURES.items():
        for scale, suffix in ((1, ""), (2, "_2x")):
            files[f"{name}{suffix}.png"] = png(width * scale, height * scale,
                                               drawing(scale), alpha)
    return files

