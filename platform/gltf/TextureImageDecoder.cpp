#include "platform/gltf/internal/TextureImageDecoder.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>
#include <thread>

#include "platform/foundation/Logger.h"
#include "platform/foundation/Text.h"
#include "platform/gltf/AccessorReader.h"
#include "platform/gltf/ImageDecoder.h"

namespace orvalis::gltf {
namespace {

const Logger& sceneLoadingLogger() {
    // Never destroyed: decoding runs on background threads, which may outlive static destruction.
    static const Logger* logger = new Logger("com.velmorrow.Orvalis", "SceneLoading");
    return *logger;
}

// The image's name, with its file name when it comes from a file (a data: URI is no name).
std::string describeImage(const Image& image) {
    std::string text = image.name;
    if (image.uri && !hasPrefixIgnoringAsciiCase(*image.uri, "data:"))
        text += " (" + *image.uri + ")";
    return text;
}

}  // namespace

TextureImageDecoder::TextureImageDecoder(const Asset& asset, std::uint64_t pixelBudget)
    : asset_(asset), pixelBudget_(pixelBudget), images_(asset.images.size()), textures_(asset.textures.size()) {}

std::vector<std::size_t> TextureImageDecoder::candidates(std::size_t texture) const {
    std::vector<std::size_t> out;
    const Texture& t = asset_.textures[texture];
    for (const Ref& ref : {t.basisuSource, t.webpSource, t.source}) {
        if (ref && *ref < asset_.images.size() && std::find(out.begin(), out.end(), *ref) == out.end())
            out.push_back(*ref);
    }
    return out;
}

void TextureImageDecoder::decode(const std::set<std::size_t>& textures) {
    // Rounds: first every texture's preferred image, then the next choice of those whose
    // image failed, until each texture has a picture or has run out of images.
    std::set<std::size_t> pending;
    for (std::size_t t : textures)
        if (t < asset_.textures.size()) pending.insert(t);
    while (!pending.empty()) {
        std::vector<std::size_t> toDecode;
        std::set<std::size_t> next;
        for (std::size_t t : pending) {
            for (std::size_t image : candidates(t)) {
                if (!images_[image]) {
                    if (std::find(toDecode.begin(), toDecode.end(), image) == toDecode.end()) toDecode.push_back(image);
                    next.insert(t);
                    break;
                }
                if (*images_[image]) {
                    textures_[t] = *images_[image];
                    break;
                }
            }
        }
        if (toDecode.empty()) break;
        decodeImages(toDecode);
        pending = std::move(next);
    }
}

void TextureImageDecoder::decodeImages(const std::vector<std::size_t>& images) {
    std::vector<std::shared_ptr<const RasterImage>> results(images.size());
    std::atomic<std::size_t> nextIndex{0};
    std::atomic<std::uint64_t> pixelsUsed{pixelsUsed_};
    // Reserves the pixels the header announces; false when they would exceed the budget.
    auto reserve = [&](std::span<const std::uint8_t> bytes, const std::string& mimeType) {
        const auto size = imageDimensions(bytes, mimeType);
        if (!size) return true;  // the decoder will say what is wrong
        std::uint64_t pixels = std::uint64_t{size->width} * size->height;
        // A picture limited in size comes out with sides below twice the limit.
        if (const std::uint64_t side = asset_.limits.maximumImageSide; side > 0) pixels = std::min(pixels, 4 * side * side);
        if (pixelsUsed.fetch_add(pixels) + pixels <= pixelBudget_) return true;
        pixelsUsed.fetch_sub(pixels);
        return false;
    };
    auto work = [&] {
        for (std::size_t i = nextIndex++; i < images.size(); i = nextIndex++) {
            // Nobody waits for the scene any more: the images left are not decoded.
            if (asset_.limits.cancellation.isCancelled()) break;
            const std::size_t index = images[i];
            const Image& image = asset_.images[index];
            auto bytes = imageBytes(asset_, index);
            Result<RasterImage> decoded = fail(Error{kImageErrorDomain, kImageTooLarge,
                                                     "The model's images together hold more than " +
                                                         std::to_string(pixelBudget_) + " pixels."});
            if (!bytes) decoded = fail(bytes.error());
            else if (reserve(*bytes, image.mimeType)) decoded = decodeImage(*bytes, image.mimeType, asset_.limits);
            if (decoded) {
                results[i] = std::make_shared<const RasterImage>(std::move(*decoded));
            } else {
                sceneLoadingLogger().error("GLTF image could not be decoded: %{public}s: %{public}s",
                                           {describeImage(image), decoded.error().message});
            }
        }
    };
    // Decoding dominates the conversion of textured models; the caller works too.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min(images.size(), cores) - 1;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: those that started and the caller finish the work.
    }
    work();
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < images.size(); ++i) images_[images[i]] = std::move(results[i]);
    pixelsUsed_ = pixelsUsed.load();
}

std::shared_ptr<const RasterImage> TextureImageDecoder::image(std::size_t texture) const {
    return texture < textures_.size() ? textures_[texture] : nullptr;
}

}  // namespace orvalis::gltf
