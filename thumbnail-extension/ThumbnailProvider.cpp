#include "thumbnail-extension/ThumbnailProvider.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PngCodec.h"
#include "platform/render/Device.h"
#include "platform/render/Renderer.h"
#include "scene-core/PreviewSceneCameraFactory.h"
#include "scene-loading/GltfSceneLoader.h"

namespace orvalis {
namespace {

// The least coverage a person can make out: a pixel below 8/255 (about 3 %) opacity shifts
// the background it is laid over by less than 8 of 255 levels, under the difference the eye
// tells apart, whatever the colours. A picture of such pixels only looks blank.
constexpr std::uint8_t kVisibleAlpha = 8;

bool hasVisiblePixels(const RasterImage& image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] >= kVisibleAlpha) return true;
    return false;
}

void replyWith(const quicklook::FileThumbnailRequest& request, const quicklook::ThumbnailHandler& handler,
               std::optional<RasterImage> image) {
    if (!image) {
        Logger("com.velmorrow.Orvalis", "Thumbnail")
            .error("GLTF thumbnail fell back to the model icon: %{public}s", {request.fileURL.path()});
        image = ThumbnailProvider::loadFallbackIcon();
    }
    if (!image) {
        handler(nullptr, Error{kThumbnailExtensionErrorDomain, kThumbnailExtensionNoThumbnail,
                               "Unable to render a GLTF thumbnail."});
        return;
    }
    auto picture = std::make_shared<const RasterImage>(std::move(*image));
    handler(quicklook::ThumbnailReply::replyWithContextSize(
                request.maximumSize,
                [request, picture](quicklook::DrawingContext& context) {
                    return ThumbnailProvider::drawAspectFit(context, request, *picture);
                }),
            std::nullopt);
}

// A rendered frame and the renderer that drew it, whose context and GPU objects are still
// held: letting go of them takes the driver a few milliseconds that the reply need not wait.
struct RenderedFrame {
    std::optional<RasterImage> image;
    std::unique_ptr<render::Renderer> renderer;
};

// The picture's side in pixels for a side of `length` (positive) pixels.
std::uint32_t pixelsFor(double length) { return static_cast<std::uint32_t>(std::max(1.0, std::round(length))); }

// With `prepared`, a renderer whose snapshot at this size was prepared ahead (it is in the
// frame returned, to be let go of, whatever happens).
RenderedFrame renderFrame(const std::shared_ptr<scenegraph::Scene>& scene, double width, double height,
                          std::unique_ptr<render::Renderer> prepared = nullptr) {
    RenderedFrame frame;
    frame.renderer = std::move(prepared);
    const auto& root = scene->rootNode();
    bool hasGeometry = false;
    std::as_const(*root).walk([&](const scenegraph::Node& node) { hasGeometry = hasGeometry || node.geometry(); });
    if (!hasGeometry || !(width > 0) || !(height > 0)) return frame;
    auto device = render::Device::systemDefault();
    if (!device) return frame;

    // Lights that came from the file are not used: the thumbnail is lit by the default light.
    root->walk([](scenegraph::Node& node) { node.setLight(nullptr); });

    const auto bounds = PreviewSceneCameraFactory::worldGeometryThumbnailBounds(*root, *root);
    auto camera = PreviewSceneCameraFactory::makeThumbnailCameraNode(bounds.center, bounds.radius, {width, height});
    (void)root->addChild(camera);

    if (!frame.renderer) frame.renderer = std::make_unique<render::Renderer>(device);
    render::Renderer& renderer = *frame.renderer;
    renderer.setScene(scene);
    renderer.setPointOfView(camera);
    renderer.setAutoenablesDefaultLighting(true);
    auto snapshot = renderer.snapshot(0, pixelsFor(width), pixelsFor(height), render::AntialiasingMode::None);
    // A picture in which nothing visible was drawn (geometry that is degenerate, not finite
    // or out of float range, or materials all but transparent) is no thumbnail: the caller
    // falls back to the icon.
    if (!snapshot) {
        Logger("com.velmorrow.Orvalis", "Thumbnail").error("GLTF thumbnail could not be rendered: %{public}s",
                                                          {snapshot.error().message});
        return frame;
    }
    if (hasVisiblePixels(*snapshot)) frame.image = std::move(*snapshot);
    return frame;
}

// Frees the renderer's GPU objects and context, then the renderer.
void letGo(std::unique_ptr<render::Renderer> renderer) {
    if (!renderer) return;
    renderer->setScene(nullptr);
    renderer->setPointOfView(nullptr);
    renderer.reset();
}

}  // namespace

ThumbnailProvider::ThumbnailProvider() : releasing_(std::make_shared<Releasing>()) {}

ThumbnailProvider::~ThumbnailProvider() {
    std::unique_lock lock(releasing_->mutex);
    releasing_->done.wait(lock, [&] { return releasing_->count == 0; });
}

void ThumbnailProvider::provideThumbnailForFileRequest(const quicklook::FileThumbnailRequest& request,
                                                       quicklook::ThumbnailHandler handler) {
    const double width = request.maximumSize.width * request.scale;
    const double height = request.maximumSize.height * request.scale;
    // Opening the GPU device (loading the driver) takes about as long as everything else
    // together: it runs beside the load instead of after it, on a thread of its own that
    // starts at once rather than after the background executor's threads are made. Then, on
    // that thread, a renderer makes what the picture needs whatever the file holds (its
    // context, target and read-back program, and with them the driver's shader compiler),
    // while the file may still be loading. The reply waits for that thread in every case (it
    // ends right after), and the provider's end for the renderer's release after the reply,
    // so that no thread is still inside the driver when a process that has let go of its
    // provider ends.
    auto opening = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = opening->get_future().share();
    // The renderer made ahead, handed over through `opened`; not made once the load has
    // failed (the icon need not wait for it).
    auto early = std::make_shared<std::unique_ptr<render::Renderer>>();
    auto loadFailed = std::make_shared<std::atomic<bool>>(false);
    auto open = [opening, early, loadFailed, width, height] {
        if (auto device = render::Device::systemDefault(); device && width > 0 && height > 0 && !*loadFailed) {
            *early = std::make_unique<render::Renderer>(device);
            // A failure here is met again, and reported, by the snapshot.
            (void)(*early)->prepareSnapshot(pixelsFor(width), pixelsFor(height), render::AntialiasingMode::None);
        }
        opening->set_value();
    };
    try {
        std::thread(open).detach();
    } catch (const std::system_error&) {
        dispatch::backgroundExecutor().async(open);  // no thread to spare: after the executor's start
    }
    dispatch::backgroundExecutor().async([request, handler = std::move(handler), opened, early, loadFailed, width,
                                          height, releasing = releasing_] {
        // Images no larger than the renderer would use for a picture of this size.
        GltfSceneLoader::LoadOptions options;
        options.maximumImageSide = render::Renderer::snapshotTextureSizeLimit(
            static_cast<std::uint32_t>(std::clamp(std::round(width), 1.0, 65536.0)),
            static_cast<std::uint32_t>(std::clamp(std::round(height), 1.0, 65536.0)));
        GltfSceneLoader::load(
            request.fileURL, dispatch::backgroundExecutor(), {},
            [request, handler, opened, early, loadFailed, width, height,
             releasing](Result<GltfSceneOutput> output) {
                if (!output) *loadFailed = true;
                opened.wait();
                RenderedFrame frame{std::nullopt, std::move(*early)};
                if (output) frame = renderFrame(output->scene, width, height, std::move(frame.renderer));
                // The reply goes first: the renderer lets go of the GPU while the picture is
                // being written (a thumbnailer's render process ends at once, without waiting).
                const Releasing::Hold hold(*releasing);
                // The load's own error is logged by the loader, not here.
                replyWith(request, handler, std::move(frame.image));
                letGo(std::move(frame.renderer));
            },
            options);
    });
}

std::optional<RasterImage> ThumbnailProvider::renderThumbnailImage(const std::shared_ptr<scenegraph::Scene>& scene,
                                                                   double width, double height) {
    RenderedFrame frame = renderFrame(scene, width, height);
    letGo(std::move(frame.renderer));
    return std::move(frame.image);
}

void ThumbnailProvider::replyWithFallbackIcon(const quicklook::FileThumbnailRequest& request,
                                              const quicklook::ThumbnailHandler& handler) {
    replyWith(request, handler, std::nullopt);
}

std::optional<RasterImage> ThumbnailProvider::loadFallbackIcon() {
    const auto url = Bundle::main().urlForResource("fgltficon", "png");
    if (!url) return std::nullopt;
    const auto bytes = readFile(url->path());
    if (!bytes) return std::nullopt;
    auto image = decodePng(*bytes);
    if (!image) return std::nullopt;
    return std::move(*image);
}

bool ThumbnailProvider::drawAspectFit(quicklook::DrawingContext& context, const quicklook::FileThumbnailRequest& request,
                                      const RasterImage& image) {
    const double W = request.maximumSize.width * request.scale;
    const double H = request.maximumSize.height * request.scale;
    const double w = image.width, h = image.height;
    const double s = std::min(W / w, H / h);
    context.drawImage(image, quicklook::Rect{(W - w * s) * 0.5, (H - h * s) * 0.5, w * s, h * s});
    return true;
}

}  // namespace orvalis
