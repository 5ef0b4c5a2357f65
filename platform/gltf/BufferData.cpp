/*
 * Both factories make a BufferData that owns its bytes, either a moved-in vector or a malloc'd
 * block, and point data_ and size_ at that storage. The destructor frees only the malloc'd block.
 */
#include "platform/gltf/BufferData.h"

#include <cstdlib>

namespace orvalis::gltf {

std::shared_ptr<const BufferData> BufferData::fromVector(std::vector<std::uint8_t> bytes) {
    std::shared_ptr<BufferData> data(new BufferData());
    data->vector_ = std::move(bytes);
    data->data_ = data->vector_.data();
    data->size_ = data->vector_.size();
    return data;
}

std::shared_ptr<const BufferData> BufferData::fromMalloc(void* bytes, std::size_t size) {
    std::shared_ptr<BufferData> data(new BufferData());
    data->malloced_ = bytes;
    data->data_ = static_cast<const std::uint8_t*>(bytes);
    // A null block gives size 0, whatever size is passed.
    data->size_ = bytes ? size : 0;
    return data;
}

BufferData::~BufferData() {
    std::free(malloced_);
}

}  // namespace orvalis::gltf
