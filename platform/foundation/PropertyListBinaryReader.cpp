// The "bplist00" reader. Layout: the 8-byte header, the objects, a table of each object's
// offset, and a 32-byte trailer (offset size, reference size, object count, top object,
// table offset). An object is a marker byte (type in the high four bits, a size or count in
// the low four) and its bytes; arrays and dictionaries hold references: indexes into the
// offset table. Every number read from the file is checked before it is used as an offset, a
// length or a size to allocate.

#include <bit>
#include <cstring>

#include "platform/foundation/PropertyListReading.h"

namespace orvalis {
namespace {

constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint64_t kTrailerSize = 32;

// The reading budget, in bytes of memory: references may share objects, so a small file
// could describe an enormous tree (an array holding one array many times, which holds
// another ...). A value costs about what it takes in memory, kValueCost, and a text or data
// its bytes; a file may take kBudgetPerByte for each of its bytes, and kBudgetFloor. A file
// that shares no array or dictionary stays below it unless it repeats one value very often.
constexpr std::uint64_t kValueCost = 64;
constexpr std::uint64_t kBudgetPerByte = 32;
constexpr std::uint64_t kBudgetFloor = 1 << 20;

std::uint64_t bigEndian(const std::uint8_t* at, unsigned size) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) value = value << 8 | at[i];
    return value;
}

std::string hexByte(std::uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
}

class BinaryReader {
public:
    explicit BinaryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    Result<PropertyList> read() {
        if (bytes_.size() < kHeaderSize + 1 + kTrailerSize || std::memcmp(bytes_.data(), "bplist00", 8) != 0)
            return fail(truncated());
        const std::uint8_t* trailer = bytes_.data() + bytes_.size() - kTrailerSize;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        objectCount_ = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        offsetTable_ = bigEndian(trailer + 24, 8);
        const std::uint64_t tableRoom = bytes_.size() - kTrailerSize;
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || objectCount_ == 0 ||
            top >= objectCount_ || offsetTable_ <= kHeaderSize || offsetTable_ > tableRoom ||
            objectCount_ > (tableRoom - offsetTable_) / offsetSize_)
            return fail(truncated());
        // Every object lies between the header and the offset table.
        objectsEnd_ = offsetTable_;
        open_.assign(objectCount_, false);
        budget_ = kBudgetPerByte * bytes_.size() + kBudgetFloor;
        if (auto ok = charge(kValueCost); !ok) return fail(ok.error());
        return readValue(top, 0);
    }

private:
    Error truncated() const {
        return propertyListError(kPropertyListDamaged, "The binary property list (bplist00) is damaged or truncated.");
    }

    // Out of line, as are the helpers that build messages, so that the frames of the
    // recursive readers stay small.
    [[gnu::noinline]] Error damaged(const std::string& what) const {
        return propertyListError(kPropertyListDamaged, "The binary property list (bplist00) is damaged: " + what +
                                                           " at " + path_.described() + ".");
    }

    [[gnu::noinline]] Status charge(std::uint64_t cost) {
        if (cost > budget_)
            return fail(propertyListError(kPropertyListDamaged,
                                          "The binary property list (bplist00) refers to its values so often that "
                                          "reading it would take far more memory than its size; it is taken as "
                                          "damaged."));
        budget_ -= cost;
        return {};
    }

    // The bytes left between `at` (inside the objects) and the end of the objects.
    std::uint64_t room(std::uint64_t at) const { return at < objectsEnd_ ? objectsEnd_ - at : 0; }

    [[gnu::noinline]] Result<std::uint64_t> objectAt(std::uint64_t ref) const {
        if (ref >= objectCount_)
            return fail(damaged("a reference to object " + std::to_string(ref) + " of " +
                                std::to_string(objectCount_)));
        const std::uint64_t offset = bigEndian(bytes_.data() + offsetTable_ + ref * offsetSize_, offsetSize_);
        if (offset < kHeaderSize || offset >= objectsEnd_)
            return fail(damaged("object " + std::to_string(ref) + " placed outside the objects"));
        return offset;
    }

    std::uint64_t refAt(std::uint64_t at) const { return bigEndian(bytes_.data() + at, refSize_); }

    // The count of a data, text, array or dictionary object at `at`: the marker's low four
    // bits, or (when they are all set) the integer object that follows. Moves `at` to the
    // object's contents.
    [[gnu::noinline]] Result<std::uint64_t> readCount(std::uint64_t& at) const {
        const std::uint8_t info = bytes_[at] & 0x0F;
        ++at;
        if (info != 0x0F) return info;
        if (room(at) < 1) return fail(damaged("a length past the end of the objects"));
        const std::uint8_t marker = bytes_[at];
        if ((marker & 0xF0) != 0x10) return fail(damaged("a length that is not an integer"));
        // Lengths are unsigned integers of 1, 2, 4 or 8 bytes; no length needs more.
        if ((marker & 0x0F) > 3)
            return fail(damaged("a length written as an integer of 2^" + std::to_string(marker & 0x0F) + " bytes"));
        const unsigned size = 1u << (marker & 0x0F);
        if (room(at + 1) < size) return fail(damaged("a length past the end of the objects"));
        const std::uint64_t count = bigEndian(bytes_.data() + at + 1, size);
        at += 1 + size;
        return count;
    }

    // Checks that `count` items of `unit` bytes each fit in what is left of the objects.
    [[gnu::noinline]] Status checkFits(std::uint64_t at, std::uint64_t count, std::uint64_t unit) const {
        if (count > room(at) / unit)
            return fail(damaged("a length of " + std::to_string(count) + " past the end of the objects"));
        return {};
    }

    Result<PropertyList> readInteger(std::uint64_t at) const {
        const unsigned exponent = bytes_[at] & 0x0F;
        if (exponent > 4) return fail(damaged("an integer of 2^" + std::to_string(exponent) + " bytes"));
        const unsigned size = 1u << exponent;
        if (room(at + 1) < size) return fail(damaged("an integer past the end of the objects"));
        const std::uint8_t* digits = bytes_.data() + at + 1;
        // 1, 2 and 4 bytes are unsigned, 8 bytes signed.
        if (size <= 8) return PropertyList::fromInteger(static_cast<std::int64_t>(bigEndian(digits, size)));
        // Sixteen bytes are a signed 128-bit number: it fits when the high half only extends
        // the sign of the low half.
        const std::uint64_t high = bigEndian(digits, 8), low = bigEndian(digits + 8, 8);
        if (high != (low >> 63 ? ~std::uint64_t{0} : 0)) return fail(damaged("an integer beyond 64 bits"));
        return PropertyList::fromInteger(static_cast<std::int64_t>(low));
    }

    Result<PropertyList> readReal(std::uint64_t at) const {
        const std::uint8_t marker = bytes_[at];
        if (marker == 0x22 && room(at + 1) >= 4)
            return PropertyList::fromReal(
                std::bit_cast<float>(static_cast<std::uint32_t>(bigEndian(bytes_.data() + at + 1, 4))));
        if (marker == 0x23 && room(at + 1) >= 8)
            return PropertyList::fromReal(std::bit_cast<double>(bigEndian(bytes_.data() + at + 1, 8)));
        if (marker == 0x22 || marker == 0x23) return fail(damaged("a real past the end of the objects"));
        return fail(damaged("a real of 2^" + std::to_string(marker & 0x0F) + " bytes"));
    }

    Result<PropertyList> readData(std::uint64_t at) {
        auto count = readCount(at);
        if (!count) return fail(count.error());
        if (auto ok = checkFits(at, *count, 1); !ok) return fail(ok.error());
        if (auto ok = charge(*count); !ok) return fail(ok.error());
        const auto* first = bytes_.data() + at;
        return PropertyList::fromData(PropertyList::Data(first, first + *count));
    }

    // An ASCII (0x5) or UTF-16 (0x6) text object; `what` ("key", "text") names it in messages.
    [[gnu::noinline]] Result<std::string> readText(std::uint64_t at, const char* what) {
        const bool utf16 = bytes_[at] >> 4 == 0x6;
        auto count = readCount(at);
        if (!count) return fail(count.error());
        if (auto ok = checkFits(at, *count, utf16 ? 2 : 1); !ok) return fail(ok.error());
        std::string text;
        if (!utf16) {
            if (auto ok = charge(*count); !ok) return fail(ok.error());
            text.assign(reinterpret_cast<const char*>(bytes_.data() + at), *count);
        } else {
            // Each UTF-16 unit becomes at most three bytes of UTF-8.
            if (auto ok = charge(3 * *count); !ok) return fail(ok.error());
            text.reserve(*count);
            const std::uint8_t* units = bytes_.data() + at;
            for (std::uint64_t i = 0; i < *count; ++i) {
                const std::uint32_t unit = units[2 * i] << 8 | units[2 * i + 1];
                std::uint32_t codePoint = unit;
                if (unit >= 0xD800 && unit <= 0xDFFF) {
                    const std::uint32_t next = i + 1 < *count ? units[2 * i + 2] << 8 | units[2 * i + 3] : 0;
                    if (unit > 0xDBFF || next < 0xDC00 || next > 0xDFFF)
                        return fail(damaged(std::string("a ") + what + " with a lone UTF-16 surrogate"));
                    codePoint = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                    ++i;
                }
                appendUtf8(text, codePoint);
            }
        }
        if (auto ok = checkReadText(text, path_, what); !ok) return fail(ok.error());
        return text;
    }

    // Marks the container `ref` as being read; fails when it already is (it holds itself)
    // or when it nests too deeply.
    [[gnu::noinline]] Status enter(std::uint64_t ref, int depth) {
        if (open_[ref]) return fail(damaged("an array or dictionary that holds itself"));
        if (depth >= kPropertyListMaxNesting) return fail(propertyListNestsTooDeeply(path_));
        open_[ref] = true;
        return {};
    }

    Result<PropertyList> readArray(std::uint64_t ref, std::uint64_t at, int depth) {
        auto count = readCount(at);
        if (!count) return fail(count.error());
        if (auto ok = checkFits(at, *count, refSize_); !ok) return fail(ok.error());
        if (auto ok = enter(ref, depth); !ok) return fail(ok.error());
        if (auto ok = charge(*count * kValueCost); !ok) return fail(ok.error());
        PropertyList::Array array;
        array.reserve(*count);
        for (std::uint64_t i = 0; i < *count; ++i) {
            path_.enterIndex(i);
            auto item = readValue(refAt(at + i * refSize_), depth + 1);
            path_.leave();
            if (!item) return fail(item.error());
            array.push_back(std::move(*item));
        }
        open_[ref] = false;
        return PropertyList(std::move(array));
    }

    // A dictionary holds its count of key references, then as many value references.
    Result<PropertyList> readDictionary(std::uint64_t ref, std::uint64_t at, int depth) {
        auto count = readCount(at);
        if (!count) return fail(count.error());
        if (auto ok = checkFits(at, *count, 2 * std::uint64_t{refSize_}); !ok) return fail(ok.error());
        if (auto ok = enter(ref, depth); !ok) return fail(ok.error());
        if (auto ok = charge(*count * kValueCost); !ok) return fail(ok.error());
        PropertyList::Dictionary dict;
        for (std::uint64_t i = 0; i < *count; ++i) {
            auto keyAt = objectAt(refAt(at + i * refSize_));
            if (!keyAt) return fail(keyAt.error());
            const std::uint8_t keyType = bytes_[*keyAt] >> 4;
            if (keyType != 0x5 && keyType != 0x6) return fail(damaged("a key that is not a text"));
            auto key = readText(*keyAt, "key");
            if (!key) return fail(key.error());
            auto entry = addPropertyListKey(dict, std::move(*key), path_);
            if (!entry) return fail(entry.error());
            path_.enterKey((*entry)->first);
            auto value = readValue(refAt(at + (*count + i) * refSize_), depth + 1);
            path_.leave();
            if (!value) return fail(value.error());
            (*entry)->second = std::move(*value);
        }
        open_[ref] = false;
        return PropertyList(std::move(dict));
    }

    Result<PropertyList> readValue(std::uint64_t ref, int depth) {
        auto offset = objectAt(ref);
        if (!offset) return fail(offset.error());
        const std::uint8_t type = bytes_[*offset] >> 4;
        if (type == 0xA) return readArray(ref, *offset, depth);
        if (type == 0xD) return readDictionary(ref, *offset, depth);
        return readScalar(*offset);
    }

    // Any object but an array or a dictionary.
    [[gnu::noinline]] Result<PropertyList> readScalar(std::uint64_t at) {
        const std::uint8_t marker = bytes_[at];
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09) return PropertyList::fromBool(marker == 0x09);
            if (marker == 0x00) return fail(unsupportedPropertyListValue("null", path_));
            if (marker == 0x0F) return fail(damaged("a fill byte where a value should be"));
            break;
        case 0x1: return readInteger(at);
        case 0x2: return readReal(at);
        case 0x3:
            if (marker == 0x33) return fail(unsupportedPropertyListValue("date", path_));
            break;
        case 0x4: return readData(at);
        case 0x5:
        case 0x6: {
            auto text = readText(at, "text");
            if (!text) return fail(text.error());
            return PropertyList::fromString(std::move(*text));
        }
        case 0x8: return fail(unsupportedPropertyListValue("uid", path_));
        case 0xC: return fail(unsupportedPropertyListValue("set", path_));
        default: break;
        }
        return fail(damaged("an unknown marker " + hexByte(marker)));
    }

    std::span<const std::uint8_t> bytes_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t offsetTable_ = 0;
    std::uint64_t objectsEnd_ = 0;
    std::uint64_t budget_ = 0;
    std::vector<bool> open_;  // the containers being read, by object
    PropertyListPath path_;
};

}  // namespace

Result<PropertyList> readBinaryPropertyList(std::span<const std::uint8_t> bytes) {
    return BinaryReader(bytes).read();
}

}  // namespace orvalis
