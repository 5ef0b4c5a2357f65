#pragma once
// The steps of a load, in the order AssetLoader runs them. Internal to the loader.

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Url.h"
#include "platform/gltf/Asset.h"
#include "platform/gltf/AssetLoader.h"

namespace orvalis::gltf::detail {

// An error of the loader's domain (kGltfErrorDomain).
Error loaderError(LoaderErrorCode code, std::string message);
// The loader's error for text that simdjson could not parse.
Error invalidJsonError(simdjson::error_code error);

// JSON text to object model: every field typed, every index checked against its list.
// `padded` says that SIMDJSON_PADDING readable bytes follow the text (no copy needed).
// The asset keeps `limits`; the parser's scratch and the object model are charged to them.
[[nodiscard]] Result<Asset> parseDocument(const std::uint8_t* text, std::size_t length, bool padded,
                                          const DecodeLimits& limits = {});
// The object model of a document already parsed (the rest of parseDocument).
[[nodiscard]] Result<Asset> buildAsset(const simdjson::dom::element& root, const DecodeLimits& limits = {});

// Reads the bytes of buffers from files beside the document and "data:" URIs, and checks
// each against its declared length: a file is read up to that length, never further.
// Without a base folder, a relative uri fails; files are read only inside `scope`.
[[nodiscard]] Status loadBuffers(Asset& asset, const std::optional<Url>& baseFolder, const ReadScope& scope = {});
// Reads uri images the same way and gives every image its MIME type (buffer-view images
// are typed from their bytes when the document names no type). Runs after the views are
// valid and decoded.
[[nodiscard]] Status loadImages(Asset& asset, const std::optional<Url>& baseFolder, const ReadScope& scope = {});

// Checks every buffer view against its buffer (meshopt views against their source).
[[nodiscard]] Status validateBufferViews(const Asset& asset);
// Decodes EXT_meshopt_compression views into buffers of their own.
[[nodiscard]] Status decodeMeshoptViews(Asset& asset);
// Accessors, then everything that reads through them: primitives (indices in range),
// skins, animations, instancing; the node graph must be a forest.
[[nodiscard]] Status validateAsset(const Asset& asset, std::size_t documentBytes);
// Asks the registered Draco decoder for each KHR_draco_mesh_compression primitive.
[[nodiscard]] Status decodeDracoPrimitives(Asset& asset);
// Gives every unnamed object the name "<kind>_<index>" ("node_3").
void nameUnnamedObjects(Asset& asset);

// Guesses an image's MIME type from its first bytes; empty when unknown.
std::string sniffImageType(const std::uint8_t* bytes, std::size_t size);

}  // namespace orvalis::gltf::detail
