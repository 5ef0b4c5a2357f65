/*
 * Writes a rendered test picture as a PNG file into the folder named by
 * ORVALIS_RENDER_TEST_OUTPUT. It does nothing when the variable is unset or empty, and it ignores
 * the write result, so a failed dump never fails a test.
 */
#include "RenderTestScenes.h"

#include <cstdlib>

#include "platform/foundation/PngCodec.h"

namespace orvalis::render::test {

void dumpImage(const RasterImage& image, const std::string& name) {
    const char* folder = std::getenv("ORVALIS_RENDER_TEST_OUTPUT");
    if (!folder || !*folder) return;
    (void)writePngFile(std::string(folder) + "/" + name + ".png", image);
}

}  // namespace orvalis::render::test
