#!/usr/bin/env python3
"""Writes the project's own sample model: a textured crate that spins and bobs.

samples/SpinningCrate/SpinningCrate.gltf with SpinningCrate.bin (geometry and animation)
and CrateTexture.png (a procedural plank texture). Standard library only.
"""
import json
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "samples", "SpinningCrate")


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def crate_pixel(x, y, size=128):
    border = 12
    edge = x < border or y < border or x >= size - border or y >= size - border
    diagonal = abs(x - y) < 8 or abs(x - (size - 1 - y)) < 8
    plank = (y // 16) % 2
    grain = 0.85 + 0.15 * math.sin(x * 0.35 + (y // 16) * 1.7) * math.sin(y * 0.9)
    if edge or diagonal:
        base = (120, 78, 40)
    else:
        base = (196, 148, 86) if plank else (180, 132, 72)
    return bytes(max(0, min(255, int(c * grain))) for c in base) + b"\xff"


def cube():
    faces = [  # normal, u axis, v axis
        ((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
        ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
        ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0)),
    ]
    positions, normals, uvs, indices = [], [], [], []
    for n, u, v in faces:
        start = len(positions)
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            positions.append(tuple(0.5 * (n[i] + su * u[i] + sv * v[i]) for i in range(3)))
            normals.append(n)
            uvs.append(((su + 1) / 2, 1 - (sv + 1) / 2))
        indices += [start, start + 1, start + 2, start, start + 2, start + 3]
    return positions, normals, uvs, indices


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "CrateTexture.png"), 128, 128, crate_pixel)
    positions, normals, uvs, indices = cube()

    times = [i * 0.25 for i in range(17)]  # 4 seconds
    rotations = []
    for t in times:
        angle = t / 4.0 * 2 * math.pi
        rotations.append((0.0, math.sin(angle / 2), 0.0, math.cos(angle / 2)))
    heights = [(0.0, 0.15 * math.sin(t / 4.0 * 4 * math.pi), 0.0) for t in times]

    blob = bytearray()
    views, accessors = [], []

    def add(data, fmt, count, kind, component, target=None, minmax=False, values=None):
        while len(blob) % 4:
            blob.append(0)
        offset = len(blob)
        blob.extend(data)
        view = {"buffer": 0, "byteOffset": offset, "byteLength": len(data)}
        if target:
            view["target"] = target
        views.append(view)
        accessor = {"bufferView": len(views) - 1, "componentType": component, "count": count, "type": kind}
        if minmax:
            width = len(values[0])
            accessor["min"] = [min(v[i] for v in values) for i in range(width)]
            accessor["max"] = [max(v[i] for v in values) for i in range(width)]
        accessors.append(accessor)
        return len(accessors) - 1

    def floats(rows):
        return b"".join(struct.pack("<%df" % len(r), *r) for r in rows)

    pos = add(floats(positions), "f", len(positions), "VEC3", 5126, 34962, True, positions)
    nor = add(floats(normals), "f", len(normals), "VEC3", 5126, 34962)
    tex = add(floats(uvs), "f", len(uvs), "VEC2", 5126, 34962)
    idx = add(struct.pack("<%dH" % len(indices), *indices), "H", len(indices), "SCALAR", 5123, 34963)
    time_rows = [(t,) for t in times]
    tin = add(floats(time_rows), "f", len(times), "SCALAR", 5126, None, True, time_rows)
    rot = add(floats(rotations), "f", len(rotations), "VEC4", 5126)
    hop = add(floats(heights), "f", len(heights), "VEC3", 5126)

    with open(os.path.join(OUT, "SpinningCrate.bin"), "wb") as f:
        f.write(blob)

    document = {
        "asset": {"version": "2.0", "generator": "Orvalis sample generator"},
        "scene": 0,
        "scenes": [{"name": "Crate scene", "nodes": [0]}],
        "nodes": [{"name": "Crate", "mesh": 0}],
        "meshes": [{"name": "CrateMesh", "primitives": [{
            "attributes": {"POSITION": pos, "NORMAL": nor, "TEXCOORD_0": tex},
            "indices": idx, "material": 0}]}],
        "materials": [{"name": "Wood", "pbrMetallicRoughness": {
            "baseColorTexture": {"index": 0}, "metallicFactor": 0.0, "roughnessFactor": 0.8}}],
        "textures": [{"sampler": 0, "source": 0}],
        "samplers": [{"magFilter": 9729, "minFilter": 9987, "wrapS": 10497, "wrapT": 10497}],
        "images": [{"uri": "CrateTexture.png"}],
        "buffers": [{"uri": "SpinningCrate.bin", "byteLength": len(blob)}],
        "bufferViews": views,
        "accessors": accessors,
        "animations": [{"name": "Spin", "channels": [
            {"sampler": 0, "target": {"node": 0, "path": "rotation"}},
            {"sampler": 1, "target": {"node": 0, "path": "translation"}}],
            "samplers": [{"input": tin, "output": rot, "interpolation": "LINEAR"},
                         {"input": tin, "output": hop, "interpolation": "LINEAR"}]}],
    }
    with open(os.path.join(OUT, "SpinningCrate.gltf"), "w") as f:
        json.dump(document, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
