#pragma once
// Small hand-made documents that try to make a previewer crash, hang or grow without end,
// each built here in code (the large ones are a few bytes of data that declare a great
// deal), with what the thumbnailer must make of it. Shared by the tests and by the
// benchmark that runs the thumbnailer on each as a whole program.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvalis::hostile {

enum class Outcome {
    Picture,  // a rendered picture with something visible in it
    Icon,     // the fallback icon
};

// The files of one document: "model.gltf" and whatever it names beside it.
using Files = std::map<std::string, std::vector<std::uint8_t>>;

struct Document {
    std::string name;
    Outcome outcome;
    // A part of the error that the load (asset loader and scene converter, with the
    // extensions' budget) ends with; empty when the load succeeds.
    std::string loadError;
    std::function<Files()> build;
};

// The decoded bytes that the tests give a load (GltfSceneLoader::setDecodeBudgetForTesting):
// enough for every picture here, and small enough that the documents that amplify show it
// with a few megabytes.
inline constexpr std::uint64_t kTestDecodeBudget = std::uint64_t{64} << 20;

// Every kind of hostile document, sized to pass kTestDecodeBudget; `large` gives the sizes
// that the extensions' own budget of 512 MiB needs (and that the benchmark runs): a
// 200 MB document instead of 8 MB, 8192-pixel images instead of 4096, 64 MiB meshopt
// views instead of 4 MiB.
std::vector<Document> hostileDocuments(bool large = false);

}  // namespace orvalis::hostile
