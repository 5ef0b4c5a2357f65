#pragma once
// How many samples per pixel a drawing takes. Plain value; thread-safe.

namespace orvalis::render {

enum class AntialiasingMode { None, Multisampling2X, Multisampling4X, Multisampling8X, Multisampling16X };

// Samples per pixel for `mode` (1 for None); the renderer lowers it to what the GPU offers.
constexpr int sampleCount(AntialiasingMode mode) {
    switch (mode) {
        case AntialiasingMode::None: return 1;
        case AntialiasingMode::Multisampling2X: return 2;
        case AntialiasingMode::Multisampling4X: return 4;
        case AntialiasingMode::Multisampling8X: return 8;
        case AntialiasingMode::Multisampling16X: return 16;
    }
    return 1;
}

}  // namespace orvalis::render
