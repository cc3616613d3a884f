#!/usr/bin/env python3
"""Draws Quorvel's icon: a webcam with a red alarm light. Writes quorvel.svg
and quorvel-16/32/48/128.png beside this script. The files are committed, so
the build needs nothing of this; run it only to change the picture.

The shapes are laid out on a grid of 16 units. The PNGs are drawn by this
script itself (supersampled signed distances, written with zlib) rather than
rasterised from the SVG, so that at 16 and 32 pixels the outlines stay one
pixel wide and land on whole pixels."""
import math
import os
import struct
import sys
import zlib

# Colours (r, g, b).
BODY_TOP = (0x4d, 0x74, 0xa3)
BODY_BOTTOM = (0x2c, 0x48, 0x6e)
BODY_EDGE = (0x16, 0x25, 0x3a)
RIM = (0xe6, 0xea, 0xef)
RIM_EDGE = (0x16, 0x25, 0x3a)
IRIS_TOP = (0x3f, 0xa9, 0xd8)
IRIS_BOTTOM = (0x14, 0x4f, 0x82)
PUPIL = (0x08, 0x10, 0x1c)
GLINT = (0xff, 0xff, 0xff)
ALARM = (0xe8, 0x2b, 0x22)
ALARM_HI = (0xff, 0x8a, 0x70)
ALARM_EDGE = (0x6e, 0x0c, 0x08)

# Geometry in grid units (the icon is 16 x 16 units).
# Edges sit on whole units so that the 16-pixel icon is crisp.
BODY = (0.0, 5.0, 16.0, 15.0, 2.5)         # left, top, right, bottom, corner radius
FINDER = (2.0, 3.0, 7.0, 6.0, 1.0)         # the viewfinder hump on the body
LENS = (7.0, 10.0, 4.0)                    # centre x, centre y, rim radius
IRIS_R = 2.9
PUPIL_R = 1.25
GLINT_C = (5.9, 8.9, 0.8)
GLINT_C_16 = (5.5, 8.5, 0.8)              # one whole pixel at 16
ALARM_C = (13.0, 3.0, 3.0)                 # the alarm light on the top right


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def rrect_sdf(x, y, r):
    """Signed distance to a rounded rectangle (negative inside)."""
    l, t, rt, b, rad = r
    cx, cy = (l + rt) / 2, (t + b) / 2
    hx, hy = (rt - l) / 2 - rad, (b - t) / 2 - rad
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    out = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return out + min(max(qx, qy), 0.0) - rad


def circle_sdf(x, y, c):
    return math.hypot(x - c[0], y - c[1]) - c[2]


def layers(px):
    """The picture, bottom layer first: (distance function, colour function,
    edge width in units, edge colour). `px` is the size of one unit in pixels;
    edges are one pixel wide at small sizes and grow slowly above."""
    edge = max(1.0, px * 0.75) / px
    body_col = lambda x, y: mix(BODY_TOP, BODY_BOTTOM, (y - BODY[1]) / (BODY[3] - BODY[1]))
    iris_col = lambda x, y: mix(IRIS_TOP, IRIS_BOTTOM, (y - (LENS[1] - IRIS_R)) / (2 * IRIS_R))
    alarm_col = lambda x, y: mix(ALARM_HI, ALARM,
                                 math.hypot(x - ALARM_C[0] + 0.8, y - ALARM_C[1] + 0.8) / 2.6)
    return [
        (lambda x, y: rrect_sdf(x, y, FINDER), body_col, edge, BODY_EDGE),
        (lambda x, y: rrect_sdf(x, y, BODY), body_col, edge, BODY_EDGE),
        # At 16 pixels an edge round the rim would swallow the rim itself.
        (lambda x, y: circle_sdf(x, y, LENS), lambda x, y: RIM, edge if px >= 2 else 0, RIM_EDGE),
        (lambda x, y: circle_sdf(x, y, (LENS[0], LENS[1], IRIS_R)), iris_col, 0, None),
        (lambda x, y: circle_sdf(x, y, (LENS[0], LENS[1], PUPIL_R)), lambda x, y: PUPIL, 0, None),
        (lambda x, y: circle_sdf(x, y, GLINT_C if px >= 2 else GLINT_C_16), lambda x, y: GLINT, 0,
         None),
        (lambda x, y: circle_sdf(x, y, ALARM_C), alarm_col, edge, ALARM_EDGE),
    ]


def render(size, ss):
    px = size / 16.0
    stack = layers(px)
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(ss):
                for si in range(ss):
                    x = (i + (si + 0.5) / ss) / px
                    y = (j + (sj + 0.5) / ss) / px
                    col = None
                    for sdf, fill, edge, edge_col in stack:
                        d = sdf(x, y)
                        if d < 0:
                            col = edge_col if edge and d > -edge else fill(x, y)
                    if col is not None:
                        acc[0] += col[0]
                        acc[1] += col[1]
                        acc[2] += col[2]
                        acc[3] += 1
            n = ss * ss
            a = acc[3] / n
            if acc[3]:
                row += bytes(round(acc[k] / acc[3]) for k in range(3))
            else:
                row += b"\0\0\0"
            row.append(round(a * 255))
        rows.append(bytes(row))
    return rows


def write_png(path, size, rows):
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def hexcol(c):
    return "#%02x%02x%02x" % tuple(round(v) for v in c)


def rrect_svg(r, fill, stroke):
    l, t, rt, b, rad = r
    # The stroke sits inside the shape, as in the PNGs.
    w = 0.75
    return ('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s" '
            'stroke="%s" stroke-width="%g"/>' % (l + w / 2, t + w / 2, rt - l - w,
                                                b - t - w, rad - w / 2, fill, hexcol(stroke), w))


def circle_svg(c, fill, stroke=None):
    w = 0.75
    if stroke is None:
        return '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (c[0], c[1], c[2], fill)
    return ('<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="%s" stroke-width="%g"/>'
            % (c[0], c[1], c[2] - w / 2, fill, hexcol(stroke), w))


def write_svg(path):
    iris = (LENS[0], LENS[1], IRIS_R)
    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 16 16">',
        '<title>Quorvel</title>',
        '<defs>',
        '<linearGradient id="body" x1="0" y1="%g" x2="0" y2="%g" gradientUnits="userSpaceOnUse">'
        % (BODY[1], BODY[3]),
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
        % (hexcol(BODY_TOP), hexcol(BODY_BOTTOM)),
        '</linearGradient>',
        '<linearGradient id="iris" x1="0" y1="%g" x2="0" y2="%g" gradientUnits="userSpaceOnUse">'
        % (LENS[1] - IRIS_R, LENS[1] + IRIS_R),
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
        % (hexcol(IRIS_TOP), hexcol(IRIS_BOTTOM)),
        '</linearGradient>',
        '<radialGradient id="alarm" cx="%g" cy="%g" r="2.6" gradientUnits="userSpaceOnUse">'
        % (ALARM_C[0] - 0.8, ALARM_C[1] - 0.8),
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
        % (hexcol(ALARM_HI), hexcol(ALARM)),
        '</radialGradient>',
        '</defs>',
        rrect_svg(FINDER, "url(#body)", BODY_EDGE),
        rrect_svg(BODY, "url(#body)", BODY_EDGE),
        circle_svg(LENS, hexcol(RIM), RIM_EDGE),
        circle_svg(iris, "url(#iris)"),
        circle_svg((LENS[0], LENS[1], PUPIL_R), hexcol(PUPIL)),
        circle_svg(GLINT_C, hexcol(GLINT)),
        circle_svg(ALARM_C, "url(#alarm)", ALARM_EDGE),
        '</svg>',
    ]
    with open(path, "w") as f:
        f.write("\n".join(parts) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_svg(os.path.join(here, "quorvel.svg"))
    for size in (16, 32, 48, 128):
        ss = 8 if size <= 32 else 4
        write_png(os.path.join(here, "quorvel-%d.png" % size), size, render(size, ss))
    return 0


if __name__ == "__main__":
    sys.exit(main())
