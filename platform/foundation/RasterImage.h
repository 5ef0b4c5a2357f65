#pragma once
// An 8-bit RGBA picture in memory: rows from top to bottom, tightly packed, straight
// (not premultiplied) alpha. Plain value; thread-safe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvalis {

// An allocator whose value-less construction leaves the bytes as they are: a buffer that
// a decoder is about to overwrite whole is not first filled with zeros (a needless pass
// over every byte of every texture). Construction with a value (the zero-filling
// constructor of RasterImage, assignment from a list) behaves as usual.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() noexcept = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The bytes of a RasterImage.
using PixelBuffer = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

struct RasterImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelBuffer pixels;  // width * height * 4 bytes

    RasterImage() = default;
    // A picture of transparent black.
    RasterImage(std::uint32_t w, std::uint32_t h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}

    // A picture whose bytes are left unset, for a decoder that writes every one of them
    // before the picture is used (and drops it when it cannot).
    static RasterImage unfilled(std::uint32_t w, std::uint32_t h) {
        RasterImage image;
        image.width = w;
        image.height = h;
        image.pixels.resize(static_cast<std::size_t>(w) * h * 4);
        return image;
    }

    bool empty() const { return width == 0 || height == 0; }
    std::size_t rowBytes() const { return static_cast<std::size_t>(width) * 4; }
    std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) { return pixels.data() + y * rowBytes() + x * 4; }
    const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
        return pixels.data() + y * rowBytes() + x * 4;
    }
};

}  // namespace orvalis
