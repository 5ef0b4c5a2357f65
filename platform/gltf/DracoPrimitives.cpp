// KHR_draco_mesh_compression: the registered decoder turns each compressed buffer view into
// a self-contained primitive whose buffers, views and accessors are appended to the asset;
// the document's attributes of the same names and its indices are pointed at them.
//
// A view is decoded once, however many primitives name it, and only for meshes that some
// node shows. Before the decoder sees a stream, the counts that the stream declares are read
// here and what decoding them would take is charged to the load's budget: a decoder sizes
// its tables from those counts before it reads a single face, so a stream of a few bytes
// that declares a billion faces would otherwise allocate gigabytes.

#include <algorithm>
#include <map>
#include <string>

#include "platform/gltf/AccessorReader.h"
#include "platform/gltf/DracoDecoderRegistry.h"
#include "platform/gltf/internal/LoaderSteps.h"

namespace orvalis::gltf::detail {
namespace {

// A decoder is outside code: its output is checked like a document before it is merged.
bool isConsistent(const DecodedPrimitive& d) {
    for (const BufferView& v : d.bufferViews)
        if (v.buffer >= d.buffers.size() || v.meshopt) return false;
    for (const Accessor& a : d.accessors)
        if ((a.bufferView && *a.bufferView >= d.bufferViews.size()) || a.sparse) return false;
    for (const Attribute& attribute : d.attributes)
        if (attribute.accessor >= d.accessors.size()) return false;
    if (d.indices && *d.indices >= d.accessors.size()) return false;
    return true;
}

// Where one view's decoded data went: the accessor of each Draco attribute id, the indices.
struct DecodedView {
    bool decoded = false;
    std::map<std::int64_t, std::size_t> accessorOfId;
    Ref indices;
};

// Appends the decoded primitive's buffers, views and accessors to the asset; `wanted` is
// what the decoder was asked for.
DecodedView merge(Asset& asset, DecodedPrimitive decoded, const DracoAttributeMap& wanted) {
    DecodedView out;
    out.decoded = true;
    const std::size_t bufferBase = asset.buffers.size();
    const std::size_t viewBase = asset.bufferViews.size();
    const std::size_t accessorBase = asset.accessors.size();
    for (Buffer& b : decoded.buffers) {
        if (b.data) b.byteLength = std::min(b.byteLength ? b.byteLength : b.data->size(), b.data->size());
        b.name.clear();
        asset.buffers.push_back(std::move(b));
    }
    for (BufferView& v : decoded.bufferViews) {
        v.buffer += bufferBase;
        v.name.clear();
        asset.bufferViews.push_back(std::move(v));
    }
    for (Accessor& a : decoded.accessors) {
        if (a.bufferView) *a.bufferView += viewBase;
        a.name.clear();
        asset.accessors.push_back(std::move(a));
    }
    for (const Attribute& attribute : decoded.attributes) {
        auto asked = std::find_if(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == attribute.name; });
        if (asked != wanted.end()) out.accessorOfId.emplace(asked->second, accessorBase + attribute.accessor);
    }
    if (decoded.indices) out.indices = accessorBase + *decoded.indices;
    return out;
}

// ---- the counts a Draco mesh stream declares --------------------------------------------

class StreamReader {
public:
    explicit StreamReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t remaining() const { return bytes_.size() - at_; }
    bool u8(std::uint32_t& out) {
        if (remaining() < 1) return false;
        out = bytes_[at_++];
        return true;
    }
    bool u16(std::uint32_t& out) {
        if (remaining() < 2) return false;
        out = bytes_[at_] | (std::uint32_t{bytes_[at_ + 1]} << 8);
        at_ += 2;
        return true;
    }
    bool u32(std::uint32_t& out) {
        if (remaining() < 4) return false;
        out = 0;
        for (int i = 3; i >= 0; --i) out = (out << 8) | bytes_[at_ + i];
        at_ += 4;
        return true;
    }
    // Little-endian base-128 of at most 5 bytes, cut to 32 bits as the decoder does.
    bool varint(std::uint32_t& out) {
        std::uint64_t value = 0;
        for (int i = 0; i < 5; ++i) {
            std::uint32_t byte = 0;
            if (!u8(byte)) return false;
            value |= std::uint64_t{byte & 0x7f} << (7 * i);
            if (!(byte & 0x80)) {
                out = static_cast<std::uint32_t>(value);
                return true;
            }
        }
        return false;
    }
    bool skip(std::size_t n) {
        if (remaining() < n) return false;
        at_ += n;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Steps over the stream's metadata (entries and nested metadata, without recursion).
bool skipMetadata(StreamReader& in) {
    auto skipName = [&] {
        std::uint32_t length = 0;
        return in.u8(length) && in.skip(length);
    };
    // One block: entries, then sub-blocks, each preceded by its name.
    std::uint64_t pendingBlocks = 0;
    auto block = [&]() -> bool {
        std::uint32_t entries = 0;
        if (!in.varint(entries)) return false;
        for (std::uint32_t i = 0; i < entries; ++i) {
            std::uint32_t size = 0;
            if (!skipName() || !in.varint(size) || size == 0 || !in.skip(size)) return false;
        }
        std::uint32_t subBlocks = 0;
        if (!in.varint(subBlocks) || subBlocks > in.remaining()) return false;
        pendingBlocks += subBlocks;
        return true;
    };
    auto blockTree = [&]() -> bool {
        if (!block()) return false;
        while (pendingBlocks > 0) {
            --pendingBlocks;
            if (!skipName() || !block()) return false;
        }
        return true;
    };
    std::uint32_t attributeBlocks = 0;
    if (!in.varint(attributeBlocks)) return false;
    for (std::uint32_t i = 0; i < attributeBlocks; ++i) {
        std::uint32_t uniqueId = 0;
        if (!in.varint(uniqueId) || !blockTree()) return false;
    }
    return blockTree();
}

struct DracoMeshCounts {
    bool edgebreaker = false;
    std::uint64_t faces = 0;
    std::uint64_t points = 0;         // sequential: points; edgebreaker: vertices and split vertices
    std::uint64_t attributeData = 0;  // edgebreaker: connectivity tables of attributes with seams
};

// Reads the header and the connectivity counts of a Draco mesh stream; none when the
// stream is not one that a Draco decoder would read that far.
std::optional<DracoMeshCounts> readDracoMeshCounts(std::span<const std::uint8_t> bytes) {
    StreamReader in(bytes);
    std::uint32_t major = 0, minor = 0, type = 0, method = 0, flags = 0;
    if (bytes.size() < 5 || !std::equal(bytes.begin(), bytes.begin() + 5, "DRACO")) return std::nullopt;
    in.skip(5);
    if (!in.u8(major) || !in.u8(minor) || !in.u8(type) || !in.u8(method) || !in.u16(flags)) return std::nullopt;
    if (type != 1 || major < 1 || major > 2) return std::nullopt;  // a triangular mesh, versions 1.x and 2.x
    const std::uint32_t version = major * 256 + minor;
    auto atLeast = [&](std::uint32_t ma, std::uint32_t mi) { return version >= ma * 256 + mi; };
    constexpr std::uint32_t kMetadataFlag = 0x8000;
    if (atLeast(1, 3) && (flags & kMetadataFlag) && !skipMetadata(in)) return std::nullopt;

    DracoMeshCounts counts;
    if (method == 0) {  // sequential
        std::uint32_t faces = 0, points = 0;
        const bool read = atLeast(2, 2) ? in.varint(faces) && in.varint(points) : in.u32(faces) && in.u32(points);
        if (!read) return std::nullopt;
        counts.faces = faces;
        counts.points = points;
        return counts;
    }
    if (method != 1) return std::nullopt;
    counts.edgebreaker = true;
    std::uint32_t traversal = 0;
    if (!in.u8(traversal) || traversal > 2) return std::nullopt;
    auto number = [&](std::uint32_t& out) { return atLeast(2, 0) ? in.varint(out) : in.u32(out); };
    std::uint32_t newVertices = 0, vertices = 0, faces = 0, attributeData = 0, symbols = 0, splitSymbols = 0;
    if (!atLeast(2, 2) && !number(newVertices)) return std::nullopt;
    if (!number(vertices) || !number(faces) || !in.u8(attributeData) || !number(symbols) || !number(splitSymbols))
        return std::nullopt;
    counts.faces = faces;
    counts.points = std::uint64_t{vertices} + splitSymbols + newVertices;
    counts.attributeData = attributeData;
    return counts;
}

// Bytes that decoding a stream with these counts takes, ours included: the decoder's corner
// tables and traversal state per face (and a table per attribute with seams), its faces,
// our index copy, and attribute values per point in the decoder and in our copy.
std::uint64_t dracoDecodeBytes(const DracoMeshCounts& c) {
    const std::uint64_t perFace = c.edgebreaker ? 64 + 24 * c.attributeData : 36;
    return saturatedProduct(c.faces, perFace) + saturatedProduct(c.points, 64);
}

// No encoder makes this many faces from one byte; a stream that declares more is not one.
constexpr std::uint64_t kMaxFacesPerStreamByte = 1024;

// True: decode. False: the stream is refused as undecodable. An error: over the budget.
Result<bool> checkDracoStream(const Asset& asset, std::span<const std::uint8_t> bytes, const std::string& where) {
    if (bytes.size() < 5 || !std::equal(bytes.begin(), bytes.begin() + 5, "DRACO")) return true;  // not Draco: the decoder refuses it
    const auto counts = readDracoMeshCounts(bytes);
    if (!counts) return false;
    if (counts->faces > saturatedProduct(bytes.size(), kMaxFacesPerStreamByte)) return false;
    if (auto charged = charge(asset.limits, dracoDecodeBytes(*counts),
                              where + ": Draco stream of " + std::to_string(counts->faces) + " faces");
        !charged)
        return fail(charged.error());
    return true;
}

}  // namespace

Status decodeDracoPrimitives(Asset& asset) {
    const bool required = std::find(asset.extensionsRequired.begin(), asset.extensionsRequired.end(),
                                    "KHR_draco_mesh_compression") != asset.extensionsRequired.end();
    // Meshes that no node shows are never converted: their streams stay compressed.
    std::vector<bool> shown(asset.meshes.size(), false);
    for (const Node& node : asset.nodes)
        if (node.mesh && *node.mesh < shown.size()) shown[*node.mesh] = true;
    // Every attribute id that some primitive asks of each view, under the first name that
    // asks for it, in the documents's order: one decoding serves all those primitives.
    std::map<std::size_t, DracoAttributeMap> wantedOfView;
    for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
        if (!shown[m]) continue;
        for (const Primitive& primitive : asset.meshes[m].primitives) {
            if (!primitive.draco) continue;
            DracoAttributeMap& wanted = wantedOfView[primitive.draco->bufferView];
            for (const auto& entry : primitive.draco->attributes) {
                const bool known = std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) {
                    return w.first == entry.first || w.second == entry.second;
                });
                if (!known) wanted.push_back(entry);
            }
        }
    }

    DracoDecodeFunction decode = nullptr;
    bool looked = false;
    std::map<std::size_t, DecodedView> decodedViews;
    for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
        if (!shown[m]) continue;
        for (std::size_t p = 0; p < asset.meshes[m].primitives.size(); ++p) {
            if (!asset.meshes[m].primitives[p].draco) continue;
            const std::string where = "mesh " + std::to_string(m) + " primitive " + std::to_string(p);
            if (!looked) {
                decode = DracoDecoderRegistry::decoderClass(DracoDecoderRegistry::decoderClassName());
                looked = true;
            }
            if (!decode) {
                if (!required) continue;  // the document's own accessors hold the data
                return fail(loaderError(kDecodeFailed, where + " is Draco-compressed, but no Draco decoder is registered"));
            }
            const std::size_t viewIndex = asset.meshes[m].primitives[p].draco->bufferView;
            auto found = decodedViews.find(viewIndex);
            if (found == decodedViews.end()) {
                DecodedView result;
                auto bytes = bufferViewBytes(asset, viewIndex);
                auto go = bytes ? checkDracoStream(asset, *bytes, where) : Result<bool>(false);
                if (!go) return fail(go.error());
                if (*go) {
                    const DracoAttributeMap& wanted = wantedOfView[viewIndex];
                    const BufferView view = asset.bufferViews[viewIndex];
                    const Buffer& buffer = asset.buffers[view.buffer];
                    std::unique_ptr<DecodedPrimitive> decoded = decode(&view, &buffer, wanted);
                    if (decoded && isConsistent(*decoded)) result = merge(asset, std::move(*decoded), wanted);
                }
                found = decodedViews.emplace(viewIndex, std::move(result)).first;
            }
            const DecodedView& decoded = found->second;
            if (!decoded.decoded) {
                if (!required) continue;
                return fail(loaderError(kDecodeFailed, where + ": the Draco-compressed data could not be decoded"));
            }
            Primitive& primitive = asset.meshes[m].primitives[p];
            for (Attribute& attribute : primitive.attributes) {
                const auto& ids = primitive.draco->attributes;
                auto named = std::find_if(ids.begin(), ids.end(), [&](const auto& e) { return e.first == attribute.name; });
                if (named == ids.end()) continue;
                if (auto accessor = decoded.accessorOfId.find(named->second); accessor != decoded.accessorOfId.end())
                    attribute.accessor = accessor->second;
            }
            if (decoded.indices) primitive.indices = decoded.indices;
        }
    }
    return {};
}

}  // namespace orvalis::gltf::detail
