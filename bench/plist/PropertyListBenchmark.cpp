// Reading speed of property lists as the programs meet them, beside libplist's parser on
// the same bytes (its tree only, freed at once). Inputs:
//   Settings          a viewer settings file (bplist00, as UserDefaults writes it)
//   FolderBookmarks   a folderBookmarks.plist of 500 folders (bplist00, bookmark data of real
//                     folders made in a temporary folder)
//   FolderBookmarksXml  the same list as XML (libplist's writer)
//   InfoPlist         the viewer bundle's Info.plist (XML)
// Ours/<input> is decodePropertyList; Libplist/<input> plist_from_bin or plist_from_xml.

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/foundation/Bookmark.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Url.h"

namespace {

using namespace orvalis;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Each of the 500 folders adds one entry keyed by its path, so this count sets the size of both
// bookmark inputs.
constexpr int kBookmarkCount = 500;

// Encodes as bplist00; on failure it prints and exits, so every input is complete before any
// benchmark is registered.
Bytes mustEncode(const PropertyList& value) {
    auto bytes = encodeBinaryPropertyList(value);
    if (!bytes) {
        std::fprintf(stderr, "cannot encode: %s\n", bytes.error().message.c_str());
        std::exit(1);
    }
    return std::move(*bytes);
}

// Eight keys mixing strings, booleans and integers, encoded as binary like the settings file the
// viewer writes.
Bytes settingsFile() {
    return mustEncode(PropertyList(PropertyList::Dictionary{
        {"cameraLabelStyle", PropertyList::fromString("xyz")},
        {"defaultProjection", PropertyList::fromString("perspective")},
        {"stepDefaultWireframeEnabled", PropertyList::fromBool(false)},
        {"ratingPromptVersion", PropertyList::fromString("1.4.2")},
        {"ratingPromptCount", PropertyList::fromInteger(17)},
        {"ratingPromptPending", PropertyList::fromBool(true)},
        {"lastWindowWidth", PropertyList::fromInteger(812)},
        {"lastWindowHeight", PropertyList::fromInteger(644)},
    }));
}

// The bookmarks of kBookmarkCount folders made (and removed again) under the temporary folder.
PropertyList folderBookmarks() {
    // The process id in the name keeps concurrent runs from sharing or removing each other's
    // folders.
    const fs::path root = fs::temp_directory_path() / ("orvalis-bench-plist-" + std::to_string(::getpid()));
    PropertyList::Dictionary bookmarks;
    for (int i = 0; i < kBookmarkCount; ++i) {
        // Each i gives a distinct path, so the dictionary keys are unique and emplace never drops
        // a bookmark.
        const fs::path folder = root / "Models" / ("Project " + std::to_string(i)) / "glTF";
        fs::create_directories(folder);
        // The folder must exist before it is bookmarked, which is why it is created on the line
        // above.
        auto data = Bookmark::create(Url::fileURL(folder.string(), true), BookmarkOptions::securityScopeReadOnly);
        if (!data) {
            std::fprintf(stderr, "cannot bookmark %s: %s\n", folder.c_str(), data.error().message.c_str());
            std::exit(1);
        }
        bookmarks.emplace(folder.string(), PropertyList::fromData(std::move(*data)));
    }
    // The folders go only after every bookmark is made; the bookmark bytes stay in the dictionary.
    fs::remove_all(root);
    return PropertyList(std::move(bookmarks));
}

// Converts through libplist's own reader and writer, so the XML input is exactly what libplist
// writes for the binary list.
Bytes asXml(const Bytes& binary) {
    plist_t tree = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(binary.data()), static_cast<std::uint32_t>(binary.size()), &tree);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(tree, &xml, &length);
    Bytes bytes(xml, xml + length);
    // The XML buffer is freed with free and the tree with plist_free before the copied bytes are
    // returned.
    std::free(xml);
    plist_free(tree);
    return bytes;
}

Bytes mustRead(const char* path) {
    auto bytes = readFile(path);
    if (!bytes) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, bytes.error().message.c_str());
        std::exit(1);
    }
    return std::move(*bytes);
}

// A failed decode marks the benchmark as skipped but the loop still runs out; bytes processed is
// iterations times input size, e.g. 1000 iterations of 40 000 bytes report 40 MB.
void ours(benchmark::State& state, const Bytes& bytes) {
    for (auto _ : state) {
        auto decoded = decodePropertyList(bytes);
        if (!decoded) state.SkipWithError(decoded.error().message.c_str());
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void libplist(benchmark::State& state, const Bytes& bytes) {
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    // The format is detected once, outside the timed loop, so each iteration times only parsing
    // and freeing.
    const bool binary = plist_is_binary(data, length) != 0;
    for (auto _ : state) {
        plist_t tree = nullptr;
        if (binary)
            plist_from_bin(data, length, &tree);
        else
            plist_from_xml(data, length, &tree);
        if (!tree) state.SkipWithError("libplist refused the input");
        // The tree is freed inside the loop, so libplist's time includes tearing down what it
        // built.
        plist_free(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    // Encoded once and used for both the binary input and its XML conversion, so both inputs
    // describe the same list.
    const Bytes bookmarks = mustEncode(folderBookmarks());
    const std::pair<const char*, Bytes> inputs[] = {
        {"Settings", settingsFile()},
        {"FolderBookmarks", bookmarks},
        {"FolderBookmarksXml", asXml(bookmarks)},
        {"InfoPlist", mustRead(ORVALIS_INFO_PLIST)},
    };
    for (const auto& [name, bytes] : inputs) {
        // Ours and Libplist are registered in pairs over the same input bytes, so their results
        // line up by input name.
        benchmark::RegisterBenchmark((std::string("Ours/") + name).c_str(), ours, bytes)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("Libplist/") + name).c_str(), libplist, bytes)
            ->Unit(benchmark::kMicrosecond);
    }
    // Initialize comes after registration so command-line filters see every registered name.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
