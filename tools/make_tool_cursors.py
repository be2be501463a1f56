#!/usr/bin/env python3
"""Writes the studio's tool cursors (32x32 RGBA PNG files) into
studio/res/stf/cursors and their table into studio/res/stf/tool_cursors.dlg.

Each tool mode's cursor is a black-and-white cross hair whose centre is the
hot spot (where the tool acts), with a small badge below right whose shape
and colour tell the tools apart; the zoom, pan and rotate cursors and the
transform-mode cursors are drawn the same way with their own badges."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "studio", "res", "stf")

# resource number, file name, badge colour (r, g, b), badge pattern
CURSORS = [
    (157, "zoom_window", (40, 40, 40), "box"),
    (156, "dynamic_rotate", (40, 90, 200), "ring"),
    (180, "pick_working_group", (200, 120, 0), "dot"),
    (170, "box", (220, 0, 0), "box"),
    (171, "cylinder", (220, 0, 0), "bar"),
    (172, "cone", (220, 0, 0), "tri"),
    (173, "sphere", (220, 0, 0), "ring"),
    (174, "extrusion", (0, 140, 0), "bar"),
    (175, "revolution", (0, 140, 0), "ring"),
    (160, "group", (0, 0, 200), "box"),
    (176, "inline", (0, 150, 150), "box"),
    (177, "viewpoint", (90, 90, 90), "tri"),
    (178, "sound", (150, 0, 150), "tri"),
    (179, "light", (230, 200, 0), "dot"),
    (187, "reference", (0, 0, 200), "ring"),
    (186, "paste", (0, 0, 200), "dot"),
    (195, "swept_surface", (0, 140, 0), "tri"),
    (196, "sculpted_surface", (0, 140, 0), "box"),
    (200, "sensor", (200, 0, 100), "dot"),
    (201, "animation", (0, 120, 60), "ring"),
    (1109, "pick_animated", (0, 120, 60), "dot"),
    (223, "pick_triggered", (200, 0, 100), "ring"),
    (235, "background", (60, 120, 220), "bar"),
    (242, "pan", (40, 40, 40), "dot"),
    (274, "cross_section_origin", (200, 120, 0), "ring"),
    (275, "text", (40, 40, 40), "bar"),
    (318, "navigation_info", (90, 90, 90), "box"),
    (319, "fog", (150, 150, 150), "box"),
    (325, "nurbs_deformation", (0, 140, 0), "dot"),
    (329, "cookie_cutter", (200, 120, 0), "box"),
    (358, "hanim", (150, 80, 40), "dot"),
    (467, "script", (120, 0, 160), "bar"),
    (468, "proto", (120, 0, 160), "box"),
    (466, "route", (120, 0, 160), "tri"),
    (193, "rotate", (40, 90, 200), "ring"),
    (194, "scale", (40, 90, 200), "box"),
    (204, "transform_10", (40, 90, 200), "bar"),
    (205, "transform_11", (40, 90, 200), "tri"),
    (206, "transform_12", (40, 90, 200), "dot"),
    (207, "transform_13", (40, 160, 200), "ring"),
    (1285, "centre", (200, 60, 0), "dot"),
]

SIZE = 32
HOT = 10


def badge(pattern, x, y):
    """Whether the badge (a 10x10 square at 19..28) covers the pixel."""
    u, v = x - 19, y - 19
    if not (0 <= u < 10 and 0 <= v < 10):
        return False
    if pattern == "box":
        return u in (0, 9) or v in (0, 9) or (2 < u < 7 and 2 < v < 7)
    if pattern == "bar":
        return 3 <= u <= 6
    if pattern == "tri":
        return v >= 9 - u // 1 - 0 and u <= 9 and v <= 9 and u >= 9 - v
    if pattern == "ring":
        d = (u - 4.5) ** 2 + (v - 4.5) ** 2
        return 9 <= d <= 22
    return (u - 4.5) ** 2 + (v - 4.5) ** 2 <= 12  # dot


def pixels(colour, pattern):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])  # filter type
        for x in range(SIZE):
            px = (0, 0, 0, 0)
            on_line = (x == HOT and 1 <= y <= 19 and abs(y - HOT) > 1) or (y == HOT and 1 <= x <= 19 and abs(x - HOT) > 1)
            near_line = (abs(x - HOT) == 1 and 1 <= y <= 19 and abs(y - HOT) > 1) or (
                abs(y - HOT) == 1 and 1 <= x <= 19 and abs(x - HOT) > 1)
            if on_line:
                px = (0, 0, 0, 255)
            elif near_line:
                px = (255, 255, 255, 255)
            if badge(pattern, x, y):
                px = colour + (255,)
            row += bytes(px)
        rows.append(bytes(row))
    return b"".join(rows)


def png(data):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")


def main():
    os.makedirs(os.path.join(OUT, "cursors"), exist_ok=True)
    lines = ["# The cursors of the tool modes and the transform modes, by resource",
             "# number; the hot spot is where the tool acts (the cross hair's centre).",
             "# Written by tools/make_tool_cursors.py."]
    for number, name, colour, pattern in CURSORS:
        with open(os.path.join(OUT, "cursors", name + ".png"), "wb") as f:
            f.write(png(pixels(colour, pattern)))
        lines.append('cursor %d "cursors/%s.png" hotspot=%d,%d' % (number, name, HOT, HOT))
    with open(os.path.join(OUT, "tool_cursors.dlg"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
