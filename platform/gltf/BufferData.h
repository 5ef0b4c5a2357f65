#pragma once
// The bytes behind a glTF buffer or image: an immutable block shared by whoever needs it
// (the asset, a decoded primitive, the scene converter). Thread-safe once made.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace orvalis::gltf {

class BufferData {
public:
    // Takes over a vector without copying it.
    static std::shared_ptr<const BufferData> fromVector(std::vector<std::uint8_t> bytes);
    // Takes over a block from std::malloc; it is freed with std::free when the data goes.
    static std::shared_ptr<const BufferData> fromMalloc(void* bytes, std::size_t size);

    BufferData(const BufferData&) = delete;
    BufferData& operator=(const BufferData&) = delete;
    ~BufferData();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    BufferData() = default;
    std::vector<std::uint8_t> vector_;
    void* malloced_ = nullptr;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace orvalis::gltf
