/*
 * Decodes ETC1S images stored with BasisLZ supercompression into RGBA8 pixels. create() checks the
 * global data's size against its header, reads one descriptor per image, then reads the endpoint
 * codebook, the selector codebook and the slice Huffman tables. The extended section is counted in
 * the size check but never read. Each endpoint is expanded at load into four ready RGBA colours,
 * so painting a pixel is a table lookup. decodeImage() then finds an image's colour slice, and its
 * alpha slice when asked, inside the level bytes, and decodeSlice() walks its 4x4 blocks,
 * predicting each endpoint from its neighbours and choosing each selector directly, from a history
 * or from a run. After create() the decoding methods only read members.
 */
#include "platform/gltf/ktx2/internal/BasisLzDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/gltf/ktx2/internal/BitReader.h"
#include "platform/gltf/ktx2/Ktx2Error.h"

namespace orvalis::ktx2detail {

namespace {

// Two 16-bit codebook counts followed by four 32-bit section lengths, laid out as create() reads
// them.
constexpr std::size_t kGlobalHeaderSize = 20;
// Five 32-bit words per image: flags, colour slice offset and length, alpha slice offset and
// length.
constexpr std::size_t kImageDescSize = 20;
constexpr std::uint32_t kPFrameFlag = 0x02;

// ETC1 intensity modifier tables, in selector order (-b, -a, +a, +b).
constexpr std::array<std::array<int, 4>, 8> kModifiers = {{{-8, -2, 2, 8},
                                                           {-17, -5, 5, 17},
                                                           {-29, -9, 9, 29},
                                                           {-42, -13, 13, 42},
                                                           {-60, -18, 18, 60},
                                                           {-80, -24, 24, 80},
                                                           {-106, -33, 33, 106},
                                                           {-183, -47, 47, 183}}};

// Endpoint prediction: 4 blocks x 2 bits per symbol, plus one symbol for "repeat the last".
constexpr std::uint32_t kEndpointPredSymbols = 4 * 4 * 4 * 4 + 1;
// Symbols 0..255 are four 2-bit block predictions packed together; symbol 256 repeats the last
// real symbol.
constexpr std::uint32_t kEndpointPredRepeatSymbol = kEndpointPredSymbols - 1;
// A repeat covers at least this many 2x2 groups; decodeSlice adds it to the VLC that follows the
// repeat symbol.
constexpr std::uint32_t kEndpointPredMinRepeat = 3;
// A selector run symbol r stands for r + 3 blocks; the last run symbol (63) is followed by a VLC
// instead.
constexpr std::uint32_t kSelectorRleThreshold = 3;
constexpr std::uint32_t kSelectorRleCountTotal = 64;
// Upper bound on the history size that readTables accepts from the stream.
constexpr std::uint32_t kMaxSelectorHistorySize = 64;

// Little-endian; the caller guarantees four readable bytes.
std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

Error corrupt(std::string message) { return ktx2Error(Ktx2ErrorCode::corruptBasisData, std::move(message)); }

std::uint8_t clamp255(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// Variable-length count: chunks of `chunkBits` with the top bit saying "more follows".
std::uint32_t readVlc(BitReader& reader, unsigned chunkBits) {
    // Each chunk gives chunkBits - 1 data bits, lowest first. Example with chunkBits 5: chunks
    // 10011 and 00010 give 3 | (2 << 4) = 35, stopping at the second chunk because its top bit is
    // clear.
    const unsigned dataBits = chunkBits - 1;
    std::uint32_t value = 0;
    for (unsigned shift = 0; shift < 32; shift += dataBits) {
        const std::uint32_t chunk = reader.read(chunkBits);
        value |= (chunk & ((1u << dataBits) - 1)) << shift;
        if ((chunk >> dataBits) == 0) break;
    }
    return value;
}

// Approximate move-to-front list of recently used selector indices.
class SelectorHistory {
public:
    // The rover starts at the middle and new values cycle through the upper half only, so entries
    // promoted into the lower half by use() survive later adds. add() must not be called on a
    // zero-size history; decodeSlice checks size first.
    explicit SelectorHistory(std::uint32_t size) : values_(size, 0), rover_(size / 2) {}
    std::uint32_t size() const { return static_cast<std::uint32_t>(values_.size()); }
    std::uint32_t operator[](std::uint32_t index) const { return values_[index]; }
    void add(std::uint32_t value) {
        values_[rover_++] = value;
        if (rover_ == values_.size()) rover_ = static_cast<std::uint32_t>(values_.size() / 2);
    }
    void use(std::uint32_t index) {
        // Promotes an entry halfway to the front: use(6) swaps slots 6 and 3, use(1) swaps slots 1
        // and 0.
        if (index != 0) std::swap(values_[index / 2], values_[index]);
    }

private:
    std::vector<std::uint32_t> values_;
    std::uint32_t rover_;
};

}  // namespace

// Builds a decoder from the KTX2 supercompression global data; imageCount is the number of image
// descriptors expected.
Result<BasisLzDecoder> BasisLzDecoder::create(std::span<const std::uint8_t> data, std::uint32_t imageCount) {
    if (data.size() < kGlobalHeaderSize)
        return fail(ktx2Error(Ktx2ErrorCode::truncated, "BasisLZ global data is shorter than its header"));
    // The codebook counts are 16-bit little-endian values.
    const std::uint32_t endpointCount = std::uint32_t{data[0]} | (std::uint32_t{data[1]} << 8);
    const std::uint32_t selectorCount = std::uint32_t{data[2]} | (std::uint32_t{data[3]} << 8);
    const std::uint64_t endpointsLength = readU32(&data[4]);
    const std::uint64_t selectorsLength = readU32(&data[8]);
    const std::uint64_t tablesLength = readU32(&data[12]);
    const std::uint64_t extendedLength = readU32(&data[16]);
    // The sum is computed in 64 bits so the four 32-bit lengths cannot wrap. Because it must equal
    // the data size exactly, every section taken below lies inside data.
    const std::uint64_t expected = kGlobalHeaderSize + std::uint64_t{kImageDescSize} * imageCount + endpointsLength +
                                   selectorsLength + tablesLength + extendedLength;
    if (expected != data.size())
        return fail(ktx2Error(Ktx2ErrorCode::badLevelIndex,
                              "BasisLZ global data is " + std::to_string(data.size()) + " bytes but its header declares " +
                                  std::to_string(expected)));
    // A non-zero endpoint count also keeps the modulo wrap in decodeSlice meaningful.
    if (endpointCount == 0 || selectorCount == 0) return fail(corrupt("BasisLZ codebooks are empty"));

    BasisLzDecoder decoder;
    decoder.images_.resize(imageCount);
    const std::uint8_t* desc = data.data() + kGlobalHeaderSize;
    for (std::uint32_t i = 0; i < imageCount; ++i, desc += kImageDescSize) {
        auto& image = decoder.images_[i];
        image.flags = readU32(desc);
        image.rgbSliceOffset = readU32(desc + 4);
        image.rgbSliceLength = readU32(desc + 8);
        image.alphaSliceOffset = readU32(desc + 12);
        image.alphaSliceLength = readU32(desc + 16);
    }
    // The sections follow the descriptors in the order endpoints, selectors, tables, extended.
    std::size_t offset = kGlobalHeaderSize + std::size_t{kImageDescSize} * imageCount;
    // Hands out consecutive subspans and advances offset past each one.
    const auto section = [&](std::uint64_t length) {
        auto bytes = data.subspan(offset, static_cast<std::size_t>(length));
        offset += static_cast<std::size_t>(length);
        return bytes;
    };
    const auto endpoints = section(endpointsLength);
    const auto selectors = section(selectorsLength);
    const auto tables = section(tablesLength);
    if (auto status = decoder.readEndpoints(endpoints, endpointCount); !status) return fail(status.error());
    if (auto status = decoder.readSelectors(selectors, selectorCount); !status) return fail(status.error());
    if (auto status = decoder.readTables(tables); !status) return fail(status.error());
    return decoder;
}

// The colour deltas use one of three Huffman models, chosen by the channel's previous value (up to
// 9, up to 21, above). A single flag after the tables marks a grayscale codebook, in which only
// one channel is coded and then copied to the other two.
Status BasisLzDecoder::readEndpoints(std::span<const std::uint8_t> bytes, std::uint32_t count) {
    BitReader reader(bytes);
    std::array<HuffmanDecoder, 3> colorDelta;
    HuffmanDecoder intensityDelta;
    for (auto& model : colorDelta)
        if (!model.read(reader)) return fail(corrupt("the endpoint codebook's colour tables are malformed"));
    if (!intensityDelta.read(reader)) return fail(corrupt("the endpoint codebook's intensity table is malformed"));
    const bool grayscale = reader.read(1) != 0;

    endpointColors_.resize(std::size_t{count} * 16);
    int previousIntensity = 0;
    // Delta coding starts from 16 in every channel and intensity 0.
    std::array<int, 3> previous = {16, 16, 16};
    const auto modelFor = [&](int value) -> const HuffmanDecoder& {
        return value <= 9 ? colorDelta[0] : (value <= 21 ? colorDelta[1] : colorDelta[2]);
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const int intensityStep = intensityDelta.decode(reader);
        if (intensityStep < 0) return fail(corrupt("endpoint " + std::to_string(i) + " has an invalid intensity code"));
        // The intensity table index wraps in 3 bits: previous 6 plus step 3 gives 9 & 7 = 1.
        const int intensity = (previousIntensity + intensityStep) & 7;
        previousIntensity = intensity;
        std::array<int, 3> color{};
        const int channels = grayscale ? 1 : 3;
        for (int c = 0; c < channels; ++c) {
            const int delta = modelFor(previous[c]).decode(reader);
            if (delta < 0) return fail(corrupt("endpoint " + std::to_string(i) + " has an invalid colour code"));
            // Colours are 5-bit and wrap modulo 32.
            color[c] = (previous[c] + delta) & 31;
            previous[c] = color[c];
        }
        if (grayscale) color[1] = color[2] = color[0];
        if (reader.overrun()) return fail(corrupt("the endpoint codebook ends early"));

        // Each endpoint occupies 16 bytes: one RGBA colour for each of the four selector values.
        std::uint8_t* out = &endpointColors_[std::size_t{i} * 16];
        for (int selector = 0; selector < 4; ++selector) {
            const int modifier = kModifiers[intensity][selector];
            // The 5-bit value is widened to 8 bits by repeating its top bits, then the modifier is
            // added and the result clamped. Example: c = 16 gives 128 | 4 = 132; with intensity 0
            // and selector 0 this becomes 132 - 8 = 124.
            for (int c = 0; c < 3; ++c) out[selector * 4 + c] = clamp255(((color[c] << 3) | (color[c] >> 2)) + modifier);
            out[selector * 4 + 3] = 255;
        }
    }
    return {};
}

// A selector word holds 16 two-bit entries, 8 bits per row with row 0 in the low byte, matching
// the shift used in decodeSlice. In raw mode every word is read as-is; otherwise the first word is
// raw and each later word is the previous one XORed with four Huffman-coded bytes. create()
// guarantees count is at least 1, so selectors_[0] exists.
Status BasisLzDecoder::readSelectors(std::span<const std::uint8_t> bytes, std::uint32_t count) {
    BitReader reader(bytes);
    if (reader.read(2) != 0) return fail(corrupt("the selector codebook's reserved bits are set"));
    const bool raw = reader.read(1) != 0;
    selectors_.resize(count);
    if (raw) {
        for (auto& selector : selectors_) selector = reader.read(32);
    } else {
        HuffmanDecoder deltaModel;
        if (!deltaModel.read(reader)) return fail(corrupt("the selector codebook's table is malformed"));
        selectors_[0] = reader.read(32);
        for (std::uint32_t i = 1; i < count; ++i) {
            std::uint32_t value = 0;
            for (int row = 0; row < 4; ++row) {
                const int delta = deltaModel.decode(reader);
                if (delta < 0 || delta > 255)
                    return fail(corrupt("selector " + std::to_string(i) + " has an invalid code"));
                value |= static_cast<std::uint32_t>(delta) << (row * 8);
            }
            selectors_[i] = value ^ selectors_[i - 1];
        }
    }
    // Overrun is checked once, after all selectors, so a truncated codebook is rejected as a
    // whole.
    if (reader.overrun()) return fail(corrupt("the selector codebook ends early"));
    return {};
}

Status BasisLzDecoder::readTables(std::span<const std::uint8_t> bytes) {
    BitReader reader(bytes);
    // The four models must be read in exactly this order; the 13-bit history size follows them.
    if (!endpointPredModel_.read(reader) || !endpointDeltaModel_.read(reader) || !selectorModel_.read(reader) ||
        !selectorHistoryRleModel_.read(reader))
        return fail(corrupt("the slice Huffman tables are malformed"));
    selectorHistorySize_ = reader.read(13);
    if (reader.overrun()) return fail(corrupt("the slice Huffman tables end early"));
    if (selectorHistorySize_ > kMaxSelectorHistorySize)
        return fail(corrupt("the selector history size " + std::to_string(selectorHistorySize_) + " is too large"));
    return {};
}

// rgba must hold width * height * 4 bytes. The colour slice is decoded first because it writes all
// four bytes of each pixel, alpha set to 255; the alpha slice then overwrites only A.
Status BasisLzDecoder::decodeImage(std::uint32_t image, std::span<const std::uint8_t> levelBytes, bool hasAlpha,
                                   std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) const {
    if (image >= images_.size()) return fail(corrupt("image " + std::to_string(image) + " has no descriptor"));
    const ImageDesc& desc = images_[image];
    if (desc.flags & kPFrameFlag)
        return fail(ktx2Error(Ktx2ErrorCode::unsupported, "image " + std::to_string(image) + " is a video P-frame"));
    const auto slice = [&](std::uint32_t offset, std::uint32_t length, const char* what) -> Result<std::span<const std::uint8_t>> {
        // An empty slice is rejected, and offset + length is summed in 64 bits so it cannot wrap.
        if (length == 0 || std::uint64_t{offset} + length > levelBytes.size())
            return fail(ktx2Error(Ktx2ErrorCode::badLevelIndex, std::string("the ") + what + " slice of image " +
                                                                     std::to_string(image) + " lies outside its level"));
        return levelBytes.subspan(offset, length);
    };
    auto rgb = slice(desc.rgbSliceOffset, desc.rgbSliceLength, "colour");
    if (!rgb) return fail(rgb.error());
    if (auto status = decodeSlice(*rgb, false, rgba, width, height); !status) return status;
    if (hasAlpha) {
        auto alpha = slice(desc.alphaSliceOffset, desc.alphaSliceLength, "alpha");
        if (!alpha) return fail(alpha.error());
        if (auto status = decodeSlice(*alpha, true, rgba, width, height); !status) return status;
    }
    return {};
}

// Blocks are 4x4 and the grid is rounded up: a width of 10 gives 3 block columns, the last of them
// 2 pixels wide.
Status BasisLzDecoder::decodeSlice(std::span<const std::uint8_t> slice, bool toAlpha, std::uint8_t* rgba,
                                   std::uint32_t width, std::uint32_t height) const {
    const std::uint32_t blocksX = (width + 3) / 4;
    const std::uint32_t blocksY = (height + 3) / 4;
    const std::size_t rowBytes = std::size_t{width} * 4;
    const auto endpointCount = static_cast<std::uint32_t>(endpointColors_.size() / 16);
    const auto selectorCount = static_cast<std::uint32_t>(selectors_.size());
    // Selector symbols 0..selectorCount-1 are direct indices, the next historySize symbols are
    // history slots, and the one after those starts a run. Example: 100 selectors and a history of
    // 64 give history symbols 100..163 and run symbol 164.
    const std::uint32_t historyRleSymbol = selectorCount + selectorHistorySize_;

    BitReader reader(slice);
    // Endpoint indices of the current and the previous block row, swapped by the parity of by.
    std::vector<std::uint16_t> predictions[2] = {std::vector<std::uint16_t>(blocksX, 0),
                                                 std::vector<std::uint16_t>(blocksX, 0)};
    // One prediction symbol covers a 2x2 group of blocks: the low 4 bits serve the even row and
    // the high 4 bits are kept here, per column pair, for the odd row below.
    std::vector<std::uint8_t> oddRowPredBits((blocksX + 1) / 2, 0);
    SelectorHistory history(selectorHistorySize_);
    std::uint32_t selectorRunLeft = 0;
    std::uint32_t predBits = 0;
    std::uint32_t previousPredSymbol = 0;
    std::uint32_t predRepeatLeft = 0;
    std::uint32_t previousEndpoint = 0;

    for (std::uint32_t by = 0; by < blocksY; ++by) {
        const std::uint32_t row = by & 1;
        for (std::uint32_t bx = 0; bx < blocksX; ++bx) {
            // A new symbol is needed only at even columns; the odd column of the pair uses the
            // remaining bits.
            if ((bx & 1) == 0) {
                if ((by & 1) == 0) {
                    if (predRepeatLeft > 0) {
                        --predRepeatLeft;
                        predBits = previousPredSymbol;
                    } else {
                        const int symbol = endpointPredModel_.decode(reader);
                        if (symbol < 0 || static_cast<std::uint32_t>(symbol) >= kEndpointPredSymbols)
                            return fail(corrupt("invalid endpoint prediction code"));
                        if (static_cast<std::uint32_t>(symbol) == kEndpointPredRepeatSymbol) {
                            // The repeat symbol itself already covers the current group, hence the
                            // - 1: a VLC of 0 means this group plus 2 more.
                            predRepeatLeft = readVlc(reader, 5) + kEndpointPredMinRepeat - 1;
                            predBits = previousPredSymbol;
                        } else {
                            predBits = static_cast<std::uint32_t>(symbol);
                            previousPredSymbol = predBits;
                        }
                    }
                    oddRowPredBits[bx >> 1] = static_cast<std::uint8_t>(predBits >> 4);
                } else {
                    predBits = oddRowPredBits[bx >> 1];
                }
            }
            // Two bits per block: 0 means left neighbour, 1 upper neighbour, 2 upper-left
            // neighbour, 3 a coded delta from the previous endpoint.
            const std::uint32_t pred = predBits & 3;
            predBits >>= 2;

            std::uint32_t endpoint = 0;
            switch (pred) {
            case 0:
                if (bx == 0) return fail(corrupt("a block on the left edge reuses its left neighbour"));
                endpoint = previousEndpoint;
                break;
            case 1:
                if (by == 0) return fail(corrupt("a block on the top edge reuses its upper neighbour"));
                endpoint = predictions[row ^ 1][bx];
                break;
            case 2:
                if (bx == 0 || by == 0) return fail(corrupt("an edge block reuses its upper-left neighbour"));
                endpoint = predictions[row ^ 1][bx - 1];
                break;
            default: {
                const int delta = endpointDeltaModel_.decode(reader);
                if (delta < 0) return fail(corrupt("invalid endpoint delta code"));
                endpoint = previousEndpoint + static_cast<std::uint32_t>(delta);
                // The delta wraps once modulo the codebook size: previous 90, delta 20 and 100
                // endpoints give 10. A larger overflow is left out of range and rejected below.
                if (endpoint >= endpointCount) endpoint -= endpointCount;
                break;
            }
            }
            if (endpoint >= endpointCount) return fail(corrupt("an endpoint index lies outside the codebook"));
            // Recorded so the next block row can predict from it.
            predictions[row][bx] = static_cast<std::uint16_t>(endpoint);
            previousEndpoint = endpoint;

            // A pending run reuses history slot 0, expressed as symbol selectorCount.
            std::uint32_t symbol = 0;
            if (selectorRunLeft > 0) {
                --selectorRunLeft;
                symbol = selectorCount;
            } else {
                const int decoded = selectorModel_.decode(reader);
                if (decoded < 0) return fail(corrupt("invalid selector code"));
                symbol = static_cast<std::uint32_t>(decoded);
                if (symbol == historyRleSymbol) {
                    const int run = selectorHistoryRleModel_.decode(reader);
                    if (run < 0) return fail(corrupt("invalid selector run code"));
                    // A run symbol r gives r + 3 blocks, and the final symbol reads a longer
                    // count. The current block is one of them, so a run symbol of 0 leaves 2
                    // blocks still to come.
                    if (static_cast<std::uint32_t>(run) == kSelectorRleCountTotal - 1)
                        selectorRunLeft = readVlc(reader, 8) + kSelectorRleThreshold;
                    else
                        selectorRunLeft = static_cast<std::uint32_t>(run) + kSelectorRleThreshold;
                    symbol = selectorCount;
                    --selectorRunLeft;
                } else if (symbol > historyRleSymbol) {
                    return fail(corrupt("a selector code lies outside its table"));
                }
            }
            std::uint32_t selectorIndex = 0;
            // A history reference fetches the stored index and promotes it. With a zero-size
            // history every such reference, runs included, fails.
            if (symbol >= selectorCount) {
                const std::uint32_t historyIndex = symbol - selectorCount;
                if (historyIndex >= history.size()) return fail(corrupt("a selector history reference is out of range"));
                selectorIndex = history[historyIndex];
                history.use(historyIndex);
            } else {
                selectorIndex = symbol;
                // Only directly coded indices enter the history.
                if (history.size() > 0) history.add(selectorIndex);
            }
            if (selectorIndex >= selectorCount) return fail(corrupt("a selector index lies outside the codebook"));

            // Paint the block, clipped to the image.
            const std::uint8_t* colors = &endpointColors_[std::size_t{endpoint} * 16];
            const std::uint32_t selectors = selectors_[selectorIndex];
            const std::uint32_t x0 = bx * 4;
            const std::uint32_t y0 = by * 4;
            // Blocks on the right and bottom edges are clipped: width 10 and bx 2 give x0 = 8 and
            // w = 2.
            const std::uint32_t w = std::min<std::uint32_t>(4, width - x0);
            const std::uint32_t h = std::min<std::uint32_t>(4, height - y0);
            for (std::uint32_t y = 0; y < h; ++y) {
                std::uint8_t* pixel = rgba + (y0 + y) * rowBytes + std::size_t{x0} * 4;
                for (std::uint32_t x = 0; x < w; ++x, pixel += 4) {
                    // The 2-bit selector of pixel (x, y) sits at bit y * 8 + x * 2 and picks one
                    // of the endpoint's four colours.
                    const std::uint8_t* color = colors + ((selectors >> (y * 8 + x * 2)) & 3) * 4;
                    if (toAlpha) {
                        // An alpha slice supplies its value through the green channel of its
                        // colour.
                        pixel[3] = color[1];
                    } else {
                        std::memcpy(pixel, color, 4);
                    }
                }
            }
        }
        // Overrun is checked after each block row, so a truncated slice fails after that row has
        // already been painted.
        if (reader.overrun()) return fail(corrupt("a slice ends before its last block"));
    }
    return {};
}

}  // namespace orvalis::ktx2detail
