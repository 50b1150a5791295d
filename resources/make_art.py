#!/usr/bin/env python3
"""Draws the Varnhold brand mark and writes resources/logo.png and resources/varnhold.ico.

Everything is drawn from vector shapes (signed distance fields with analytic
anti-aliasing) using only the Python standard library, so the output is
identical on every run:  python3 resources/make_art.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_SIZES = (16, 24, 32, 48, 64, 256)

# Palette (linear 0..1 floats, same values the UI theme uses).
BG = (0.035, 0.02, 0.06)                          # near-black violet
ACCENT = (0x94 / 255, 0x61 / 255, 0xFF / 255)     # accent violet
LIGHT = (0xC9 / 255, 0xB0 / 255, 0xFF / 255)      # accent halfway to white
LAVENDER = (0.9, 0.85, 1.0)                       # lavender tint
TILE_TOP = (0.16, 0.09, 0.27)                     # top of the tile gradient


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def cover(d):
    """Pixel coverage from a signed distance in pixels (negative = inside)."""
    return clamp01(0.5 - d)


# ---- signed distance functions (pixel units, centred coordinates) ----------

def sd_round_box(x, y, half, r):
    qx, qy = abs(x) - half + r, abs(y) - half + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def sd_diamond(x, y, half_diag):
    # A square rotated 45 degrees: exact distance along the edge normals.
    return (abs(x) + abs(y) - half_diag) / math.sqrt(2.0)


def rotate(x, y, deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return c * x + s * y, -s * x + c * y


# ---- the mark ---------------------------------------------------------------

def layout(n):
    """Shape sizes in pixels for an n x n image; strokes thicken at small sizes."""
    small = n <= 24
    return {
        "tile_half": n * (0.5 if small else 0.47),
        "tile_r": n * (0.20 if small else 0.22),
        "dia_half": n * (0.36 if small else 0.30),
        "dia_stroke": max(n * 0.038, 1.9 if n <= 16 else 2.2 if small else 0.0),
        "sq_half": n * (0.125 if small else 0.115),
        "sq_r": n * 0.012,
        "sq_angle": 25.0,
        "rim": max(n / 256.0, 0.75),      # thin highlight line around the tile
        "glow": n * 0.22,                 # radius of the central glow
        "halo": max(n * 0.035, 1.0),      # falloff of the neon halo around strokes
        "halo_a": 0.16 if small else 0.42,  # weaker halo keeps tiny icons crisp
    }


def over(dst, rgb, a):
    """Composite a straight-alpha colour over dst [r, g, b, a] (straight alpha)."""
    if a <= 0.0:
        return
    da = dst[3]
    oa = a + da * (1.0 - a)
    for i in range(3):
        dst[i] = (rgb[i] * a + dst[i] * da * (1.0 - a)) / oa
    dst[3] = oa


def shade(n, px, py, L):
    """Colour of one pixel (px, py are pixel centres relative to the image centre)."""
    out = [0.0, 0.0, 0.0, 0.0]
    d_tile = sd_round_box(px, py, L["tile_half"], L["tile_r"])
    tile_a = cover(d_tile)
    if tile_a <= 0.0:
        return out

    # Tile: vertical dark violet gradient, slightly lighter towards the top.
    t = clamp01(py / (2 * L["tile_half"]) + 0.5)
    over(out, mix(TILE_TOP, BG, t ** 0.8), tile_a)

    # Soft central glow behind the mark.
    r = math.hypot(px, py) / L["glow"]
    over(out, ACCENT, tile_a * L["halo_a"] * math.exp(-r * r))

    # Thin lavender rim on the tile edge, fading out towards the bottom.
    rim = cover(abs(d_tile + L["rim"] * 0.9) - L["rim"] * 0.5)
    over(out, LAVENDER, tile_a * rim * 0.22 * (1.0 - t) ** 1.5)

    # Diamond outline (sharp mitred corners) with a neon halo; the halo uses
    # the exact Euclidean distance so it stays round around the tips.
    d_dia = abs(sd_diamond(px, py, L["dia_half"])) - L["dia_stroke"] / 2
    rx, ry = rotate(px, py, 45.0)
    d_exact = abs(sd_round_box(rx, ry, L["dia_half"] / math.sqrt(2.0), 0.0))
    halo = math.exp(-max(d_exact - L["dia_stroke"] / 2, 0.0) / L["halo"])
    over(out, ACCENT, tile_a * L["halo_a"] * halo)
    over(out, LIGHT, tile_a * cover(d_dia))

    # Inner filled square, rotated, with a halo and a light-to-accent gradient.
    qx, qy = rotate(px, py, L["sq_angle"])
    d_sq = sd_round_box(qx, qy, L["sq_half"], L["sq_r"])
    halo = math.exp(-max(d_sq, 0.0) / L["halo"])
    over(out, ACCENT, tile_a * L["halo_a"] * 1.1 * halo)
    g = clamp01(0.5 + (qx + qy) / (4 * L["sq_half"]))
    over(out, mix(mix(ACCENT, LAVENDER, 0.35), ACCENT, g), tile_a * cover(d_sq))
    return out


def render(n):
    """Returns n rows of RGBA byte strings, top row first."""
    L = layout(n)
    rows = []
    for y in range(n):
        row = bytearray()
        for x in range(n):
            # 2x2 samples per pixel on top of the analytic edge coverage
            # keep the halos and gradients smooth at the smallest sizes.
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in (0.25, 0.75):
                for sx in (0.25, 0.75):
                    c = shade(n, x + sx - n / 2, y + sy - n / 2, L)
                    for i in range(3):
                        acc[i] += c[i] * c[3]   # premultiply for averaging
                    acc[3] += c[3]
            a = acc[3] / 4
            rgb = [acc[i] / acc[3] if acc[3] > 0 else 0.0 for i in range(3)]
            row += bytes(round(clamp01(v) * 255) for v in rgb)
            row.append(round(clamp01(a) * 255))
        rows.append(bytes(row))
    return rows


# ---- file writers -----------------------------------------------------------

def png_bytes(rows, n):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\x00" + r for r in rows)     # filter type 0 on every row
    ihdr = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib_bytes(rows, n):
    """32-bit BGRA DIB with AND mask, as stored inside an ICO entry."""
    xor = bytearray()
    mask = bytearray()
    stride = ((n + 31) // 32) * 4
    for r in reversed(rows):                      # DIBs are stored bottom-up
        for x in range(n):
            red, green, blue, alpha = r[4 * x:4 * x + 4]
            xor += bytes((blue, green, red, alpha))
        bits = bytearray(stride)
        for x in range(n):
            if r[4 * x + 3] == 0:                 # fully transparent -> mask bit set
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def ico_bytes(images):
    """images: list of (size, payload bytes)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in images:
        dim = 0 if n >= 256 else n
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    cache = {}
    for n in ICON_SIZES:
        cache[n] = render(n)
    logo = png_bytes(cache[256], 256)
    with open(os.path.join(HERE, "logo.png"), "wb") as f:
        f.write(logo)
    images = [(n, logo if n == 256 else dib_bytes(cache[n], n)) for n in ICON_SIZES]
    with open(os.path.join(HERE, "varnhold.ico"), "wb") as f:
        f.write(ico_bytes(images))
    print("wrote logo.png (%d bytes) and varnhold.ico (%d images)" % (len(logo), len(images)))


if __name__ == "__main__":
    main()
