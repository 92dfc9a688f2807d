#!/usr/bin/env python3
"""Draws Ledgora's own pictures into this folder.

    python3 resources/draw_pictures.py

Everything is pixel art built from simple shapes (discs, boxes, polygons,
thick lines) or small character grids, then written out with our own PNG
and GIF writers.  Only the standard library is used, and the output is the
same byte for byte on every run, so the pictures can be redrawn at will.

Pictures:
  income.png, expense.png, statistics.png, charts.png, tools.png, cancel.png
      16 x 16 menu and tab pictures of the main window, each with a 32 x 32
      @2x twin for scaled screens
  ledgora.png, ledgora-32.png, ledgora-16.png
      the program icon: a ledger book with a coin
  ledgora-24.png, ledgora-48.png, ledgora-128.png, ledgora-256.png
      the icon at the other usual desktop sizes, scaled from the drawn ones:
      whole multiples of the 64 pixel picture by repeating pixels, so the
      pixel art stays sharp, the sizes between by averaging
  about1.gif, about2.gif
      72 x 122 figures for the About window
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# ---------------------------------------------------------------- colours

def rgb(hexstr, alpha=255):
    hexstr = hexstr.lstrip('#')
    return (int(hexstr[0:2], 16), int(hexstr[2:4], 16), int(hexstr[4:6], 16), alpha)


# ----------------------------------------------------------------- canvas

class Canvas:
    """A grid of RGBA pixels; None means fully transparent."""

    def __init__(self, w, h, background=None):
        self.w, self.h = w, h
        self.px = [[background] * w for _ in range(h)]

    def inside(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h

    def set(self, x, y, colour):
        if self.inside(x, y):
            self.px[y][x] = colour

    def get(self, x, y):
        return self.px[y][x] if self.inside(x, y) else None

    def dot(self, pixels, colour):
        for x, y in pixels:
            self.set(x, y, colour)

    def paint(self, shape, fill, outline=None, light=None, dark=None,
              light_depth=1, dark_depth=1):
        """Fill a shape (a set of (x, y)), with an optional one-pixel outline
        around it and a lit top-left / shaded bottom-right edge."""
        shape = set(shape)
        if outline is not None:
            for x, y in shape:
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    if (x + dx, y + dy) not in shape:
                        self.set(x + dx, y + dy, outline)
        for x, y in shape:
            colour = fill
            if dark is not None and any(
                    (x + d, y) not in shape or (x, y + d) not in shape
                    for d in range(1, dark_depth + 1)):
                colour = dark
            elif light is not None and any(
                    (x - d, y) not in shape or (x, y - d) not in shape
                    for d in range(1, light_depth + 1)):
                colour = light
            self.set(x, y, colour)

    def outline_all(self, colour):
        """Put an outline round everything drawn so far."""
        edge = []
        for y in range(self.h):
            for x in range(self.w):
                if self.px[y][x] is None and any(
                        self.get(x + dx, y + dy) not in (None, colour)
                        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                    edge.append((x, y))
        self.dot(edge, colour)

    def grid(self, rows, palette, x0=0, y0=0):
        """Stamp a character grid; characters missing from the palette
        are left alone."""
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch in palette:
                    self.set(x0 + x, y0 + y, palette[ch])


# ----------------------------------------------------------------- shapes
# A pixel (x, y) covers the square x..x+1, y..y+1; the tests use its centre.

def box(x0, y0, x1, y1):
    """Inclusive pixel rectangle."""
    return {(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)}


def ellipse(cx, cy, rx, ry):
    out = set()
    for y in range(int(cy - ry) - 1, int(cy + ry) + 2):
        for x in range(int(cx - rx) - 1, int(cx + rx) + 2):
            dx = (x + 0.5 - cx) / rx
            dy = (y + 0.5 - cy) / ry
            if dx * dx + dy * dy <= 1.0:
                out.add((x, y))
    return out


def disc(cx, cy, r):
    return ellipse(cx, cy, r, r)


def _seg_dist(px, py, x0, y0, x1, y1):
    vx, vy = x1 - x0, y1 - y0
    wx, wy = px - x0, py - y0
    ll = vx * vx + vy * vy
    t = 0.0 if ll == 0 else max(0.0, min(1.0, (wx * vx + wy * vy) / ll))
    dx, dy = px - (x0 + t * vx), py - (y0 + t * vy)
    return math.hypot(dx, dy)


def line(x0, y0, x1, y1, r):
    """A thick line with round ends, r being half its width."""
    out = set()
    for y in range(int(min(y0, y1) - r) - 1, int(max(y0, y1) + r) + 2):
        for x in range(int(min(x0, x1) - r) - 1, int(max(x0, x1) + r) + 2):
            if _seg_dist(x + 0.5, y + 0.5, x0, y0, x1, y1) <= r:
                out.add((x, y))
    return out


def polygon(points):
    out = set()
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    for y in range(int(min(ys)) - 1, int(max(ys)) + 2):
        for x in range(int(min(xs)) - 1, int(max(xs)) + 2):
            px, py = x + 0.5, y + 0.5
            inside = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > py) != (yj > py):
                    if px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                        inside = not inside
                j = i
            if inside:
                out.add((x, y))
    return out


def from_grid(rows, chars='#'):
    return {(x, y) for y, row in enumerate(rows)
            for x, ch in enumerate(row) if ch in chars}


# ---------------------------------------------------------------- writers

def write_png(canvas, name):
    raw = bytearray()
    for row in canvas.px:
        raw.append(0)  # no filter
        for p in row:
            raw.extend(p if p is not None else (0, 0, 0, 0))

    def chunk(kind, data):
        body = kind + data
        return (struct.pack('>I', len(data)) + body +
                struct.pack('>I', zlib.crc32(body) & 0xffffffff))

    data = (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', canvas.w, canvas.h,
                                       8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) +
            chunk(b'IEND', b''))
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


def lzw_encode(indices, min_code_size):
    """GIF flavoured LZW: variable code width, LSB-first bit packing."""
    clear = 1 << min_code_size
    stop = clear + 1
    out = bytearray()
    acc = 0
    nbits = 0

    def emit(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xff)
            acc >>= 8
            nbits -= 8

    def fresh():
        return {(i,): i for i in range(clear)}

    table = fresh()
    next_code = stop + 1
    width = min_code_size + 1
    emit(clear, width)
    current = ()
    for index in indices:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = fresh()
            next_code = stop + 1
            width = min_code_size + 1
        current = (index,)
    if current:
        emit(table[current], width)
    emit(stop, width)
    if nbits:
        out.append(acc & 0xff)
    return bytes(out)


def write_gif(canvas, name):
    """GIF89a with one global palette; palette entry 0 is transparent."""
    colours = []
    seen = {}
    for row in canvas.px:
        for p in row:
            if p is not None and p[:3] not in seen:
                seen[p[:3]] = None
                colours.append(p[:3])
    colours.sort()
    palette = [(255, 0, 255)] + colours  # entry 0: transparent
    assert len(palette) <= 256, 'too many colours for a GIF'
    bits = 1
    while (1 << bits) < len(palette):
        bits += 1
    palette += [(0, 0, 0)] * ((1 << bits) - len(palette))
    lookup = {c: i for i, c in enumerate(palette) if i}
    indices = [0 if p is None else lookup[p[:3]]
               for row in canvas.px for p in row]

    min_code_size = max(2, bits)
    data = lzw_encode(indices, min_code_size)

    out = bytearray(b'GIF89a')
    out += struct.pack('<HHBBB', canvas.w, canvas.h, 0x80 | (bits - 1), 0, 0)
    for c in palette:
        out += bytes(c)
    # graphic control extension: transparent colour index 0
    out += b'\x21\xf9\x04\x01\x00\x00\x00\x00'
    out += b'\x2c' + struct.pack('<HHHHB', 0, 0, canvas.w, canvas.h, 0)
    out.append(min_code_size)
    for i in range(0, len(data), 255):
        block = data[i:i + 255]
        out.append(len(block))
        out += block
    out += b'\x00\x3b'
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(bytes(out))


# ------------------------------------------------------- 16 x 16 pictures

GREEN = dict(fill=rgb('3fa535'), light=rgb('8fd86f'), dark=rgb('2b7f26'),
             outline=rgb('1b4d17'))
RED = dict(fill=rgb('e0392b'), light=rgb('f58b7b'), dark=rgb('b0251a'),
           outline=rgb('641109'))


def draw_income():
    c = Canvas(16, 16)
    plus = box(6, 2, 9, 13) | box(2, 6, 13, 9)
    c.paint(plus, **GREEN)
    return c


def draw_expense():
    c = Canvas(16, 16)
    c.paint(box(2, 6, 13, 9), **RED)
    return c


def draw_statistics():
    c = Canvas(16, 16)
    ink = rgb('2a2f3a')
    pie = disc(8, 8, 6.5)
    c.paint(pie, ink, outline=ink)
    # three slices: a quarter at the top right, the rest split in two
    cut = {(x, y) for (x, y) in pie
           if (x == 7 and y <= 7) or (y == 7 and x >= 7)
           or (x + y == 14 and x <= 7)}
    slices = [
        ({(x, y) for (x, y) in pie - cut if x >= 8 and y <= 6},
         ('f5a623', 'ffd57e', 'c77a0a')),
        ({(x, y) for (x, y) in pie - cut if y >= 8 and x + y >= 15},
         ('3b7dd8', '82b3f2', '275aa5')),
    ]
    slices.append((pie - cut - slices[0][0] - slices[1][0],
                   ('4caf50', '95db83', '2f8132')))
    # light falls from the top left onto the rim of the whole pie
    for cells, (fill, light, dark) in slices:
        for x, y in cells:
            colour = fill
            if any((x + dx, y + dy) not in pie
                   for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                facing = -(x + 0.5 - 8) - (y + 0.5 - 8)
                if facing > 3:
                    colour = light
                elif facing < -3:
                    colour = dark
            c.set(x, y, rgb(colour))
    return c


def draw_charts():
    """Three bars on a baseline with a line over them: the charts page."""
    c = Canvas(16, 16)
    ink = rgb('2a2f3a')
    c.paint(box(1, 14, 14, 14), ink)
    bars = [(2, 9, GREEN), (6, 5, dict(fill=rgb('f5a623'), light=rgb('ffd57e'),
                                       dark=rgb('c77a0a'), outline=rgb('7a4a05'))),
            (10, 7, RED)]
    for x0, top, colours in bars:
        c.paint(box(x0, top, x0 + 3, 13), **colours)
    c.paint(line(2.5, 6.5, 7.5, 2.5, 0.6) | line(7.5, 2.5, 12.5, 4.5, 0.6), rgb('1e5aa8'))
    return c


def draw_tools():
    c = Canvas(16, 16)
    ink = rgb('2b3036')
    # open-ended wrench: jaw at the top right, handle down to the bottom left
    head = disc(11.5, 4.5, 3.6)
    jaw = {(x, y) for x in range(16) for y in range(16)
           if x - y >= 8 and x + y in (14, 15, 16)}
    handle = {(x, y) for x in range(1, 10) for y in range(15)
              if x + y in (15, 16)}
    wrench = (head - jaw) | handle
    c.paint(wrench, rgb('a9b3be'), outline=ink,
            light=rgb('eef1f4'), dark=rgb('6b7783'))
    # let the background show through the jaw, edged in ink
    near = ((1, 0), (-1, 0), (0, 1), (0, -1))
    for x, y in jaw:
        if (x, y) in head or any((x + dx, y + dy) in head for dx, dy in near):
            c.set(x, y, None)
    for x, y in wrench:
        if any((x + dx, y + dy) in jaw for dx, dy in near):
            c.set(x, y, ink)
    # screwdriver on top: blade at the top left, red handle bottom right
    c.paint({(i, i) for i in range(1, 8)}, rgb('d5dbe1'), outline=ink)
    grip = ({(i, i) for i in range(8, 14)} |
            {(i + 1, i) for i in range(8, 13)} |
            {(i, i + 1) for i in range(8, 13)})
    c.paint(grip, rgb('d9412e'), outline=ink,
            light=rgb('f4806a'), dark=rgb('97261a'))
    c.dot({(8, 8), (9, 8), (8, 9)}, rgb('8c96a1'))  # steel collar
    return c


def draw_cancel():
    c = Canvas(16, 16)
    head = polygon([(0.6, 5.5), (5.6, 0.5), (5.6, 10.5)])
    bend = {(x, y) for (x, y) in
            (disc(9.5, 9, 5) - disc(9.5, 9, 2)) if x >= 9}
    band = box(5, 4, 9, 6) | box(7, 11, 9, 13)
    c.paint(head | bend | band, **GREEN)
    return c


# ------------------------------------------------------ the program icon

def rounded_box(x0, y0, x1, y1, r):
    """Inclusive pixel rectangle with corners rounded by r pixels."""
    out = set()
    for (x, y) in box(x0, y0, x1, y1):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 0.5:
            out.add((x, y))
    return out


def grow(shape, times=1):
    """The shape and a ring of 4-neighbours around it, times over."""
    shape = set(shape)
    for _ in range(times):
        shape |= {(x + dx, y + dy) for (x, y) in shape
                  for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))}
    return shape


LOGO_INK = rgb('2a2320')
COVER = dict(fill=rgb('2f8a6c'), light=rgb('5cb894'), dark=rgb('1d6550'))
PAPER = rgb('fbf3dc')
PAPER_EDGE = rgb('d8c7a0')
GOLD = rgb('f2c14e')
GOLD_DARK = rgb('b97a12')
COIN = dict(rim=rgb('e3a21f'), face=rgb('f8cf55'), shine=rgb('fff1b0'),
            shade=rgb('c98513'), mark=rgb('9a5a0c'))


def draw_logo64():
    c = Canvas(64, 64)
    # the block of pages, seen past the cover on the right and below
    pages = rounded_box(10, 7, 50, 56, 2)
    c.dot(grow(pages, 2) - pages, LOGO_INK)
    c.dot(pages, PAPER)
    for y in range(9, 56, 3):
        c.dot({(x, y) for x in range(46, 51)}, PAPER_EDGE)
    for x in range(12, 46, 3):
        c.dot({(x, y) for y in range(53, 57)}, PAPER_EDGE)
    # the cover
    cover = rounded_box(6, 4, 45, 52, 3)
    c.dot(grow(cover, 2) - cover, LOGO_INK)
    c.paint(cover, COVER['fill'], light=COVER['light'], dark=COVER['dark'],
            light_depth=2, dark_depth=2)
    spine = box(8, 6, 13, 50)
    c.dot(spine, COVER['dark'])
    c.dot({(14, y) for y in range(5, 52)}, LOGO_INK)
    for y0 in (10, 44):
        c.dot(box(8, y0, 13, y0 + 2), GOLD)
        c.dot(box(8, y0 + 2, 13, y0 + 2), GOLD_DARK)
    # the label: a little ruled ledger page
    label = box(20, 11, 39, 26)
    c.dot(grow(label) - label, LOGO_INK)
    c.dot(label, PAPER)
    for y in (15, 19, 23):
        c.dot({(x, y) for x in range(22, 38)}, rgb('8fb3d9'))
    c.dot({(25, y) for y in range(12, 26)}, rgb('e06b5b'))
    # the coin, leaning on the bottom right corner
    coin = disc(45.0, 46.0, 15)
    c.dot(grow(coin, 2) - coin, LOGO_INK)
    shade_coin(c, 45.0, 46.0, 15, 3)
    # the yuan sign
    mark = (line(38.5, 37.5, 45, 45, 1.5) | line(51.5, 37.5, 45, 45, 1.5) |
            box(43, 44, 46, 55) | box(39, 46, 50, 47) | box(39, 50, 50, 51))
    c.dot({(x + 1, y + 1) for (x, y) in mark}, COIN['shade'])
    c.dot(mark, COIN['mark'])
    return c


def shade_coin(c, cx, cy, r, rim_width, inner_ring=True):
    """A gold coin: rim lit at the top left, darker at the bottom right."""
    coin = disc(cx, cy, r)
    for (x, y) in coin:
        dx, dy = x + 0.5 - cx, y + 0.5 - cy
        d = math.hypot(dx, dy)
        facing = (-dx - dy) / max(d, 0.01)
        if d > r - rim_width:
            colour = COIN['rim']
            if facing > 0.6:
                colour = COIN['shine']
            elif facing < -0.5:
                colour = COIN['shade']
        elif inner_ring and d > r - rim_width - 1:
            colour = COIN['shade']
        else:
            colour = COIN['face']
        c.set(x, y, colour)
    return coin


def draw_logo32():
    c = Canvas(32, 32)
    pages = rounded_box(5, 4, 25, 28, 1)
    c.dot(grow(pages) - pages, LOGO_INK)
    c.dot(pages, PAPER)
    for y in range(5, 28, 2):
        c.set(24, y, PAPER_EDGE)
        c.set(25, y, PAPER_EDGE)
    cover = rounded_box(3, 2, 22, 26, 1)
    c.dot(grow(cover) - cover, LOGO_INK)
    c.paint(cover, COVER['fill'], light=COVER['light'], dark=COVER['dark'])
    c.dot(box(4, 3, 6, 25), COVER['dark'])
    c.dot({(7, y) for y in range(2, 27)}, LOGO_INK)
    for y0 in (5, 21):
        c.dot(box(4, y0, 6, y0), GOLD)
        c.dot(box(4, y0 + 1, 6, y0 + 1), GOLD_DARK)
    label = box(10, 5, 19, 12)
    c.dot(grow(label) - label, LOGO_INK)
    c.dot(label, PAPER)
    for y in (7, 10):
        c.dot({(x, y) for x in range(11, 19)}, rgb('8fb3d9'))
    c.dot({(12, y) for y in range(5, 13)}, rgb('e06b5b'))
    coin = disc(22.5, 23.5, 7.6)
    c.dot(grow(coin) - coin, LOGO_INK)
    shade_coin(c, 22.5, 23.5, 7.6, 2.0, inner_ring=False)
    mark = ({(19, 18), (20, 19), (21, 20), (26, 18), (25, 19), (24, 20)} |
            box(22, 21, 23, 28) | box(19, 23, 26, 23) | box(19, 25, 26, 25))
    c.dot(mark, COIN['mark'])
    return c


LOGO16 = [
    '................',
    '.kkkkkkkkkk.....',
    '.kDkgggggGkk....',
    '.kYkgPPPPGkPk...',
    '.kDkgPllPGkPk...',
    '.kDkgPPPPGkPk...',
    '.kDkgPllPGkPk...',
    '.kDkgPPPPGkPk...',
    '.kDkgGGGGGkPk...',
    '.kDkgGGGGGkPk...',
    '.kYkgGGGGGkPk...',
    '.kDkgGGGGGkPk...',
    '.kDkHHHHHHkPk...',
    '.kkkkkkkkkkPk...',
    '..kPPPPPPPPPk...',
    '..kkkkkkkkkkk...',
]
COIN16 = [
    '..kkkkk..',
    '.kssccck.',
    'ksmcccmdk',
    'kscmcmcdk',
    'ksccmccdk',
    'kscmmmcdk',
    'kcccmcddk',
    '.kccdddk.',
    '..kkkkk..',
]


def draw_logo16():
    c = Canvas(16, 16)
    c.grid(LOGO16, {'k': LOGO_INK, 'D': COVER['dark'], 'H': COVER['dark'],
                    'g': COVER['light'], 'G': COVER['fill'], 'Y': GOLD,
                    'P': PAPER, 'l': rgb('8fb3d9')})
    c.grid(COIN16, {'k': LOGO_INK, 's': COIN['shine'], 'c': COIN['rim'],
                    'd': COIN['shade'], 'm': COIN['mark']}, x0=7, y0=7)
    return c


# ------------------------------------------------- About window figures

FIG_INK = rgb('2b2130')
SKIN = dict(fill=rgb('f5cfae'), dark=rgb('dfa783'), outline=FIG_INK)
EYE = rgb('2b2130')
BLUSH = rgb('f2a0a0')
MOUTH = rgb('b8505a')
WHITE = rgb('ffffff')


def part(c, shape, fill, dark=None, light=None, depth=3):
    c.paint(shape, rgb(fill), outline=FIG_INK,
            dark=rgb(dark) if dark else None,
            light=rgb(light) if light else None, dark_depth=depth)


def face(c, cx, cy, smile=False):
    """Eyes, cheeks and mouth on a head centred at cx, cy."""
    for ex in (cx - 6, cx + 4):
        c.dot(box(ex, cy + 1, ex + 1, cy + 4), EYE)
        c.set(ex, cy + 1, WHITE)
    c.dot(box(cx - 9, cy + 6, cx - 7, cy + 6), BLUSH)
    c.dot(box(cx + 6, cy + 6, cx + 8, cy + 6), BLUSH)
    if smile:
        c.dot({(cx - 2, cy + 7), (cx + 2, cy + 7)}, MOUTH)
        c.dot(box(cx - 1, cy + 8, cx + 1, cy + 8), MOUTH)
    else:
        c.dot(box(cx - 1, cy + 8, cx + 1, cy + 8), MOUTH)


def draw_about1():
    """A woman in a rose cardigan hugging the household ledger."""
    c = Canvas(72, 122)
    # long dark hair behind the head and shoulders
    part(c, ellipse(36, 22, 15, 15) | rounded_box(22, 22, 50, 45, 3),
         '4a3030', dark='35211f')
    # legs, socks and shoes
    for x0 in (28, 39):
        part(c, box(x0, 90, x0 + 5, 111), 'f5cfae', dark='dfa783', depth=2)
        part(c, box(x0, 106, x0 + 5, 111), 'ffffff', dark='d8d8e0', depth=2)
    part(c, rounded_box(25, 111, 34, 117, 2), '7a4a2a', dark='5a331b')
    part(c, rounded_box(38, 111, 47, 117, 2), '7a4a2a', dark='5a331b')
    # skirt
    part(c, polygon([(26, 64), (46, 64), (52, 95), (20, 95)]),
         '34406b', dark='242e52', light='4c5a8c')
    for x in (30, 36, 42):
        c.dot(line(x + 0.5, 70, x + 0.5 + (x - 36) * 0.35, 94, 0.4),
              rgb('242e52'))
    # neck, cardigan, collar
    part(c, box(32, 32, 40, 41), 'dfa783')
    body = polygon([(24, 41), (48, 41), (52, 47), (46, 68), (26, 68),
                    (20, 47)])
    part(c, body, 'e07a8e', dark='b85a70', light='f0a0b0')
    c.dot(box(35, 42, 37, 68), rgb('b85a70'))
    for y in (50, 56, 62):
        c.dot(box(35, y, 36, y + 1), rgb('fbe3a0'))
    part(c, polygon([(31, 40), (36, 45), (41, 40), (41, 43), (36, 48),
                     (31, 43)]), 'ffffff', dark='dcdce6', depth=1)
    # arms round the book
    for sx in (-1, 1):
        shoulder = 36 + sx * 13
        elbow = 36 + sx * 15.5
        part(c, line(shoulder, 46, elbow, 60, 4) |
             line(elbow, 60, 36 + sx * 9, 62, 3.5),
             'e07a8e', dark='b85a70', depth=2)
    # the ledger
    book = box(25, 47, 45, 70)
    part(c, book, '2f8a6c', dark='1d6550', light='5cb894', depth=2)
    c.dot(box(26, 48, 28, 69), rgb('1d6550'))
    c.dot({(29, y) for y in range(48, 70)}, FIG_INK)
    c.dot(box(26, 51, 28, 52), GOLD)
    c.dot(box(26, 65, 28, 66), GOLD)
    label = box(33, 51, 42, 57)
    c.dot(grow(label) - label, FIG_INK)
    c.dot(label, PAPER)
    c.dot({(x, 53) for x in range(34, 42)}, rgb('8fb3d9'))
    c.dot({(x, 55) for x in range(34, 42)}, rgb('8fb3d9'))
    c.dot(box(46, 49, 46, 70), PAPER)
    c.dot(grow(box(46, 49, 46, 70)) - box(45, 47, 46, 70), FIG_INK)
    # hands holding it at the sides
    part(c, ellipse(25.5, 62, 3, 3.5), **{'fill': 'f5cfae', 'dark': 'dfa783'},
         depth=1)
    part(c, ellipse(46.5, 62, 3, 3.5), **{'fill': 'f5cfae', 'dark': 'dfa783'},
         depth=1)
    # head, face and fringe
    part(c, ellipse(36, 22, 11, 12.5), 'f5cfae', dark='dfa783', depth=2)
    face(c, 36, 22, smile=True)
    fringe = polygon([(24, 24), (25, 12), (31, 7), (41, 7), (47, 12),
                      (48, 24), (45, 18), (42, 15), (38, 18), (35, 14),
                      (30, 18), (27, 17)])
    part(c, fringe, '4a3030', dark='35211f', light='6b4848', depth=2)
    c.dot(line(29, 10, 33, 9, 0.6), rgb('7a5656'))
    # a hair clip
    part(c, box(41, 10, 44, 12), 'f2c14e', dark='b97a12', depth=1)
    return c


def draw_about2():
    """A man back from the market: a coin held up, a shopping bag."""
    c = Canvas(72, 122)
    # trousers and trainers
    legs = polygon([(25, 68), (47, 68), (48, 112), (38, 112), (36, 80),
                    (34, 112), (24, 112)])
    part(c, legs, '3a4f7a', dark='283a5e', light='52689a')
    c.dot(line(36, 70, 36, 80, 0.5), rgb('283a5e'))
    part(c, rounded_box(21, 110, 34, 117, 3), 'f2f2f2', dark='c8c8d0', depth=2)
    part(c, rounded_box(38, 110, 51, 117, 3), 'f2f2f2', dark='c8c8d0', depth=2)
    c.dot(box(22, 115, 33, 116), rgb('9aa0aa'))
    c.dot(box(39, 115, 50, 116), rgb('9aa0aa'))
    # neck and shirt
    part(c, box(32, 32, 40, 41), 'dfa783')
    shirt = polygon([(23, 40), (49, 40), (50, 45), (48, 52), (48, 71),
                     (24, 71), (24, 52), (22, 45)])
    part(c, shirt, 'f08a3c', dark='c4662a', light='f8b070')
    part(c, box(24, 68, 48, 71), '6a4a30', dark='4d3320', depth=1)
    part(c, box(34, 68, 38, 71), 'f2c14e', dark='b97a12', depth=1)
    part(c, polygon([(31, 40), (36, 46), (41, 40)]), 'dfa783', depth=1)
    c.dot(line(36, 47, 36, 66, 0.4), rgb('c4662a'))
    for y in (51, 58):
        c.dot(box(37, y, 38, y + 1), rgb('fff2dd'))
    # right arm hanging down, holding the bag
    part(c, line(50, 48, 52, 62, 3.6) | line(52, 62, 53, 72, 3.2),
         'f5cfae', dark='dfa783', depth=2)
    part(c, line(48.5, 45, 51, 52, 4.6), 'f08a3c', dark='c4662a', depth=2)
    # the shopping bag with greens sticking out
    part(c, polygon([(56, 80), (59.5, 67), (62, 80)]), '6cc04a',
         dark='3f8f2c', depth=1)
    part(c, polygon([(60, 80), (67, 68), (65, 81)]), '6cc04a',
         dark='3f8f2c', depth=1)
    part(c, line(51, 81, 57, 71, 1.4), 'f7e3a0', dark='d8b860', depth=1)
    bag = polygon([(46, 79), (66, 79), (67, 102), (45, 102)])
    part(c, bag, 'd89a5c', dark='b07440', light='ecbb84')
    c.dot(box(46, 80, 66, 81), rgb('b07440'))
    c.dot(ellipse(56, 91, 3.5, 3.5), rgb('e85a4f'))
    c.dot({(55, 87), (56, 86)}, rgb('3f8f2c'))
    c.dot(line(50, 79, 53, 72, 0.6) | line(62, 79, 54, 72, 0.6), FIG_INK)
    part(c, ellipse(53.5, 74, 3.2, 3.4), 'f5cfae', dark='dfa783', depth=1)
    # left arm raised, a coin between the fingers
    part(c, line(22, 48, 13, 58, 3.6) | line(13, 58, 13, 42, 3.2),
         'f5cfae', dark='dfa783', depth=2)
    part(c, line(23.5, 45, 18, 52, 4.6), 'f08a3c', dark='c4662a', depth=2)
    coin = disc(13.5, 30.5, 7.5)
    c.dot(grow(coin) - coin, FIG_INK)
    shade_coin(c, 13.5, 30.5, 7.5, 1.6, inner_ring=False)
    c.dot({(10, 26), (16, 26), (11, 27), (15, 27), (12, 28), (14, 28)} |
          box(13, 29, 13, 35) | box(10, 30, 16, 30) | box(10, 32, 16, 32),
          COIN['mark'])
    # fingers in front of the coin
    part(c, rounded_box(10, 35, 16, 41, 2), 'f5cfae', dark='dfa783', depth=1)
    c.dot(box(10, 42, 13, 42), rgb('f5cfae'))
    c.dot(box(14, 42, 15, 42), rgb('dfa783'))
    c.dot({(12, 37), (14, 37), (12, 38), (14, 38)}, rgb('dfa783'))
    # sparkle by the coin
    for x, y in ((3, 22), (21, 18)):
        c.dot({(x, y - 2), (x, y - 1), (x, y + 1), (x, y + 2),
               (x - 2, y), (x - 1, y), (x + 1, y), (x + 2, y)},
              rgb('f2c14e'))
        c.set(x, y, WHITE)
    # head and short hair
    part(c, ellipse(25, 24, 2.5, 3.5), 'f5cfae', dark='dfa783', depth=1)
    part(c, ellipse(47, 24, 2.5, 3.5), 'f5cfae', dark='dfa783', depth=1)
    part(c, ellipse(36, 22, 11, 12.5), 'f5cfae', dark='dfa783', depth=2)
    face(c, 36, 22, smile=True)
    c.dot(box(29, 19, 32, 19) | box(40, 19, 43, 19), rgb('5a3a22'))
    hair = polygon([(24, 22), (24, 13), (27, 8), (30, 9), (32, 5), (36, 7),
                    (40, 4), (42, 8), (46, 8), (48, 13), (48, 22), (46, 16),
                    (40, 15), (34, 14), (28, 16), (26, 22)])
    part(c, hair, '7a4a26', dark='5a331b', light='a06a3a', depth=2)
    return c


# ---------------------------------------------------------------- scaling

def enlarge(canvas, factor):
    """Each pixel becomes a factor x factor block."""
    c = Canvas(canvas.w * factor, canvas.h * factor)
    for y in range(c.h):
        for x in range(c.w):
            c.px[y][x] = canvas.px[y // factor][x // factor]
    return c


def shrink(canvas, size):
    """Area-averaged down-scaling with premultiplied alpha, in whole numbers
    only, so that every run gives the same bytes."""
    c = Canvas(size, size)
    n = canvas.w  # source pixels per target pixel are n / size, in units of 1 / size
    for ty in range(size):
        for tx in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ty * n // size, ((ty + 1) * n + size - 1) // size):
                wy = min((sy + 1) * size, (ty + 1) * n) - max(sy * size, ty * n)
                for sx in range(tx * n // size, ((tx + 1) * n + size - 1) // size):
                    wx = min((sx + 1) * size, (tx + 1) * n) - max(sx * size, tx * n)
                    p = canvas.px[sy][sx] or (0, 0, 0, 0)
                    w = wx * wy
                    acc[0] += p[0] * p[3] * w
                    acc[1] += p[1] * p[3] * w
                    acc[2] += p[2] * p[3] * w
                    acc[3] += p[3] * w
            total = n * n  # the sum of all weights
            if acc[3] == 0:
                continue
            alpha = (acc[3] + total // 2) // total
            colour = tuple((v + acc[3] // 2) // acc[3] for v in acc[:3])
            c.px[ty][tx] = colour + (alpha,) if alpha else None
    return c


# ---------------------------------------------------------------- main

def main():
    for name, draw in (('income', draw_income), ('expense', draw_expense),
                       ('statistics', draw_statistics), ('charts', draw_charts),
                       ('tools', draw_tools),
                       ('cancel', draw_cancel)):
        picture = draw()
        write_png(picture, name + '.png')
        # Qt takes the @2x picture on screens scaled by 2 (and scales it
        # down for 1.5), so the pixel art stays sharp there.
        write_png(enlarge(picture, 2), name + '@2x.png')
    logo64, logo32 = draw_logo64(), draw_logo32()
    write_png(logo64, 'ledgora.png')
    write_png(logo32, 'ledgora-32.png')
    write_png(shrink(logo32, 24), 'ledgora-24.png')
    write_png(shrink(logo64, 48), 'ledgora-48.png')
    write_png(enlarge(logo64, 2), 'ledgora-128.png')
    write_png(enlarge(logo64, 4), 'ledgora-256.png')
    write_png(draw_logo16(), 'ledgora-16.png')
    write_gif(draw_about1(), 'about1.gif')
    write_gif(draw_about2(), 'about2.gif')


if __name__ == '__main__':
    main()
