#!/usr/bin/env python3
"""Draws the thumbnailer's fallback icon: a document sheet with a shaded cube and a
folded corner, 256 x 256 RGBA with 4x4 supersampling. Standard library only.

Writes thumbnail-extension/Resources/fgltficon.png.
"""
import os
import struct
import zlib

SIZE = 256
SS = 4
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "thumbnail-extension", "Resources", "fgltficon.png")


def inside_polygon(x, y, poly):
    inside = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def inside_rounded(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


SHEET = (40, 16, 216, 240)
FOLD = 44
CX, CY, S = 128, 138, 62
top = [(CX, CY - S), (CX + S * 0.87, CY - S / 2), (CX, CY), (CX - S * 0.87, CY - S / 2)]
left = [(CX - S * 0.87, CY - S / 2), (CX, CY), (CX, CY + S), (CX - S * 0.87, CY + S / 2)]
right = [(CX, CY), (CX + S * 0.87, CY - S / 2), (CX + S * 0.87, CY + S / 2), (CX, CY + S)]
fold = [(SHEET[2] - FOLD, SHEET[1]), (SHEET[2], SHEET[1] + FOLD), (SHEET[2] - FOLD, SHEET[1] + FOLD)]
cut = [(SHEET[2] - FOLD, SHEET[1] - 1), (SHEET[2] + 1, SHEET[1] - 1), (SHEET[2] + 1, SHEET[1] + FOLD)]


def colour(x, y):
    if inside_polygon(x, y, cut):
        return None
    if not inside_rounded(x, y, *SHEET, 14):
        return None
    if inside_polygon(x, y, fold):
        return (196, 204, 216, 255)
    if inside_polygon(x, y, top):
        return (126, 196, 255, 255)
    if inside_polygon(x, y, left):
        return (44, 118, 214, 255)
    if inside_polygon(x, y, right):
        return (26, 78, 160, 255)
    shade = 250 - int(12 * y / SIZE)
    return (shade, shade, min(255, shade + 3), 255)


def main():
    rows = bytearray()
    for py in range(SIZE):
        rows.append(0)
        for px in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    c = colour(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if c:
                        a = c[3] / 255
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                rows.extend(bytes(int(round(acc[i] / acc[3])) for i in range(3)))
            else:
                rows.extend(b"\0\0\0")
            rows.append(int(round(alpha * 255)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
