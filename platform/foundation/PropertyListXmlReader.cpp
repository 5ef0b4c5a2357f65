// The XML property-list reader: the subset of XML that property lists use. A document is an
// optional prolog (declaration, comments, a document type without declarations of its
// own), then either <plist> holding exactly one value or one value element alone, then
// nothing but white space and comments. Texts may hold the five predefined entities,
// character references, CDATA sections and comments. Attributes are read over and ignored.
// Anything else (another element, text between values, a key without a value, a number
// that does not parse, data that is not Base64) is refused.

#include <charconv>
#include <limits>

#include "platform/foundation/Base64.h"
#include "platform/foundation/PropertyListReading.h"

namespace orvalis {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A decimal or "0x" hexadecimal integer with an optional sign, within 64 signed bits.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
    if (!negative) {
        if (magnitude > kLargest) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kLargest + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - magnitude);
}

// A number as strtod reads it in the C locale (also "nan", "inf", "+infinity").
std::optional<double> parseReal(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

class XmlReader {
public:
    explicit XmlReader(std::string_view text) : text_(text) {}

    Result<PropertyList> read() {
        if (auto ok = skipProlog(); !ok) return fail(ok.error());
        auto tag = readStartTag();
        if (!tag) return fail(tag.error());
        const bool wrapped = tag->name == "plist";
        if (wrapped) {
            if (tag->empty) return fail(damaged("an empty <plist>"));
            if (auto ok = skipComments(); !ok) return fail(ok.error());
            if (startsWith("</")) return fail(damaged("an empty <plist>"));
            tag = readStartTag();
            if (!tag) return fail(tag.error());
        }
        auto value = readValue(*tag, 0);
        if (!value) return value;
        if (wrapped) {
            if (auto ok = skipComments(); !ok) return fail(ok.error());
            if (auto ok = readEndTag("plist"); !ok) return fail(ok.error());
        }
        if (auto ok = skipComments(); !ok) return fail(ok.error());
        if (pos_ != text_.size()) return fail(damaged("more after the end of the property list"));
        return value;
    }

private:
    struct Tag {
        std::string_view name;
        bool empty = false;  // <name/>
    };

    // "The XML property list is damaged: <before><name><after> (line N)." Out of line, as are
    // the other helpers that build messages, so that the frames of the recursive readers
    // stay small.
    [[gnu::noinline]] Error damaged(std::string_view before, std::string_view name = {},
                                    std::string_view after = {}) const {
        std::size_t line = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
        std::string message = "The XML property list is damaged: ";
        message.append(before).append(name).append(after);
        return propertyListError(kPropertyListDamaged, message + " (line " + std::to_string(line) + ").");
    }

    bool startsWith(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }

    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }

    // Moves past `terminator`, which must follow; `what` names the construct for a message.
    Status skipPast(std::string_view terminator, const char* what) {
        const std::size_t end = text_.find(terminator, pos_);
        if (end == std::string_view::npos) return fail(damaged("an unclosed ", what));
        pos_ = end + terminator.size();
        return {};
    }

    // White space and comments, as they may stand between elements.
    [[gnu::noinline]] Status skipComments() {
        for (;;) {
            skipSpace();
            if (!startsWith("<!--")) return {};
            pos_ += 4;
            if (auto ok = skipPast("-->", "comment"); !ok) return ok;
        }
    }

    // The XML declaration, processing instructions, comments and a document type, before
    // the first element. A document type declaring entities or elements is refused: its
    // declarations would change how the rest reads.
    Status skipProlog() {
        for (;;) {
            if (auto ok = skipComments(); !ok) return ok;
            if (startsWith("<?")) {
                if (auto ok = skipPast("?>", "processing instruction"); !ok) return ok;
            } else if (startsWith("<!DOCTYPE")) {
                const std::size_t end = text_.find('>', pos_);
                if (end == std::string_view::npos) return fail(damaged("an unclosed document type"));
                if (text_.substr(pos_, end - pos_).find('[') != std::string_view::npos)
                    return fail(damaged("a document type with declarations of its own"));
                pos_ = end + 1;
            } else {
                return {};
            }
        }
    }

    [[gnu::noinline]] Result<Tag> readStartTag() {
        if (pos_ >= text_.size()) return fail(damaged("the end where an element should be"));
        if (text_[pos_] != '<' || pos_ + 1 >= text_.size() || !isNameCharacter(text_[pos_ + 1]))
            return fail(damaged("text where an element should be"));
        const std::size_t nameStart = ++pos_;
        while (pos_ < text_.size() && isNameCharacter(text_[pos_])) ++pos_;
        Tag tag{text_.substr(nameStart, pos_ - nameStart)};
        for (;;) {
            skipSpace();
            if (startsWith("/>")) {
                pos_ += 2;
                tag.empty = true;
                return tag;
            }
            if (startsWith(">")) {
                ++pos_;
                return tag;
            }
            // An attribute: name = "value" or 'value'.
            const std::size_t attributeStart = pos_;
            while (pos_ < text_.size() && isNameCharacter(text_[pos_])) ++pos_;
            if (pos_ == attributeStart) return fail(damaged("a malformed <", tag.name, "> tag"));
            skipSpace();
            if (!startsWith("=")) return fail(damaged("a malformed <", tag.name, "> tag"));
            ++pos_;
            skipSpace();
            if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\''))
                return fail(damaged("a malformed <", tag.name, "> tag"));
            const std::size_t close = text_.find(text_[pos_], pos_ + 1);
            if (close == std::string_view::npos || text_.substr(pos_, close - pos_).find('<') != std::string_view::npos)
                return fail(damaged("a malformed <", tag.name, "> tag"));
            pos_ = close + 1;
        }
    }

    [[gnu::noinline]] Status readEndTag(std::string_view name) {
        if (!startsWith("</") || !text_.substr(pos_ + 2).starts_with(name))
            return fail(damaged("<", name, "> without its end"));
        pos_ += 2 + name.size();
        skipSpace();
        if (!startsWith(">")) return fail(damaged("<", name, "> without its end"));
        ++pos_;
        return {};
    }

    // Appends the character that the entity or character reference at pos_ stands for.
    Status readReference(std::string& text) {
        const std::size_t end = text_.find(';', pos_);
        // The longest reference is "&#x10FFFF;" (with leading zeros refused as too long).
        if (end == std::string_view::npos || end - pos_ > 10) return fail(damaged("a malformed entity"));
        const std::string_view name = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        if (name == "amp") text += '&';
        else if (name == "lt") text += '<';
        else if (name == "gt") text += '>';
        else if (name == "quot") text += '"';
        else if (name == "apos") text += '\'';
        else if (name.starts_with("#")) {
            const bool hex = name.size() > 1 && name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t codePoint = 0;
            const auto [stop, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), codePoint, hex ? 16 : 10);
            if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size() ||
                codePoint > 0x10FFFF)
                return fail(damaged("a malformed character reference &", name, ";"));
            appendUtf8(text, codePoint);
        } else {
            return fail(damaged("an unknown entity &", name, ";"));
        }
        return {};
    }

    // The text of the element `name` up to its end tag.
    Result<std::string> readText(std::string_view name) {
        std::string text;
        for (;;) {
            std::size_t next = pos_;
            while (next < text_.size() && text_[next] != '<' && text_[next] != '&') ++next;
            if (next == text_.size()) return fail(damaged("<", name, "> without its end"));
            text.append(text_.substr(pos_, next - pos_));
            pos_ = next;
            if (text_[pos_] == '&') {
                if (auto ok = readReference(text); !ok) return fail(ok.error());
            } else if (startsWith("<![CDATA[")) {
                const std::size_t start = pos_ + 9;
                const std::size_t end = text_.find("]]>", start);
                if (end == std::string_view::npos) return fail(damaged("an unclosed CDATA section"));
                text.append(text_.substr(start, end - start));
                pos_ = end + 3;
            } else if (startsWith("<!--")) {
                pos_ += 4;
                if (auto ok = skipPast("-->", "comment"); !ok) return fail(ok.error());
            } else if (startsWith("</")) {
                if (auto ok = readEndTag(name); !ok) return fail(ok.error());
                return text;
            } else {
                return fail(damaged("an element inside <", name, ">"));
            }
        }
    }

    // The text of a <key> or <string>, checked to be storable.
    [[gnu::noinline]] Result<std::string> readCheckedText(const Tag& tag, const char* what) {
        if (tag.empty) return std::string();
        auto text = readText(tag.name);
        if (!text) return text;
        if (auto ok = checkReadText(*text, path_, what); !ok) return fail(ok.error());
        return text;
    }

    // The element `name` with no content but white space and comments.
    [[gnu::noinline]] Status readEmpty(const Tag& tag) {
        if (tag.empty) return {};
        if (auto ok = skipComments(); !ok) return ok;
        return readEndTag(tag.name);
    }

    // Reads the items of the array or dictionary `tag` up to its end tag, calling `readItem`
    // with each item's start tag.
    template <class ReadItem>
    Status readItems(const Tag& tag, ReadItem&& readItem) {
        if (tag.empty) return {};
        for (;;) {
            if (auto ok = skipComments(); !ok) return ok;
            if (startsWith("</")) return readEndTag(tag.name);
            auto itemTag = readStartTag();
            if (!itemTag) return fail(itemTag.error());
            if (auto ok = readItem(*itemTag); !ok) return ok;
        }
    }

    Result<PropertyList> readDictionary(const Tag& tag, int depth) {
        PropertyList::Dictionary dict;
        auto read = readItems(tag, [&](const Tag& keyTag) -> Status {
            if (keyTag.name != "key")
                return fail(damaged("<", keyTag.name, "> where a <key> should be"));
            auto key = readCheckedText(keyTag, "key");
            if (!key) return fail(key.error());
            auto entry = addPropertyListKey(dict, std::move(*key), path_);
            if (!entry) return fail(entry.error());
            if (auto ok = skipComments(); !ok) return ok;
            if (startsWith("</")) return fail(damaged("a <key> without its value"));
            auto valueTag = readStartTag();
            if (!valueTag) return fail(valueTag.error());
            path_.enterKey((*entry)->first);
            auto value = readValue(*valueTag, depth + 1);
            path_.leave();
            if (!value) return fail(value.error());
            (*entry)->second = std::move(*value);
            return {};
        });
        if (!read) return fail(read.error());
        return PropertyList(std::move(dict));
    }

    Result<PropertyList> readArray(const Tag& tag, int depth) {
        PropertyList::Array array;
        auto read = readItems(tag, [&](const Tag& itemTag) -> Status {
            path_.enterIndex(array.size());
            auto item = readValue(itemTag, depth + 1);
            path_.leave();
            if (!item) return fail(item.error());
            array.push_back(std::move(*item));
            return {};
        });
        if (!read) return fail(read.error());
        return PropertyList(std::move(array));
    }

    Result<PropertyList> readValue(const Tag& tag, int depth) {
        if (tag.name != "dict" && tag.name != "array") return readScalar(tag);
        if (depth >= kPropertyListMaxNesting) return fail(propertyListNestsTooDeeply(path_));
        return tag.name == "dict" ? readDictionary(tag, depth) : readArray(tag, depth);
    }

    [[gnu::noinline]] Result<PropertyList> readScalar(const Tag& tag) {
        const std::string_view name = tag.name;
        if (name == "string") {
            auto text = readCheckedText(tag, "text");
            if (!text) return fail(text.error());
            return PropertyList::fromString(std::move(*text));
        }
        if (name == "true" || name == "false") {
            if (auto ok = readEmpty(tag); !ok) return fail(ok.error());
            return PropertyList::fromBool(name == "true");
        }
        if (name == "date") return fail(unsupportedPropertyListValue("date", path_));
        if (name != "data" && name != "integer" && name != "real")
            return fail(damaged("<", name, "> where a value should be"));

        std::string text;
        if (!tag.empty) {
            auto read = readText(name);
            if (!read) return fail(read.error());
            text = std::move(*read);
        }
        if (name == "data") {
            std::erase_if(text, [](char c) { return isSpace(c); });
            auto data = base64Decode(text);
            if (!data) return fail(damaged("<data> that is not Base64"));
            return PropertyList::fromData(std::move(*data));
        }
        if (name == "integer") {
            if (auto number = parseInteger(trimmed(text))) return PropertyList::fromInteger(*number);
            return fail(damaged("an <integer> that is not a 64-bit integer"));
        }
        if (auto number = parseReal(trimmed(text))) return PropertyList::fromReal(*number);
        return fail(damaged("a <real> that is not a number"));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    PropertyListPath path_;
};

}  // namespace

Result<PropertyList> readXmlPropertyList(std::string_view text) { return XmlReader(text).read(); }

}  // namespace orvalis
