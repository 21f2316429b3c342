#!/usr/bin/env python3
"""Makes the installer's artwork: the two side pictures of the wizard window and the player icon.

    python3 make-art.py [OUTDIR]      (OUTDIR defaults to this script's directory)

writes english.bmp and japanese.bmp (Windows bitmaps, 116 x 260, 8 bits per pixel, a palette of
256 grey levels, 31,238 bytes each; the Japanese one carries the title line "ソルベックス" at its
top), player-icon.png and player-icon.ico (32 x 32, 24-bit colour, background transparent), and
player-icon-128.png (the same player at 128 x 128, with an alpha channel, for desktops that show
application icons larger than the window's).

Only the standard library is used, and only arithmetic that is exact or correctly rounded
everywhere, so that the files come out byte for byte the same on any machine.
"""

import os
import struct
import sys
import zlib

SAMPLES = 4  # per axis, for smooth edges


# ---- shapes: each is (inside(x, y) test, bounding box) in pixel coordinates ----

def rounded_rect(left, top, right, bottom, radius):
    def inside(x, y):
        if x < left or x > right or y < top or y > bottom:
            return False
        cx = min(max(x, left + radius), right - radius)
        cy = min(max(y, top + radius), bottom - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside, (left, top, right, bottom)


def ellipse(cx, cy, rx, ry):
    def inside(x, y):
        return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0
    return inside, (cx - rx, cy - ry, cx + rx, cy + ry)


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r)


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return inside, (min(xs), min(ys), max(xs), max(ys))


class Canvas:
    """Pixels of colour tuples (one channel for grey, three for colour) as floats 0..255."""

    def __init__(self, width, height, fill):
        self.width = width
        self.height = height
        self.pixels = [[tuple(fill) for _ in range(width)] for _ in range(height)]

    def coverage(self, inside, x, y):
        hits = 0
        for sy in range(SAMPLES):
            for sx in range(SAMPLES):
                if inside(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                    hits += 1
        return hits / (SAMPLES * SAMPLES)

    def paint(self, shape, colour, opacity=1.0):
        inside, (left, top, right, bottom) = shape
        for y in range(max(0, int(top) - 1), min(self.height, int(bottom) + 2)):
            row = self.pixels[y]
            for x in range(max(0, int(left) - 1), min(self.width, int(right) + 2)):
                a = self.coverage(inside, x, y) * opacity
                if a > 0:
                    row[x] = tuple(old * (1 - a) + new * a for old, new in zip(row[x], colour))

    def shade(self, function):
        """Replaces every pixel by function(x, y, colour)."""
        for y in range(self.height):
            for x in range(self.width):
                self.pixels[y][x] = function(x, y, self.pixels[y][x])

    def bytes_at(self, x, y):
        return bytes(min(255, max(0, int(c + 0.5))) for c in self.pixels[y][x])


# ---- the player, drawn at any size: body, screen with a prompt, click wheel ----

def draw_player(canvas, left, top, width, body, edge, screen, screen_text, wheel, wheel_edge,
                button, marks):
    height = width * 2.1
    right, bottom = left + width, top + height
    radius = width * 0.16
    line = max(1.0, width / 40)
    canvas.paint(rounded_rect(left, top, right, bottom, radius), edge)
    canvas.paint(rounded_rect(left + line, top + line, right - line, bottom - line,
                              radius - line), body)
    # The screen, with a shell prompt on it.
    sl, st = left + width * 0.14, top + width * 0.18
    sr, sb = right - width * 0.14, top + width * 0.80
    canvas.paint(rounded_rect(sl - line, st - line, sr + line, sb + line, line * 2), edge)
    canvas.paint(rounded_rect(sl, st, sr, sb, line), screen)
    if screen_text is not None:
        unit = (sr - sl) / 12
        px, py = sl + unit * 1.5, st + (sb - st) / 2
        canvas.paint(polygon([(px, py - unit * 2), (px + unit * 2.2, py), (px, py + unit * 2),
                              (px, py + unit * 1.2), (px + unit * 1.2, py),
                              (px, py - unit * 1.2)]), screen_text)
        canvas.paint(rounded_rect(px + unit * 3.2, py + unit * 1.2, px + unit * 6.2,
                                  py + unit * 2, unit * 0.2), screen_text)
    # The click wheel with its centre button and the marks of its four positions.
    cx, cy, r = left + width / 2, top + height * 0.70, width * 0.36
    canvas.paint(circle(cx, cy, r + line), wheel_edge)
    canvas.paint(circle(cx, cy, r), wheel)
    canvas.paint(circle(cx, cy, r * 0.38 + line), wheel_edge)
    canvas.paint(circle(cx, cy, r * 0.38), button)
    m = r * 0.12
    canvas.paint(rounded_rect(cx - m * 2.5, cy - r * 0.82, cx + m * 2.5, cy - r * 0.82 + m,
                              m * 0.4), marks)
    canvas.paint(polygon([(cx + r * 0.62, cy - m * 1.5), (cx + r * 0.62 + m * 2, cy),
                          (cx + r * 0.62, cy + m * 1.5)]), marks)
    canvas.paint(polygon([(cx - r * 0.62, cy - m * 1.5), (cx - r * 0.62 - m * 2, cy),
                          (cx - r * 0.62, cy + m * 1.5)]), marks)
    canvas.paint(polygon([(cx - m * 1.5, cy + r * 0.62), (cx + m * 0.5, cy + r * 0.62 + m * 1.5),
                          (cx - m * 1.5, cy + r * 0.62 + m * 3)]), marks)


# ---- the Japanese title line: ソルベックス from a small bitmap font of our own ----

GLYPHS = {
    "ソ": """
................
................
..#.........##..
..##........##..
...##.......##..
....##......##..
.....#.....##...
...........##...
..........##....
.........##.....
........##......
.......##.......
.....###........
...###..........
................
................""",
    "ル": """
................
.....##...##....
.....##...##....
.....##...##....
.....##...##....
.....##...##....
.....##...##....
.....##...##....
....##....##...#
....##....##..##
...##.....##.##.
..##......####..
.##.......###...
................
................
................""",
    "ベ": """
................
...........#..#.
............#..#
................
.....##.........
....####........
...##..##.......
..##....##......
.##......##.....
##........##....
...........##...
............##..
.............##.
..............##
................
................""",
    "ッ": """
................
................
................
................
................
...#..#....##...
...##.##...##...
....#..#...##...
...........##...
..........##....
.........##.....
........##......
......###.......
....###.........
................
................""",
    "ク": """
................
.....##.........
....##..........
....#########...
...##......##...
..##.......##...
.##.......##....
..........##....
.........##.....
........##......
.......##.......
.....###........
...###..........
................
................
................""",
    "ス": """
................
................
...##########...
...........##...
..........##....
.........##.....
........##......
.......####.....
......##..##....
....###....##...
..###.......##..
.##..........##.
................
................
................
................""",
}


def draw_title(canvas, text, top, ink, shadow):
    width = 16 * len(text)
    left = (canvas.width - width) // 2
    for dx, dy, colour in [(1, 1, shadow), (0, 0, ink)]:
        for index, character in enumerate(text):
            rows = GLYPHS[character].strip("\n").split("\n")
            for gy, row in enumerate(rows):
                for gx, cell in enumerate(row):
                    if cell == "#":
                        canvas.pixels[top + gy + dy][left + 16 * index + gx + dx] = colour


# ---- the side pictures ----

PICTURE_WIDTH, PICTURE_HEIGHT = 116, 260


def side_picture(japanese):
    canvas = Canvas(PICTURE_WIDTH, PICTURE_HEIGHT, (0,))
    cx, cy = PICTURE_WIDTH / 2, 160

    def background(x, y, _):
        # Dark at the top, lighter below, with a soft glow behind the player.
        value = 38 + 110 * (y / PICTURE_HEIGHT) ** 2
        d2 = ((x - cx) / 70) ** 2 + ((y - cy) / 110) ** 2
        glow = max(0.0, 1.0 - d2)
        return (value + 70 * glow * glow,)

    canvas.shade(background)
    # Faint rays rising from the player.
    for ray in range(-3, 4):
        canvas.paint(polygon([(cx + ray * 4 - 2, cy), (cx + ray * 4 + 2, cy),
                              (cx + ray * 30 + 6, 0), (cx + ray * 30 - 6, 0)]), (255,), 0.06)
    canvas.paint(ellipse(cx + 2, 226, 34, 5), (20,), 0.45)
    draw_player(canvas, 29, 96, 58, body=(214,), edge=(70,), screen=(44,), screen_text=(200,),
                wheel=(240,), wheel_edge=(150,), button=(196,), marks=(120,))
    if japanese:
        draw_title(canvas, "ソルベックス", 14, ink=(255,), shadow=(0,))
        canvas.paint(rounded_rect(12, 36, PICTURE_WIDTH - 12, 37, 0.5), (200,))
    return canvas


def grey_bitmap(canvas):
    rows = []
    for y in reversed(range(canvas.height)):  # a bitmap is stored bottom row first
        row = b"".join(canvas.bytes_at(x, y) for x in range(canvas.width))
        rows.append(row + b"\0" * (-len(row) % 4))
    pixels = b"".join(rows)
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
    offset = 14 + 40 + len(palette)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 8, 0, len(pixels),
                       3780, 3780, 256, 0)
    return file_header + info + palette + pixels


# ---- the icon ----

ICON_SIZE = 32
LARGE_ICON_SIZE = 128
ICON_BACKDROP = (150, 150, 150)
TRANSPARENT = (255, 0, 255)  # the key colour of the background
ICON_PLAYER = (9.5, 0.5, 14.8)  # left, top, width


def draw_icon(size):
    """The player drawn at size x size on a neutral grey, so that the smoothed edges do not take
    on the colour of any background; and its outline alone, whose coverage says which pixels are
    the player's."""
    scale = size / ICON_SIZE
    left, top, width = (value * scale for value in ICON_PLAYER)
    canvas = Canvas(size, size, ICON_BACKDROP)
    draw_player(canvas, left, top, width, body=(74, 128, 206), edge=(28, 52, 96),
                screen=(196, 214, 200), screen_text=None, wheel=(236, 240, 246),
                wheel_edge=(40, 70, 120), button=(120, 160, 220), marks=(80, 90, 110))
    outline = Canvas(size, size, (0,))
    outline.paint(rounded_rect(left, top, left + width, top + width * 2.1, width * 0.16), (255,))
    return canvas, outline


def player_icon():
    # 24-bit colour has no alpha: a pixel is the player's or the key colour's.
    canvas, outline = draw_icon(ICON_SIZE)
    canvas.shade(lambda x, y, colour: colour if outline.pixels[y][x][0] >= 96 else TRANSPARENT)
    return canvas


def large_player_icon():
    """Colour and alpha: the outline's coverage is the alpha, and the backdrop's share is taken
    out of the colour of each edge pixel again."""
    canvas, outline = draw_icon(LARGE_ICON_SIZE)

    def with_alpha(x, y, colour):
        alpha = outline.pixels[y][x][0] / 255
        if alpha == 0:
            return (0, 0, 0, 0)
        return tuple((c - back * (1 - alpha)) / alpha
                     for c, back in zip(colour, ICON_BACKDROP)) + (alpha * 255,)

    canvas.shade(with_alpha)
    return canvas


def is_background(canvas, x, y):
    return canvas.pixels[y][x] == TRANSPARENT


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(canvas, colour_type, extra_chunks=b""):
    raw = b"".join(b"\0" + b"".join(canvas.bytes_at(x, y) for x in range(canvas.width))
                   for y in range(canvas.height))
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra_chunks +
            png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def icon_png(canvas):
    return png(canvas, 2, png_chunk(b"tRNS", struct.pack(">HHH", *TRANSPARENT)))


def icon_png_with_alpha(canvas):
    return png(canvas, 6)


def icon_ico(canvas):
    colour_rows, mask_rows = [], []
    for y in reversed(range(canvas.height)):
        colour_rows.append(b"".join(
            b"\0\0\0" if is_background(canvas, x, y) else canvas.bytes_at(x, y)[::-1]
            for x in range(canvas.width)))
        bits = 0
        for x in range(canvas.width):
            bits = (bits << 1) | is_background(canvas, x, y)
        mask_rows.append(struct.pack(">I", bits))
    image = b"".join(colour_rows) + b"".join(mask_rows)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height * 2, 1, 24, 0, len(image),
                       0, 0, 0, 0)
    entry = struct.pack("<BBBBHHII", canvas.width, canvas.height, 0, 0, 1, 24,
                        len(info) + len(image), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + info + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    icon = player_icon()
    files = {
        "english.bmp": grey_bitmap(side_picture(japanese=False)),
        "japanese.bmp": grey_bitmap(side_picture(japanese=True)),
        "player-icon.png": icon_png(icon),
        "player-icon.ico": icon_ico(icon),
        "player-icon-128.png": icon_png_with_alpha(large_player_icon()),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
