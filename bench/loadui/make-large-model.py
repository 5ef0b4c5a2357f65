#!/usr/bin/env python3
"""Makes the large test model of the load benchmarks: the folder of one model of
tests/data/models copied N times (six by default) into one folder, with one .gltf whose
single scene shows every copy side by side. Nothing of it is committed.

    python3 bench/loadui/make-large-model.py [OUT_FOLDER] [COPIES] [MODEL_FOLDER]

Defaults: /tmp/orvalis-large-model, 6, tests/data/models/SpecGlossVsMetalRough.
Prints the path of the .gltf it wrote."""
import json
import os
import shutil
import sys

here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/orvalis-large-model"
copies = int(sys.argv[2]) if len(sys.argv) > 2 else 6
source = sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, "..", "..", "tests", "data", "models",
                                                             "SpecGlossVsMetalRough")
gltf_name = next(f for f in sorted(os.listdir(source)) if f.endswith(".gltf"))
with open(os.path.join(source, gltf_name)) as f:
    original = json.load(f)

shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
lists = ["accessors", "bufferViews", "buffers", "images", "materials", "meshes", "nodes", "samplers", "textures"]
merged = {"asset": original["asset"], "scene": 0, "scenes": [{"nodes": []}]}
for key in ("extensionsUsed", "extensionsRequired"):
    if key in original:
        merged[key] = original[key]
for key in lists:
    merged[key] = []

spacing = 0.25
for copy in range(copies):
    folder = "copy%d" % (copy + 1)
    shutil.copytree(source, os.path.join(out, folder), ignore=shutil.ignore_patterns("*.gltf"))
    offsets = {key: len(merged[key]) for key in lists}
    doc = json.loads(json.dumps(original))

    def shift(obj, key, list_name):
        if key in obj:
            obj[key] += offsets[list_name]

    for buffer in doc.get("buffers", []):
        if "uri" in buffer and not buffer["uri"].startswith("data:"):
            buffer["uri"] = folder + "/" + buffer["uri"]
    for image in doc.get("images", []):
        if "uri" in image and not image["uri"].startswith("data:"):
            image["uri"] = folder + "/" + image["uri"]
        shift(image, "bufferView", "bufferViews")
    for view in doc.get("bufferViews", []):
        shift(view, "buffer", "buffers")
    for accessor in doc.get("accessors", []):
        shift(accessor, "bufferView", "bufferViews")
    for texture in doc.get("textures", []):
        shift(texture, "source", "images")
        shift(texture, "sampler", "samplers")

    def shift_textures(value):
        if isinstance(value, dict):
            for k, v in value.items():
                # Inside a material, every integer "index" names a texture (textureInfo).
                if k == "index" and isinstance(v, int):
                    value[k] = v + offsets["textures"]
                else:
                    shift_textures(v)
        elif isinstance(value, list):
            for v in value:
                shift_textures(v)

    for material in doc.get("materials", []):
        shift_textures(material)
    for mesh in doc.get("meshes", []):
        for primitive in mesh["primitives"]:
            primitive["attributes"] = {k: v + offsets["accessors"] for k, v in primitive["attributes"].items()}
            shift(primitive, "indices", "accessors")
            shift(primitive, "material", "materials")
    for node in doc.get("nodes", []):
        shift(node, "mesh", "meshes")
        if "children" in node:
            node["children"] = [c + offsets["nodes"] for c in node["children"]]
    # One parent node per copy, placed beside the previous one.
    parent = {"name": "copy%d" % (copy + 1), "translation": [copy * spacing, 0, 0],
              "children": [n + offsets["nodes"] for n in doc["scenes"][doc.get("scene", 0)]["nodes"]]}
    for key in lists:
        merged[key].extend(doc.get(key, []))
    merged["nodes"].append(parent)
    merged["scenes"][0]["nodes"].append(len(merged["nodes"]) - 1)

for key in lists:
    if not merged[key]:
        del merged[key]
path = os.path.join(out, "Large.gltf")
with open(path, "w") as f:
    json.dump(merged, f)
print(path)
