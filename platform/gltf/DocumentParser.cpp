// JSON text to the object model, on simdjson's DOM. Every known field is type-checked and
// every index checked against the list it names, so later steps can index freely.
// Unknown fields and extensions are ignored.

#include <simdjson.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/gltf/AssetLoader.h"
#include "platform/gltf/internal/LoaderSteps.h"

namespace orvalis::gltf::detail {
namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// The message names its object first when there is one: where mesh 0 and the text "primitives" is
// missing become mesh 0: "primitives" is missing. The root object has an empty where, so only the
// text remains.
Error invalid(const std::string& where, const std::string& what) {
    return loaderError(kInvalidDocument, where.empty() ? what : where + ": " + what);
}

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// What the object model's lists and texts are charged under: each is charged before it is
// made, as the lists of objects are (a document of a few megabytes may name millions).
constexpr const char* kObjectModel = "the document's objects";
// What the allocator adds to each block it hands out, at most.
constexpr std::uint64_t kBlockOverhead = 32;

// What a list of `count` values of `size` bytes takes.
std::uint64_t listStorage(std::uint64_t count, std::uint64_t size) {
    // A zero count costs nothing. Otherwise the charge is the saturated product plus one block's
    // overhead, so 1,000 eight-byte indices are charged 8,032 bytes, and an absurd count saturates
    // instead of wrapping to a small charge.
    return count == 0 ? 0 : saturatedProduct(count, size) + kBlockOverhead;
}

// What the names "<kind>_<index>" that nameUnnamedObjects gives `count` objects take beside
// the objects: those of the indices too long to fit inside their std::string get blocks of
// their own.
std::uint64_t generatedNameBytes(std::string_view kind, std::uint64_t count) {
    // inside is the capacity of an empty std::string, the longest text it holds without a heap
    // block. The loop walks name lengths by digit count and returns 0 as soon as every index fits;
    // otherwise firstLong ends as the first index that is too long. Example with a capacity of 15:
    // bufferView_ plus up to 4 digits fits, so firstLong is 10000 and 12000 buffer views are
    // charged 2000 × 64 bytes.
    static const std::size_t inside = std::string().capacity();
    std::uint64_t firstLong = 1;  // the first index whose name does not fit inside
    for (std::size_t digits = 1; kind.size() + 1 + digits <= inside; ++digits) {
        if (firstLong >= count) return 0;
        firstLong *= 10;
    }
    constexpr std::uint64_t kLongestName = 32;
    return count > firstLong ? saturatedProduct(count - firstLong, kLongestName + kBlockOverhead) : 0;
}

// What a copy of `text` takes beside the std::string that holds it: nothing while it fits
// inside (short texts), else a block of its own.
std::uint64_t textBytes(std::string_view text) {
    // A text that fits in the string's own storage adds nothing. A longer one is charged its
    // characters, the terminator and one block's overhead, so a 100-character name costs 133 bytes
    // when the capacity is below 100.
    static const std::size_t inside = std::string().capacity();
    return text.size() <= inside ? 0 : text.size() + 1 + kBlockOverhead;
}

// A direct lookup in the JSON object, used only for keys past the ones a Fields caches. An absent
// key, like any lookup failure, gives nullopt.
std::optional<element> field(const object& o, std::string_view key) {
    element e;
    if (o.at_key(key).get(e) != simdjson::SUCCESS) return std::nullopt;
    return e;
}

// Non-negative integers; integral doubles (2.0) are accepted as written by some exporters.
std::optional<std::uint64_t> asUInt(const element& e) {
    // The bound on doubles is 2^53, the range where a double holds every integer exactly. So 2.0
    // gives 2, while 2.5, -1, 1e300 and any non-number give nullopt.
    if (e.is_uint64()) return e.get_uint64().value_unsafe();
    if (e.is_int64()) {
        const std::int64_t v = e.get_int64().value_unsafe();
        if (v < 0) return std::nullopt;
        return static_cast<std::uint64_t>(v);
    }
    if (e.is_double()) {
        const double d = e.get_double().value_unsafe();
        if (d >= 0 && d <= 9007199254740992.0 && std::floor(d) == d) return static_cast<std::uint64_t>(d);
    }
    return std::nullopt;
}

// Any JSON number, whole or not, comes back as a double; strings, booleans and null give nullopt.
std::optional<double> asNumber(const element& e) {
    if (!e.is_number()) return std::nullopt;
    double d = 0;
    if (e.get_double().get(d) != simdjson::SUCCESS) return std::nullopt;
    return d;
}

// Names the object a message is about ("mesh 0 primitive 1"); the text is made only when
// a message needs it, so naming costs nothing on the good path.
struct Where {
    // Marks a label without an index, such as the normalTexture child of a material.
    static constexpr std::size_t kNoIndex = std::size_t(-1);
    // The enclosing object's Where, held by pointer, so an outer Where must outlive every inner
    // one. A Fields' children point at that Fields' own where_.
    const Where* parent = nullptr;
    // Points at text it does not own, either a literal kind or a key in the parsed JSON, and that
    // text must outlive this Where.
    std::string_view label;
    std::size_t index = kNoIndex;

    // Joins the chain from the outermost object inward, with spaces. A Where labelled primitive
    // with index 1 under mesh 0 gives mesh 0 primitive 1. The root Where is empty, so its text is
    // empty and root messages carry no prefix.
    std::string str() const {
        std::string text = parent ? parent->str() : std::string();
        if (!label.empty()) {
            if (!text.empty()) text += ' ';
            text += label;
        }
        if (index != kNoIndex) text += ' ' + std::to_string(index);
        return text;
    }
};

// Reads one object's fields with messages that name the object. The object's keys are
// gathered once, so each lookup scans a short array rather than the document's tape.
class Fields {
public:
    // Caches the first 16 key-value pairs in document order. An object with more stops caching and
    // marks overflow, so get() must fall back to a lookup in the JSON object for the rest.
    Fields(object o, Where where, const DecodeLimits& limits) : o_(o), where_(where), limits_(limits) {
        for (auto [key, value] : o) {
            if (count_ == kInline) {
                overflow_ = true;
                break;
            }
            keys_[count_] = key;
            values_[count_] = value;
            ++count_;
        }
    }
    // Deleting the copy also suppresses the implicit move, so a Fields never leaves the place
    // where the stack or std::optional::emplace built it. That keeps valid the &where_ pointer
    // that child Fields store.
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

    const object& obj() const { return o_; }
    const Where& context() const { return where_; }
    const DecodeLimits& limits() const { return limits_; }
    std::string where() const { return where_.str(); }

    bool has(std::string_view key) const { return get(key).has_value(); }

    // Scans the cached keys in order, so a key written twice among them resolves to its first
    // appearance. A miss reaches the JSON object only when the cache overflowed.
    std::optional<element> get(std::string_view key) const {
        for (std::size_t i = 0; i < count_; ++i)
            if (keys_[i] == key) return values_[i];
        if (overflow_) return field(o_, key);
        return std::nullopt;
    }

    // An absent key leaves out untouched and succeeds unless required. Accepted values run from 0
    // to half of size_t's range; -1, 1.5, a string or a larger number fail as not a non-negative
    // integer.
    Status uint(std::string_view key, std::size_t& out, bool required = false) const {
        auto e = get(key);
        if (!e) return required ? fail(invalid(where(), quoted(key) + " is missing")) : Status{};
        auto v = asUInt(*e);
        if (!v || *v > std::numeric_limits<std::size_t>::max() / 2)
            return fail(invalid(where(), quoted(key) + " must be a non-negative integer"));
        out = static_cast<std::size_t>(*v);
        return {};
    }
    // Sets out only when the key is present, so an absent key keeps whatever out held.
    Status uintOpt(std::string_view key, std::optional<std::size_t>& out) const {
        if (!has(key)) return {};
        std::size_t v = 0;
        if (auto s = uint(key, v); !s) return s;
        out = v;
        return {};
    }
    // An index into a list of `size` objects called `kind`.
    Status ref(std::string_view key, std::size_t size, const char* kind, Ref& out, bool required = false) const {
        // An absent optional key writes nullopt into out, clearing any earlier value. A present
        // value must be below size: with 3 buffers, an index of 3 fails as a buffer that does not
        // exist.
        std::optional<std::size_t> v;
        if (required && !has(key)) return fail(invalid(where(), quoted(key) + " is missing"));
        if (auto s = uintOpt(key, v); !s) return s;
        if (v && *v >= size)
            return fail(invalid(where(), "refers to " + std::string(kind) + " " + std::to_string(*v) +
                                            ", which does not exist"));
        out = v;
        return {};
    }
    Status refRequired(std::string_view key, std::size_t size, const char* kind, std::size_t& out) const {
        // Passing required makes ref fail on an absent key, so r always holds a value when ref
        // succeeds.
        Ref r;
        if (auto s = ref(key, size, kind, r, true); !s) return s;
        out = *r;
        return {};
    }
    template <class T>
    Status number(std::string_view key, T& out) const {
        // An absent key keeps the value the caller gave out. A present non-number, null included,
        // fails. The double is narrowed to T by a plain cast.
        auto e = get(key);
        if (!e) return {};
        auto v = asNumber(*e);
        if (!v) return fail(invalid(where(), quoted(key) + " must be a number"));
        out = static_cast<T>(*v);
        return {};
    }
    template <class T>
    Status numberOpt(std::string_view key, std::optional<T>& out) const {
        if (!has(key)) return {};
        T v{};
        if (auto s = number(key, v); !s) return s;
        out = v;
        return {};
    }
    Status boolean(std::string_view key, bool& out) const {
        // Only JSON true or false are accepted; 0 and 1 fail.
        auto e = get(key);
        if (!e) return {};
        if (!e->is_bool()) return fail(invalid(where(), quoted(key) + " must be true or false"));
        out = e->get_bool().value_unsafe();
        return {};
    }
    // The copy's heap block, if the text needs one, is charged before the copy is made. A failed
    // charge returns the budget error, not an invalid-document one, and out stays as it was.
    Status string(std::string_view key, std::string& out, bool required = false) const {
        auto e = get(key);
        if (!e) return required ? fail(invalid(where(), quoted(key) + " is missing")) : Status{};
        if (!e->is_string()) return fail(invalid(where(), quoted(key) + " must be a string"));
        const std::string_view text = e->get_string().value_unsafe();
        if (auto charged = charge(limits_, textBytes(text), kObjectModel); !charged) return charged;
        out = std::string(text);
        return {};
    }
    Status stringOpt(std::string_view key, std::optional<std::string>& out) const {
        if (!has(key)) return {};
        std::string v;
        if (auto s = string(key, v); !s) return s;
        out = std::move(v);
        return {};
    }
    template <class T, std::size_t N>
    Status numbers(std::string_view key, std::array<T, N>& out) const {
        auto e = get(key);
        if (!e) return {};
        array a;
        if (e->get_array().get(a) != simdjson::SUCCESS || a.size() != N)
            return fail(invalid(where(), quoted(key) + " must be an array of " + std::to_string(N) + " numbers"));
        std::size_t i = 0;
        for (element item : a) {
            auto v = asNumber(item);
            if (!v) return fail(invalid(where(), quoted(key) + " must be an array of " + std::to_string(N) + " numbers"));
            out[i++] = static_cast<T>(*v);
        }
        return {};
    }
    template <class T>
    Status numberList(std::string_view key, std::vector<T>& out) const {
        auto e = get(key);
        if (!e) return {};
        array a;
        if (e->get_array().get(a) != simdjson::SUCCESS)
            return fail(invalid(where(), quoted(key) + " must be an array of numbers"));
        if (auto charged = charge(limits_, listStorage(a.size(), sizeof(T)), kObjectModel); !charged) return charged;
        out.reserve(a.size());
        for (element item : a) {
            auto v = asNumber(item);
            if (!v) return fail(invalid(where(), quoted(key) + " must be an array of numbers"));
            out.push_back(static_cast<T>(*v));
        }
        return {};
    }
    Status refList(std::string_view key, std::size_t size, const char* kind, std::vector<std::size_t>& out,
                   bool required = false) const {
        auto e = get(key);
        if (!e) return required ? fail(invalid(where(), quoted(key) + " is missing")) : Status{};
        array a;
        if (e->get_array().get(a) != simdjson::SUCCESS)
            return fail(invalid(where(), quoted(key) + " must be an array of indices"));
        if (auto charged = charge(limits_, listStorage(a.size(), sizeof(std::size_t)), kObjectModel); !charged)
            return charged;
        out.reserve(a.size());
        for (element item : a) {
            auto v = asUInt(item);
            if (!v) return fail(invalid(where(), quoted(key) + " must be an array of indices"));
            if (*v >= size)
                return fail(invalid(where(), "refers to " + std::string(kind) + " " + std::to_string(*v) +
                                                ", which does not exist"));
            out.push_back(static_cast<std::size_t>(*v));
        }
        return {};
    }
    // The object under `key`, named after its key ("material 0 normalTexture").
    Status child(std::string_view key, std::optional<Fields>& out) const {
        auto e = get(key);
        if (!e) return {};
        object c;
        if (e->get_object().get(c) != simdjson::SUCCESS)
            return fail(invalid(where(), quoted(key) + " must be an object"));
        out.emplace(c, Where{&where_, key}, limits_);
        return {};
    }
    // The object under "extensions" → `name`, when present ("material 0 KHR_...").
    Status extension(std::string_view name, std::optional<Fields>& out) const {
        auto e = get("extensions");
        if (!e) return {};
        object extensions;
        if (e->get_object().get(extensions) != simdjson::SUCCESS)
            return fail(invalid(where(), "\"extensions\" must be an object"));
        element value;
        if (extensions.at_key(name).get(value) != simdjson::SUCCESS) return {};
        object c;
        if (value.get_object().get(c) != simdjson::SUCCESS)
            return fail(invalid(where(), quoted(name) + " must be an object"));
        out.emplace(c, Where{&where_, name}, limits_);
        return {};
    }

private:
    // Objects with up to this many keys are looked up without touching the JSON object again.
    static constexpr std::size_t kInline = 16;
    object o_;
    Where where_;
    // A reference to the caller's limits, which must outlive this Fields and every child made from
    // it.
    const DecodeLimits& limits_;
    // Views into the parsed document, valid only while the simdjson parser that made them lives.
    std::array<std::string_view, kInline> keys_;
    std::array<element, kInline> values_;
    std::size_t count_ = 0;
    bool overflow_ = false;
};

// Evaluates expr once and, on failure, returns its error through fail() from the enclosing
// function. The do-while makes it a single statement, so an unbraced if such as if (meshopt)
// GLTF_TRY(...) works.
#define GLTF_TRY(expr)                                   \
    do {                                                 \
        if (auto status_ = (expr); !status_)             \
            return ::orvalis::fail(std::move(status_.error())); \
    } while (0)

// The length of each list, taken before any list is read. A reference can then be checked against
// a list not yet read, such as a skin's joints, which are read before any node. variants counts
// the variant names read.
struct Counts {
    std::size_t buffers = 0, bufferViews = 0, accessors = 0, meshes = 0, materials = 0, textures = 0,
                images = 0, samplers = 0, cameras = 0, lights = 0, skins = 0, nodes = 0, scenes = 0,
                animations = 0, variants = 0;
};

// Calls `each(fields, index)` for every member of the list under `key` of `parent`; the
// members are named "<kind> <index>" under `context` (none for the document's own lists).
template <class Each>
Status forEachObject(const Fields& parent, std::string_view key, const Where* context, const char* kind,
                     const Each& each) {
    // An absent key does nothing. A value that is not an array fails, and so does a member that is
    // not an object, named by kind and position, such as buffer view 2. The first failure stops
    // the walk. A member's Where and Fields live only for one call of each.
    auto e = parent.get(key);
    if (!e) return {};
    array a;
    if (e->get_array().get(a) != simdjson::SUCCESS)
        return fail(invalid(parent.where(), quoted(key) + " must be an array"));
    std::size_t i = 0;
    for (element item : a) {
        object o;
        const Where where{context, kind, i};
        if (item.get_object().get(o) != simdjson::SUCCESS) return fail(invalid(where.str(), "must be an object"));
        const Fields fields(o, where, parent.limits());
        GLTF_TRY(each(fields, i));
        ++i;
    }
    return {};
}

// The length used to size and charge a list before it is read: 0 when absent, an error when the
// value is not an array.
Result<std::size_t> listSize(const Fields& parent, std::string_view key) {
    auto e = parent.get(key);
    if (!e) return std::size_t{0};
    array a;
    if (e->get_array().get(a) != simdjson::SUCCESS)
        return fail(invalid(parent.where(), quoted(key) + " must be an array"));
    return a.size();
}

Status readName(const Fields& f, std::string& name) { return f.string("name", name); }

// Charges the list of strings, then each long text before it is copied. Any member that is not a
// string fails the whole list.
Status readStringList(const Fields& f, std::string_view key, std::vector<std::string>& out) {
    auto e = f.get(key);
    if (!e) return {};
    array a;
    if (e->get_array().get(a) != simdjson::SUCCESS)
        return fail(invalid(f.where(), quoted(key) + " must be an array of strings"));
    GLTF_TRY(charge(f.limits(), listStorage(a.size(), sizeof(std::string)), kObjectModel));
    out.reserve(a.size());
    for (element item : a) {
        if (!item.is_string()) return fail(invalid(f.where(), quoted(key) + " must be an array of strings"));
        const std::string_view text = item.get_string().value_unsafe();
        GLTF_TRY(charge(f.limits(), textBytes(text), kObjectModel));
        out.emplace_back(text);
    }
    return {};
}

// The extensions that a document may require: the pipeline knows how to honour these.
// Emissive strength goes by two names: exporters write the registered
// "KHR_materials_emissive_strength"; the shorter one is accepted as well.
constexpr std::array<std::string_view, 23> kSupportedRequired = {
    "EXT_meshopt_compression",       "EXT_mesh_gpu_instancing",    "EXT_texture_webp",
    "KHR_emissive_strength",         "KHR_materials_emissive_strength",
    "KHR_lights_punctual",           "KHR_materials_anisotropy",
    "KHR_materials_clearcoat",       "KHR_materials_diffuse_transmission",
    "KHR_materials_dispersion",      "KHR_materials_ior",          "KHR_materials_iridescence",
    "KHR_materials_sheen",           "KHR_materials_specular",     "KHR_materials_transmission",
    "KHR_materials_unlit",           "KHR_materials_variants",     "KHR_materials_volume",
    "KHR_mesh_quantization",         "KHR_texture_transform",      "KHR_materials_pbrSpecularGlossiness",
    "KHR_texture_basisu",            "KHR_draco_mesh_compression",
};

// Fills one Asset from the top-level Fields in the order run() sets. countLists fills counts_, and
// every reference check after it reads those counts.
class Parser {
public:
    Parser(const Fields& root, Asset& asset) : root_(root), asset_(asset) {}

    // The order matters. The version is checked before anything else, required extensions before
    // any object list is charged or read, and countLists runs before the reads whose reference
    // checks use its counts. Example: a required KHR_example fails with kUnsupportedExtension
    // before any object list is read.
    Status run() {
        GLTF_TRY(readAssetInfo());
        GLTF_TRY(readStringList(root_, "extensionsUsed", asset_.extensionsUsed));
        GLTF_TRY(readStringList(root_, "extensionsRequired", asset_.extensionsRequired));
        // Each required name is matched exactly against the supported list, and the first one that
        // is not there stops the load.
        for (const std::string& name : asset_.extensionsRequired) {
            bool known = false;
            for (auto supported : kSupportedRequired) known = known || supported == name;
            if (!known)
                return fail(loaderError(kUnsupportedExtension,
                                        "The glTF extension \u201c" + name + "\u201d is required but not supported."));
        }
        GLTF_TRY(countLists());
        GLTF_TRY(readBuffers());
        GLTF_TRY(readBufferViews());
        GLTF_TRY(readAccessors());
        GLTF_TRY(readImages());
        GLTF_TRY(readSamplers());
        GLTF_TRY(readTextures());
        GLTF_TRY(readMaterials());
        GLTF_TRY(readMeshes());
        GLTF_TRY(readCameras());
        GLTF_TRY(readLights());
        GLTF_TRY(readSkins());
        GLTF_TRY(readNodes());
        GLTF_TRY(readScenes());
        GLTF_TRY(readAnimations());
        return {};
    }

private:
    // Charges a list of `count` values of `size` bytes before it is made.
    Status chargeList(std::size_t count, std::size_t size) {
        return charge(asset_.limits, listStorage(count, size), kObjectModel);
    }
    // Charges the (name, index) pairs of a JSON object before they are copied.
    Status chargePairs(const object& o, std::size_t size) {
        // Charges the vector of pairs for the object's key count, then each key whose copy needs
        // its own heap block. An attribute map with 40 keys is charged for 40 elements plus one
        // block's overhead before any key is copied.
        GLTF_TRY(chargeList(o.size(), size));
        for (auto [name, value] : o) GLTF_TRY(charge(asset_.limits, textBytes(name), kObjectModel));
        return {};
    }

    // asset and its version are required. The version must begin with "2.", and minVersion, when
    // given, must be exactly "2.0". So version 2.1 passes, version 1.0 fails, and minVersion 2.1
    // fails.
    Status readAssetInfo() {
        std::optional<Fields> info;
        GLTF_TRY(root_.child("asset", info));
        if (!info) return fail(invalid("", "the document has no \"asset\" object"));
        GLTF_TRY(info->string("version", asset_.info.version, true));
        GLTF_TRY(info->string("minVersion", asset_.info.minVersion));
        GLTF_TRY(info->string("generator", asset_.info.generator));
        GLTF_TRY(info->string("copyright", asset_.info.copyright));
        if (asset_.info.version.rfind("2.", 0) != 0)
            return fail(loaderError(kInvalidDocument, "glTF version " + asset_.info.version + " is not supported."));
        if (!asset_.info.minVersion.empty() && asset_.info.minVersion != "2.0")
            return fail(loaderError(kInvalidDocument,
                                    "glTF minimum version " + asset_.info.minVersion + " is not supported."));
        return {};
    }

    // Records every list length and reads the variant names in full, because primitives check
    // their mappings against that count. It then checks the default scene index and charges all
    // object lists and generated names in one charge before any list is made.
    Status countLists() {
        auto size = [&](std::string_view key, std::size_t& out) -> Status {
            auto n = listSize(root_, key);
            if (!n) return fail(n.error());
            out = *n;
            return {};
        };
        GLTF_TRY(size("buffers", counts_.buffers));
        GLTF_TRY(size("bufferViews", counts_.bufferViews));
        GLTF_TRY(size("accessors", counts_.accessors));
        GLTF_TRY(size("meshes", counts_.meshes));
        GLTF_TRY(size("materials", counts_.materials));
        GLTF_TRY(size("textures", counts_.textures));
        GLTF_TRY(size("images", counts_.images));
        GLTF_TRY(size("samplers", counts_.samplers));
        GLTF_TRY(size("cameras", counts_.cameras));
        GLTF_TRY(size("skins", counts_.skins));
        GLTF_TRY(size("nodes", counts_.nodes));
        GLTF_TRY(size("scenes", counts_.scenes));
        GLTF_TRY(size("animations", counts_.animations));

        // Lights count only when the KHR_lights_punctual extension is present. readLights relies
        // on a non-zero count meaning the extension exists.
        std::optional<Fields> lightsExt;
        GLTF_TRY(root_.extension("KHR_lights_punctual", lightsExt));
        if (lightsExt) {
            auto n = listSize(*lightsExt, "lights");
            if (!n) return fail(n.error());
            counts_.lights = *n;
        }
        std::optional<Fields> variantsExt;
        GLTF_TRY(root_.extension("KHR_materials_variants", variantsExt));
        if (variantsExt) {
            auto variants = listSize(*variantsExt, "variants");
            if (!variants) return fail(variants.error());
            // Variants are read here, not just counted. An unnamed variant becomes an empty
            // string, and the number of names read becomes counts_.variants.
            GLTF_TRY(chargeList(*variants, sizeof(std::string)));
            asset_.variants.reserve(*variants);
            GLTF_TRY(forEachObject(*variantsExt, "variants", nullptr, "variant", [&](const Fields& f, std::size_t) -> Status {
                std::string name;
                GLTF_TRY(f.string("name", name));
                asset_.variants.push_back(std::move(name));
                return {};
            }));
        }
        counts_.variants = asset_.variants.size();
        // The default scene is checked against the scene count here; when it is absent,
        // defaultScene becomes empty.
        GLTF_TRY(root_.ref("scene", counts_.scenes, "scene", asset_.defaultScene));
        // The lists are made at their full length before they are read.
        const std::uint64_t listBytes =
            counts_.buffers * sizeof(Buffer) + counts_.bufferViews * sizeof(BufferView) +
            counts_.accessors * sizeof(Accessor) + counts_.meshes * sizeof(Mesh) +
            counts_.materials * sizeof(Material) + counts_.textures * sizeof(Texture) +
            counts_.images * sizeof(Image) + counts_.samplers * sizeof(Sampler) + counts_.cameras * sizeof(Camera) +
            counts_.lights * sizeof(Light) + counts_.skins * sizeof(Skin) + counts_.nodes * sizeof(Node) +
            counts_.scenes * sizeof(Scene) + counts_.animations * sizeof(Animation);
        // And the names that unnamed objects get once the asset is built.
        const std::pair<const char*, std::size_t> kinds[] = {
            {"buffer", counts_.buffers}, {"bufferView", counts_.bufferViews}, {"accessor", counts_.accessors},
            {"mesh", counts_.meshes},    {"material", counts_.materials},     {"texture", counts_.textures},
            {"image", counts_.images},   {"sampler", counts_.samplers},       {"camera", counts_.cameras},
            {"light", counts_.lights},   {"skin", counts_.skins},             {"node", counts_.nodes},
            {"scene", counts_.scenes},   {"animation", counts_.animations}};
        // Variants are not among these kinds, as nameUnnamedObjects gives them no names.
        std::uint64_t nameBytes = 0;
        for (const auto& [kind, count] : kinds) nameBytes += generatedNameBytes(kind, count);
        // One charge covers the lists and names together. A document listing a million empty nodes
        // is charged for a million Node objects here, so a budget too small for them fails before
        // any is made.
        GLTF_TRY(charge(asset_.limits, listBytes + nameBytes, kObjectModel));
        return {};
    }

    // The list is made at full length first and filled by position, so the document's buffer i is
    // asset.buffers[i]. byteLength is required, uri is optional, and the meshopt fallback flag is
    // read only under its extension.
    Status readBuffers() {
        asset_.buffers.resize(counts_.buffers);
        return forEachObject(root_, "buffers", nullptr, "buffer", [&](const Fields& f, std::size_t i) -> Status {
            Buffer& b = asset_.buffers[i];
            GLTF_TRY(readName(f, b.name));
            GLTF_TRY(f.stringOpt("uri", b.uri));
            GLTF_TRY(f.uint("byteLength", b.byteLength, true));
            std::optional<Fields> meshopt;
            GLTF_TRY(f.extension("EXT_meshopt_compression", meshopt));
            if (meshopt) GLTF_TRY(meshopt->boolean("fallback", b.isMeshoptFallback));
            return {};
        });
    }

    Status readBufferViews() {
        asset_.bufferViews.resize(counts_.bufferViews);
        return forEachObject(root_, "bufferViews", nullptr, "buffer view", [&](const Fields& f, std::size_t i) -> Status {
            BufferView& v = asset_.bufferViews[i];
            GLTF_TRY(readName(f, v.name));
            GLTF_TRY(f.refRequired("buffer", counts_.buffers, "buffer", v.buffer));
            GLTF_TRY(f.uint("byteOffset", v.byteOffset));
            GLTF_TRY(f.uint("byteLength", v.byteLength, true));
            GLTF_TRY(f.uintOpt("byteStride", v.byteStride));
            // A present byteStride must be a multiple of 4 from 4 to 252: 12 passes, while 2, 6
            // and 256 fail.
            if (v.byteStride && (*v.byteStride < 4 || *v.byteStride > 252 || *v.byteStride % 4 != 0))
                return fail(invalid(f.where(), "\"byteStride\" must be a multiple of 4 from 4 to 252"));
            std::optional<std::size_t> target;
            GLTF_TRY(f.uintOpt("target", target));
            // target is stored only when present, and its value is not checked.
            if (target) v.target = static_cast<std::uint32_t>(*target);

            std::optional<Fields> m;
            GLTF_TRY(f.extension("EXT_meshopt_compression", m));
            // The meshopt extension needs its own buffer, byteLength, byteStride, count and mode;
            // filter defaults to NONE. A mode or filter outside the listed words fails the load.
            if (m) {
                MeshoptCompression c;
                GLTF_TRY(m->refRequired("buffer", counts_.buffers, "buffer", c.buffer));
                GLTF_TRY(m->uint("byteOffset", c.byteOffset));
                GLTF_TRY(m->uint("byteLength", c.byteLength, true));
                GLTF_TRY(m->uint("byteStride", c.byteStride, true));
                GLTF_TRY(m->uint("count", c.count, true));
                std::string mode, filter = "NONE";
                GLTF_TRY(m->string("mode", mode, true));
                GLTF_TRY(m->string("filter", filter));
                if (mode == "ATTRIBUTES") c.mode = MeshoptMode::Attributes;
                else if (mode == "TRIANGLES") c.mode = MeshoptMode::Triangles;
                else if (mode == "INDICES") c.mode = MeshoptMode::Indices;
                else return fail(invalid(m->where(), "unknown \"mode\" " + mode));
                if (filter == "NONE") c.filter = MeshoptFilter::None;
                else if (filter == "OCTAHEDRAL") c.filter = MeshoptFilter::Octahedral;
                else if (filter == "QUATERNION") c.filter = MeshoptFilter::Quaternion;
                else if (filter == "EXPONENTIAL") c.filter = MeshoptFilter::Exponential;
                else return fail(invalid(m->where(), "unknown \"filter\" " + filter));
                v.meshopt = c;
            }
            return {};
        });
    }

    // The key is required. Only the six listed codes are accepted, and the code itself becomes the
    // ComponentType, so 5124 or any other number fails as unknown.
    static Status componentType(const Fields& f, std::string_view key, ComponentType& out) {
        std::size_t value = 0;
        GLTF_TRY(f.uint(key, value, true));
        switch (value) {
            case 5120: case 5121: case 5122: case 5123: case 5125: case 5126:
                out = static_cast<ComponentType>(value);
                return {};
            default:
                return fail(invalid(f.where(), "unknown " + quoted(key) + " " + std::to_string(value)));
        }
    }

    // bufferView is optional; count and type are required. min and max are read as number lists of
    // any length, and whether their length agrees with type is not checked here.
    Status readAccessors() {
        asset_.accessors.resize(counts_.accessors);
        return forEachObject(root_, "accessors", nullptr, "accessor", [&](const Fields& f, std::size_t i) -> Status {
            Accessor& a = asset_.accessors[i];
            GLTF_TRY(readName(f, a.name));
            GLTF_TRY(f.ref("bufferView", counts_.bufferViews, "buffer view", a.bufferView));
            GLTF_TRY(f.uint("byteOffset", a.byteOffset));
            GLTF_TRY(componentType(f, "componentType", a.componentType));
            GLTF_TRY(f.boolean("normalized", a.normalized));
            // count may be 0, and no byte range is checked here.
            GLTF_TRY(f.uint("count", a.count, true));
            std::string type;
            GLTF_TRY(f.string("type", type, true));
            // type must match one of these words exactly: SCALAR passes, scalar fails.
            static constexpr std::pair<std::string_view, AccessorType> kTypes[] = {
                {"SCALAR", AccessorType::Scalar}, {"VEC2", AccessorType::Vec2}, {"VEC3", AccessorType::Vec3},
                {"VEC4", AccessorType::Vec4},     {"MAT2", AccessorType::Mat2}, {"MAT3", AccessorType::Mat3},
                {"MAT4", AccessorType::Mat4}};
            bool found = false;
            for (const auto& [text, value] : kTypes)
                if (text == type) a.type = value, found = true;
            if (!found) return fail(invalid(f.where(), "unknown \"type\" " + type));
            GLTF_TRY(f.numberList("min", a.min));
            GLTF_TRY(f.numberList("max", a.max));

            std::optional<Fields> sparse;
            GLTF_TRY(f.child("sparse", sparse));
            // A sparse accessor needs count, indices and values. Its indices must be unsigned
            // byte, short or int, and both parts must name a buffer view.
            if (sparse) {
                Sparse s;
                GLTF_TRY(sparse->uint("count", s.count, true));
                std::optional<Fields> indices, values;
                GLTF_TRY(sparse->child("indices", indices));
                GLTF_TRY(sparse->child("values", values));
                if (!indices) return fail(invalid(sparse->where(), "\"indices\" is missing"));
                if (!values) return fail(invalid(sparse->where(), "\"values\" is missing"));
                GLTF_TRY(indices->refRequired("bufferView", counts_.bufferViews, "buffer view", s.indices.bufferView));
                GLTF_TRY(indices->uint("byteOffset", s.indices.byteOffset));
                GLTF_TRY(componentType(*indices, "componentType", s.indices.componentType));
                if (s.indices.componentType != ComponentType::UnsignedByte &&
                    s.indices.componentType != ComponentType::UnsignedShort &&
                    s.indices.componentType != ComponentType::UnsignedInt)
                    return fail(invalid(indices->where(), "\"componentType\" must be an unsigned integer type"));
                GLTF_TRY(values->refRequired("bufferView", counts_.bufferViews, "buffer view", s.values.bufferView));
                GLTF_TRY(values->uint("byteOffset", s.values.byteOffset));
                a.sparse = s;
            }
            return {};
        });
    }

    // uri and bufferView exclude each other; an image with neither passes here.
    Status readImages() {
        asset_.images.resize(counts_.images);
        return forEachObject(root_, "images", nullptr, "image", [&](const Fields& f, std::size_t i) -> Status {
            Image& image = asset_.images[i];
            GLTF_TRY(readName(f, image.name));
            GLTF_TRY(f.stringOpt("uri", image.uri));
            GLTF_TRY(f.ref("bufferView", counts_.bufferViews, "buffer view", image.bufferView));
            GLTF_TRY(f.string("mimeType", image.mimeType));
            if (image.uri && image.bufferView)
                return fail(invalid(f.where(), "has both \"uri\" and \"bufferView\""));
            return {};
        });
    }

    // Each filter and wrap value is copied only when present, so absent ones keep the Sampler's
    // own values. The numbers are not checked against any list.
    Status readSamplers() {
        asset_.samplers.resize(counts_.samplers);
        return forEachObject(root_, "samplers", nullptr, "sampler", [&](const Fields& f, std::size_t i) -> Status {
            Sampler& s = asset_.samplers[i];
            GLTF_TRY(readName(f, s.name));
            std::optional<std::size_t> mag, min, wrapS, wrapT;
            GLTF_TRY(f.uintOpt("magFilter", mag));
            GLTF_TRY(f.uintOpt("minFilter", min));
            GLTF_TRY(f.uintOpt("wrapS", wrapS));
            GLTF_TRY(f.uintOpt("wrapT", wrapT));
            if (mag) s.magFilter = static_cast<std::uint32_t>(*mag);
            if (min) s.minFilter = static_cast<std::uint32_t>(*min);
            if (wrapS) s.wrapS = static_cast<std::uint32_t>(*wrapS);
            if (wrapT) s.wrapT = static_cast<std::uint32_t>(*wrapT);
            return {};
        });
    }

    // source and the EXT_texture_webp and KHR_texture_basisu sources are each an optional image
    // index checked against the image count.
    Status readTextures() {
        asset_.textures.resize(counts_.textures);
        return forEachObject(root_, "textures", nullptr, "texture", [&](const Fields& f, std::size_t i) -> Status {
            Texture& t = asset_.textures[i];
            GLTF_TRY(readName(f, t.name));
            GLTF_TRY(f.ref("sampler", counts_.samplers, "sampler", t.sampler));
            GLTF_TRY(f.ref("source", counts_.images, "image", t.source));
            std::optional<Fields> webp, basisu;
            GLTF_TRY(f.extension("EXT_texture_webp", webp));
            GLTF_TRY(f.extension("KHR_texture_basisu", basisu));
            if (webp) GLTF_TRY(webp->ref("source", counts_.images, "image", t.webpSource));
            if (basisu) GLTF_TRY(basisu->ref("source", counts_.images, "image", t.basisuSource));
            return {};
        });
    }

    // An absent key leaves out untouched; a present one needs index. scaleKey names the extra
    // number of a slot, scale for normal maps and strength for occlusion, and both are read into
    // info.scale. Without scaleKey, info.scale keeps its initial value.
    Status textureInfo(const Fields& parent, std::string_view key, std::optional<TextureInfo>& out,
                       std::string_view scaleKey = {}) {
        std::optional<Fields> f;
        GLTF_TRY(parent.child(key, f));
        if (!f) return {};
        TextureInfo info;
        GLTF_TRY(f->refRequired("index", counts_.textures, "texture", info.texture));
        GLTF_TRY(f->uint("texCoord", info.texCoord));
        if (!scaleKey.empty()) GLTF_TRY(f->number(scaleKey, info.scale));
        std::optional<Fields> transform;
        GLTF_TRY(f->extension("KHR_texture_transform", transform));
        // The transform's own texCoord is stored in the transform, apart from info.texCoord.
        if (transform) {
            TextureTransform t;
            GLTF_TRY(transform->numbers("offset", t.offset));
            GLTF_TRY(transform->number("rotation", t.rotation));
            GLTF_TRY(transform->numbers("scale", t.scale));
            GLTF_TRY(transform->uintOpt("texCoord", t.texCoord));
            info.transform = t;
        }
        out = info;
        return {};
    }

    // When pbrMetallicRoughness is absent, the material's metallic-roughness values keep their
    // initial values. alphaMode defaults to OPAQUE and must be OPAQUE, MASK or BLEND.
    Status readMaterials() {
        asset_.materials.resize(counts_.materials);
        return forEachObject(root_, "materials", nullptr, "material", [&](const Fields& f, std::size_t i) -> Status {
            Material& m = asset_.materials[i];
            GLTF_TRY(readName(f, m.name));
            std::optional<Fields> pbr;
            GLTF_TRY(f.child("pbrMetallicRoughness", pbr));
            if (pbr) {
                auto& p = m.pbrMetallicRoughness;
                GLTF_TRY(pbr->numbers("baseColorFactor", p.baseColorFactor));
                GLTF_TRY(textureInfo(*pbr, "baseColorTexture", p.baseColorTexture));
                GLTF_TRY(pbr->number("metallicFactor", p.metallicFactor));
                GLTF_TRY(pbr->number("roughnessFactor", p.roughnessFactor));
                GLTF_TRY(textureInfo(*pbr, "metallicRoughnessTexture", p.metallicRoughnessTexture));
            }
            GLTF_TRY(textureInfo(f, "normalTexture", m.normalTexture, "scale"));
            GLTF_TRY(textureInfo(f, "occlusionTexture", m.occlusionTexture, "strength"));
            GLTF_TRY(textureInfo(f, "emissiveTexture", m.emissiveTexture));
            GLTF_TRY(f.numbers("emissiveFactor", m.emissiveFactor));
            std::string alphaMode = "OPAQUE";
            GLTF_TRY(f.string("alphaMode", alphaMode));
            if (alphaMode == "OPAQUE") m.alphaMode = AlphaMode::Opaque;
            else if (alphaMode == "MASK") m.alphaMode = AlphaMode::Mask;
            else if (alphaMode == "BLEND") m.alphaMode = AlphaMode::Blend;
            else return fail(invalid(f.where(), "unknown \"alphaMode\" " + alphaMode));
            GLTF_TRY(f.number("alphaCutoff", m.alphaCutoff));
            GLTF_TRY(f.boolean("doubleSided", m.doubleSided));
            return readMaterialExtensions(f, m);
        });
    }

    // Reads the material extension `name` when the material has it: `read` fills a value
    // that starts from the extension's defaults (`initial`), which then becomes `out`.
    template <class T, class Read>
    static Status materialExtension(const Fields& f, std::string_view name, std::optional<T>& out, Read read,
                                    T initial = T{}) {
        std::optional<Fields> e;
        GLTF_TRY(f.extension(name, e));
        if (!e) return {};
        GLTF_TRY(read(*e, initial));
        out = std::move(initial);
        return {};
    }

    Status readMaterialExtensions(const Fields& f, Material& m) {
        GLTF_TRY(materialExtension(f, "KHR_materials_pbrSpecularGlossiness", m.pbrSpecularGlossiness,
                                   [&](const Fields& e, PbrSpecularGlossiness& sg) -> Status {
            GLTF_TRY(e.numbers("diffuseFactor", sg.diffuseFactor));
            GLTF_TRY(textureInfo(e, "diffuseTexture", sg.diffuseTexture));
            GLTF_TRY(e.numbers("specularFactor", sg.specularFactor));
            GLTF_TRY(e.number("glossinessFactor", sg.glossinessFactor));
            return textureInfo(e, "specularGlossinessTexture", sg.specularGlossinessTexture);
        }));
        std::optional<Fields> unlit;
        GLTF_TRY(f.extension("KHR_materials_unlit", unlit));
        // unlit depends only on whether the extension is present; its contents are not read.
        m.unlit = unlit.has_value();
        // The registered name first; a material that carries both is read from that one.
        for (const char* name : {"KHR_materials_emissive_strength", "KHR_emissive_strength"}) {
            GLTF_TRY(materialExtension(
                f, name, m.emissiveStrength,
                [](const Fields& e, float& strength) { return e.number("emissiveStrength", strength); }, 1.f));
            // Stop once one name gave a value. A material carrying only KHR_emissive_strength with
            // emissiveStrength 5 finds nothing on the first pass and gets 5 on the second.
            if (m.emissiveStrength) break;
        }
        GLTF_TRY(materialExtension(f, "KHR_materials_clearcoat", m.clearcoat,
                                   [&](const Fields& e, Clearcoat& c) -> Status {
            GLTF_TRY(e.number("clearcoatFactor", c.clearcoatFactor));
            GLTF_TRY(textureInfo(e, "clearcoatTexture", c.clearcoatTexture));
            GLTF_TRY(e.number("clearcoatRoughnessFactor", c.clearcoatRoughnessFactor));
            GLTF_TRY(textureInfo(e, "clearcoatRoughnessTexture", c.clearcoatRoughnessTexture));
            return textureInfo(e, "clearcoatNormalTexture", c.clearcoatNormalTexture, "scale");
        }));
        GLTF_TRY(materialExtension(f, "KHR_materials_sheen", m.sheen,
                                   [&](const Fields& e, Sheen& s) -> Status {
            GLTF_TRY(e.numbers("sheenColorFactor", s.sheenColorFactor));
            GLTF_TRY(textureInfo(e, "sheenColorTexture", s.sheenColorTexture));
            GLTF_TRY(e.number("sheenRoughnessFactor", s.sheenRoughnessFactor));
            return textureInfo(e, "sheenRoughnessTexture", s.sheenRoughnessTexture);
        }));
        GLTF_TRY(materialExtension(f, "KHR_materials_specular", m.specular,
                                   [&](const Fields& e, Specular& s) -> Status {
            GLTF_TRY(e.number("specularFactor", s.specularFactor));
            GLTF_TRY(textureInfo(e, "specularTexture", s.specularTexture));
            GLTF_TRY(e.numbers("specularColorFactor", s.specularColorFactor));
            return textureInfo(e, "specularColorTexture", s.specularColorTexture);
        }));
        GLTF_TRY(materialExtension(
            f, "KHR_materials_ior", m.ior, [](const Fields& e, float& ior) { return e.number("ior", ior); }, 1.5f));
        GLTF_TRY(materialExtension(f, "KHR_materials_transmission", m.transmission,
                                   [&](const Fields& e, Transmission& t) -> Status {
            GLTF_TRY(e.number("transmissionFactor", t.transmissionFactor));
            return textureInfo(e, "transmissionTexture", t.transmissionTexture);
        }));
        GLTF_TRY(materialExtension(f, "KHR_materials_volume", m.volume,
                                   [&](const Fields& e, Volume& v) -> Status {
            GLTF_TRY(e.number("thicknessFactor", v.thicknessFactor));
            GLTF_TRY(textureInfo(e, "thicknessTexture", v.thicknessTexture));
            GLTF_TRY(e.numberOpt("attenuationDistance", v.attenuationDistance));
            return e.numbers("attenuationColor", v.attenuationColor);
        }));
        GLTF_TRY(materialExtension(f, "KHR_materials_iridescence", m.iridescence,
                                   [&](const Fields& e, Iridescence& r) -> Status {
            GLTF_TRY(e.number("iridescenceFactor", r.iridescenceFactor));
            GLTF_TRY(textureInfo(e, "iridescenceTexture", r.iridescenceTexture));
            GLTF_TRY(e.number("iridescenceIor", r.iridescenceIor));
            GLTF_TRY(e.number("iridescenceThicknessMinimum", r.iridescenceThicknessMinimum));
            GLTF_TRY(e.number("iridescenceThicknessMaximum", r.iridescenceThicknessMaximum));
            return textureInfo(e, "iridescenceThicknessTexture", r.iridescenceThicknessTexture);
        }));
        GLTF_TRY(materialExtension(f, "KHR_materials_anisotropy", m.anisotropy,
                                   [&](const Fields& e, Anisotropy& a) -> Status {
            GLTF_TRY(e.number("anisotropyStrength", a.anisotropyStrength));
            GLTF_TRY(e.number("anisotropyRotation", a.anisotropyRotation));
            return textureInfo(e, "anisotropyTexture", a.anisotropyTexture);
        }));
        // Dispersion is 0 when its extension is present but the key is absent.
        GLTF_TRY(materialExtension(
            f, "KHR_materials_dispersion", m.dispersion,
            [](const Fields& e, float& dispersion) { return e.number("dispersion", dispersion); }, 0.f));
        return materialExtension(f, "KHR_materials_diffuse_transmission", m.diffuseTransmission,
                                 [&](const Fields& e, DiffuseTransmission& d) -> Status {
            GLTF_TRY(e.number("diffuseTransmissionFactor", d.diffuseTransmissionFactor));
            GLTF_TRY(textureInfo(e, "diffuseTransmissionTexture", d.diffuseTransmissionTexture));
            GLTF_TRY(e.numbers("diffuseTransmissionColorFactor", d.diffuseTransmissionColorFactor));
            return textureInfo(e, "diffuseTransmissionColorTexture", d.diffuseTransmissionColorTexture);
        });
    }

    // Charges the pairs, then keeps each name with its accessor index in document order. A value
    // that is not an index, or an index at or past the accessor count, fails. An absent map fails
    // only when required.
    Status attributeMap(const Fields& parent, std::string_view key, std::vector<Attribute>& out,
                        bool required = false) {
        std::optional<Fields> map;
        GLTF_TRY(parent.child(key, map));
        if (!map) return required ? fail(invalid(parent.where(), quoted(key) + " is missing")) : Status{};
        GLTF_TRY(chargePairs(map->obj(), sizeof(Attribute)));
        out.reserve(map->obj().size());
        for (auto [name, value] : map->obj()) {
            auto index = asUInt(value);
            if (!index) return fail(invalid(map->where(), quoted(name) + " must be an accessor index"));
            if (*index >= counts_.accessors)
                return fail(invalid(map->where(), "refers to accessor " + std::to_string(*index) +
                                                      ", which does not exist"));
            out.push_back({std::string(name), static_cast<std::size_t>(*index)});
        }
        return {};
    }

    Status readPrimitive(const Fields& f, Primitive& p) {
        // attributes is required even for a Draco-compressed primitive.
        GLTF_TRY(attributeMap(f, "attributes", p.attributes, true));
        GLTF_TRY(f.ref("indices", counts_.accessors, "accessor", p.indices));
        GLTF_TRY(f.ref("material", counts_.materials, "material", p.material));
        // The mode is 4 when absent, the glTF default. Codes 0 to 6 are accepted, and 7 or above
        // fails.
        std::size_t mode = 4;
        GLTF_TRY(f.uint("mode", mode));
        if (mode > 6) return fail(invalid(f.where(), "unknown \"mode\" " + std::to_string(mode)));
        p.mode = static_cast<PrimitiveMode>(mode);
        // The targets list is charged from its length before any target is read. Each target is an
        // attribute map whose values must be accessor indices in range. A non-index value and an
        // out-of-range one fail with the same message.
        auto targets = listSize(f, "targets");
        if (!targets) return fail(targets.error());
        GLTF_TRY(chargeList(*targets, sizeof(std::vector<Attribute>)));
        p.targets.reserve(*targets);
        GLTF_TRY(forEachObject(f, "targets", &f.context(), "target",
                               [&](const Fields& t, std::size_t) -> Status {
                                   std::vector<Attribute> target;
                                   GLTF_TRY(chargePairs(t.obj(), sizeof(Attribute)));
                                   target.reserve(t.obj().size());
                                   for (auto [name, value] : t.obj()) {
                                       auto index = asUInt(value);
                                       if (!index || *index >= counts_.accessors)
                                           return fail(invalid(t.where(), quoted(name) + " must be an accessor index"));
                                       target.push_back({std::string(name), static_cast<std::size_t>(*index)});
                                   }
                                   p.targets.push_back(std::move(target));
                                   return {};
                               }));
        std::optional<Fields> draco;
        GLTF_TRY(f.extension("KHR_draco_mesh_compression", draco));
        // A Draco primitive needs a buffer view and an attributes map. Its ids must fit in an
        // unsigned 32-bit number and are passed on as 64-bit signed values.
        if (draco) {
            DracoCompression d;
            GLTF_TRY(draco->refRequired("bufferView", counts_.bufferViews, "buffer view", d.bufferView));
            std::optional<Fields> attributes;
            GLTF_TRY(draco->child("attributes", attributes));
            if (!attributes) return fail(invalid(draco->where(), "\"attributes\" is missing"));
            GLTF_TRY(chargePairs(attributes->obj(), sizeof(d.attributes[0])));
            d.attributes.reserve(attributes->obj().size());
            for (auto [name, value] : attributes->obj()) {
                auto id = asUInt(value);
                if (!id || *id > 0xffffffffu)
                    return fail(invalid(attributes->where(), quoted(name) + " must be an attribute id"));
                d.attributes.emplace_back(std::string(name), static_cast<std::int64_t>(*id));
            }
            p.draco = std::move(d);
        }
        std::optional<Fields> variants;
        GLTF_TRY(f.extension("KHR_materials_variants", variants));
        // Each mapping needs a material and a variants list whose indices are checked against the
        // names countLists read; an empty list passes.
        if (variants) {
            auto mappings = listSize(*variants, "mappings");
            if (!mappings) return fail(mappings.error());
            GLTF_TRY(chargeList(*mappings, sizeof(VariantMapping)));
            p.variantMappings.reserve(*mappings);
            GLTF_TRY(forEachObject(*variants, "mappings", &f.context(), "variant mapping",
                                   [&](const Fields& m, std::size_t) -> Status {
                                       VariantMapping mapping;
                                       GLTF_TRY(m.refRequired("material", counts_.materials, "material", mapping.material));
                                       GLTF_TRY(m.refList("variants", counts_.variants, "variant", mapping.variants, true));
                                       p.variantMappings.push_back(std::move(mapping));
                                       return {};
                                   }));
        }
        return {};
    }

    // primitives must be present, though an empty array passes. The primitives are charged by
    // plain product, with no block overhead, before they are reserved. Each is built in place at
    // the back and then read.
    Status readMeshes() {
        asset_.meshes.resize(counts_.meshes);
        return forEachObject(root_, "meshes", nullptr, "mesh", [&](const Fields& f, std::size_t i) -> Status {
            Mesh& mesh = asset_.meshes[i];
            GLTF_TRY(readName(f, mesh.name));
            GLTF_TRY(f.numberList("weights", mesh.weights));
            if (!f.has("primitives")) return fail(invalid(f.where(), "\"primitives\" is missing"));
            auto primitives = listSize(f, "primitives");
            if (!primitives) return fail(primitives.error());
            GLTF_TRY(charge(asset_.limits, saturatedProduct(*primitives, sizeof(Primitive)), "the document's primitives"));
            mesh.primitives.reserve(*primitives);
            return forEachObject(f, "primitives", &f.context(), "primitive",
                                 [&](const Fields& p, std::size_t) -> Status {
                                     mesh.primitives.emplace_back();
                                     return readPrimitive(p, mesh.primitives.back());
                                 });
        });
    }

    // type selects which object is required: perspective or orthographic, and any other type
    // fails. No number inside them is required. Absent numbers keep the defaults of Perspective or
    // Orthographic, and the optional ones are set only when present.
    Status readCameras() {
        asset_.cameras.resize(counts_.cameras);
        return forEachObject(root_, "cameras", nullptr, "camera", [&](const Fields& f, std::size_t i) -> Status {
            Camera& c = asset_.cameras[i];
            GLTF_TRY(readName(f, c.name));
            std::string type;
            GLTF_TRY(f.string("type", type, true));
            std::optional<Fields> p;
            if (type == "perspective") {
                GLTF_TRY(f.child("perspective", p));
                if (!p) return fail(invalid(f.where(), "\"perspective\" is missing"));
                Perspective v;
                GLTF_TRY(p->numberOpt("aspectRatio", v.aspectRatio));
                GLTF_TRY(p->number("yfov", v.yfov));
                GLTF_TRY(p->numberOpt("zfar", v.zfar));
                GLTF_TRY(p->number("znear", v.znear));
                c.perspective = v;
            } else if (type == "orthographic") {
                GLTF_TRY(f.child("orthographic", p));
                if (!p) return fail(invalid(f.where(), "\"orthographic\" is missing"));
                Orthographic v;
                GLTF_TRY(p->number("xmag", v.xmag));
                GLTF_TRY(p->number("ymag", v.ymag));
                GLTF_TRY(p->number("zfar", v.zfar));
                GLTF_TRY(p->number("znear", v.znear));
                c.orthographic = v;
            } else {
                return fail(invalid(f.where(), "unknown \"type\" " + type));
            }
            return {};
        });
    }

    Status readLights() {
        asset_.lights.resize(counts_.lights);
        // A count is non-zero only when countLists found the extension, so ext holds a value when
        // it is dereferenced below.
        if (counts_.lights == 0) return {};
        std::optional<Fields> ext;
        GLTF_TRY(root_.extension("KHR_lights_punctual", ext));
        return forEachObject(*ext, "lights", nullptr, "light", [&](const Fields& f, std::size_t i) -> Status {
            Light& l = asset_.lights[i];
            GLTF_TRY(readName(f, l.name));
            std::string type;
            GLTF_TRY(f.string("type", type, true));
            if (type == "directional") l.type = LightType::Directional;
            else if (type == "point") l.type = LightType::Point;
            else if (type == "spot") l.type = LightType::Spot;
            else return fail(invalid(f.where(), "unknown \"type\" " + type));
            GLTF_TRY(f.numbers("color", l.color));
            GLTF_TRY(f.number("intensity", l.intensity));
            GLTF_TRY(f.numberOpt("range", l.range));
            std::optional<Fields> spot;
            GLTF_TRY(f.child("spot", spot));
            // Cone angles are read whenever a spot object is present, whatever the light type.
            if (spot) {
                GLTF_TRY(spot->number("innerConeAngle", l.innerConeAngle));
                GLTF_TRY(spot->number("outerConeAngle", l.outerConeAngle));
            }
            return {};
        });
    }

    // joints is required but may be empty. inverseBindMatrices and skeleton are optional and
    // checked against their lists. Whether the matrices suit the joints is left to validateAsset.
    Status readSkins() {
        asset_.skins.resize(counts_.skins);
        return forEachObject(root_, "skins", nullptr, "skin", [&](const Fields& f, std::size_t i) -> Status {
            Skin& s = asset_.skins[i];
            GLTF_TRY(readName(f, s.name));
            GLTF_TRY(f.ref("inverseBindMatrices", counts_.accessors, "accessor", s.inverseBindMatrices));
            GLTF_TRY(f.ref("skeleton", counts_.nodes, "node", s.skeleton));
            GLTF_TRY(f.refList("joints", counts_.nodes, "node", s.joints, true));
            return {};
        });
    }

    // children may name any node, later ones and the node itself included; validateNodeGraph finds
    // cycles and shared children. matrix is set only when present and must hold exactly 16
    // numbers.
    Status readNodes() {
        asset_.nodes.resize(counts_.nodes);
        return forEachObject(root_, "nodes", nullptr, "node", [&](const Fields& f, std::size_t i) -> Status {
            Node& n = asset_.nodes[i];
            GLTF_TRY(readName(f, n.name));
            GLTF_TRY(f.refList("children", counts_.nodes, "node", n.children));
            GLTF_TRY(f.ref("camera", counts_.cameras, "camera", n.camera));
            GLTF_TRY(f.ref("mesh", counts_.meshes, "mesh", n.mesh));
            GLTF_TRY(f.ref("skin", counts_.skins, "skin", n.skin));
            if (f.has("matrix")) {
                std::array<double, 16> m{};
                GLTF_TRY(f.numbers("matrix", m));
                n.matrix = m;
            }
            GLTF_TRY(f.numbers("translation", n.translation));
            GLTF_TRY(f.numbers("rotation", n.rotation));
            GLTF_TRY(f.numbers("scale", n.scale));
            GLTF_TRY(f.numberList("weights", n.weights));
            std::optional<Fields> light, instancing;
            GLTF_TRY(f.extension("KHR_lights_punctual", light));
            // A KHR_lights_punctual extension on a node must name a light.
            if (light) GLTF_TRY(light->ref("light", counts_.lights, "light", n.light, true));
            GLTF_TRY(f.extension("EXT_mesh_gpu_instancing", instancing));
            // Instancing attributes are read as a primitive's are, and the map is required under
            // the extension. Equal counts are checked by validateAsset.
            if (instancing) GLTF_TRY(attributeMap(*instancing, "attributes", n.instancing, true));
            return {};
        });
    }

    // Scene nodes are checked only against the node count.
    Status readScenes() {
        asset_.scenes.resize(counts_.scenes);
        return forEachObject(root_, "scenes", nullptr, "scene", [&](const Fields& f, std::size_t i) -> Status {
            Scene& s = asset_.scenes[i];
            GLTF_TRY(readName(f, s.name));
            GLTF_TRY(f.refList("nodes", counts_.nodes, "node", s.nodes));
            return {};
        });
    }

    // Samplers are read before channels, and each channel checks its sampler index against the
    // samplers list's length. Both lists are charged before they are reserved.
    Status readAnimations() {
        asset_.animations.resize(counts_.animations);
        return forEachObject(root_, "animations", nullptr, "animation", [&](const Fields& f, std::size_t i) -> Status {
            Animation& a = asset_.animations[i];
            GLTF_TRY(readName(f, a.name));
            auto samplerCount = listSize(f, "samplers");
            if (!samplerCount) return fail(samplerCount.error());
            auto channelCount = listSize(f, "channels");
            if (!channelCount) return fail(channelCount.error());
            GLTF_TRY(chargeList(*samplerCount, sizeof(AnimationSampler)));
            GLTF_TRY(chargeList(*channelCount, sizeof(AnimationChannel)));
            a.samplers.reserve(*samplerCount);
            a.channels.reserve(*channelCount);
            GLTF_TRY(forEachObject(f, "samplers", &f.context(), "sampler",
                                   [&](const Fields& s, std::size_t) -> Status {
                                       AnimationSampler sampler;
                                       GLTF_TRY(s.refRequired("input", counts_.accessors, "accessor", sampler.input));
                                       GLTF_TRY(s.refRequired("output", counts_.accessors, "accessor", sampler.output));
                                       // interpolation defaults to LINEAR, and only the three
                                       // exact words are accepted.
                                       std::string interpolation = "LINEAR";
                                       GLTF_TRY(s.string("interpolation", interpolation));
                                       if (interpolation == "LINEAR") sampler.interpolation = Interpolation::Linear;
                                       else if (interpolation == "STEP") sampler.interpolation = Interpolation::Step;
                                       else if (interpolation == "CUBICSPLINE")
                                           sampler.interpolation = Interpolation::CubicSpline;
                                       else return fail(invalid(s.where(), "unknown \"interpolation\" " + interpolation));
                                       a.samplers.push_back(sampler);
                                       return {};
                                   }));
            return forEachObject(f, "channels", &f.context(), "channel",
                                 [&](const Fields& c, std::size_t) -> Status {
                                     AnimationChannel channel;
                                     // samplerCount is the samplers array's length. It equals the
                                     // number of samplers read, because any sampler that failed
                                     // would have stopped the load.
                                     GLTF_TRY(c.refRequired("sampler", *samplerCount, "sampler", channel.sampler));
                                     std::optional<Fields> target;
                                     GLTF_TRY(c.child("target", target));
                                     if (!target) return fail(invalid(c.where(), "\"target\" is missing"));
                                     // node is optional in a channel target.
                                     GLTF_TRY(target->ref("node", counts_.nodes, "node", channel.node));
                                     std::string path;
                                     GLTF_TRY(target->string("path", path, true));
                                     if (path == "translation") channel.path = AnimationPath::Translation;
                                     else if (path == "rotation") channel.path = AnimationPath::Rotation;
                                     else if (path == "scale") channel.path = AnimationPath::Scale;
                                     else if (path == "weights") channel.path = AnimationPath::Weights;
                                     else return {};  // a path of an extension this loader does not animate
                                     // Only channels with one of the four known paths are kept, so
                                     // channel positions in the asset can differ from those in the
                                     // document.
                                     a.channels.push_back(channel);
                                     return {};
                                 });
        });
    }

    // Both references must outlive the Parser; buildAsset keeps their objects on its own stack.
    const Fields& root_;
    Asset& asset_;
    Counts counts_;
};

}  // namespace

// Every loader error carries kGltfErrorDomain and the given code.
Error loaderError(LoaderErrorCode code, std::string message) {
    return Error{kGltfErrorDomain, code, std::move(message)};
}

// Adds simdjson's own message for the error code after a fixed prefix.
Error invalidJsonError(simdjson::error_code error) {
    return loaderError(kInvalidJson, std::string("The document is not valid JSON: ") + simdjson::error_message(error));
}

// Text beginning with the four bytes glTF is a binary container and is refused before any charge
// or parse. Text shorter than four bytes skips that test.
Result<Asset> parseDocument(const std::uint8_t* text, std::size_t length, bool padded, const DecodeLimits& limits) {
    if (length >= 4 && std::memcmp(text, "glTF", 4) == 0)
        return fail(loaderError(kInvalidDocument, "Binary glTF (.glb) files are not supported."));
    // What simdjson allocates, held while the document is read; the object model is
    // charged as it is made.
    const std::uint64_t scratch = documentParseBytes(length, padded);
    // The scratch is charged up front. An unpadded 1,000,000-byte document is charged 14,000,000
    // bytes plus a 1,000,000-byte padded copy. A failed charge ends the load before the parser is
    // made.
    if (auto charged = charge(limits, scratch, "parsing the " + std::to_string(length) + "-byte document"); !charged)
        return fail(charged.error());
    // Returns the scratch charge on every way out of the function, success or failure. The object
    // model's charges stay with the load.
    struct Release {
        const DecodeLimits& limits;
        std::uint64_t bytes;
        ~Release() {
            if (limits.budget) limits.budget->release(bytes);
        }
    } release{limits, scratch};
    // Declared after release, so the parser and its tape are destroyed before the scratch charge
    // is given back. The parser also lives through buildAsset, whose Fields point into the tape.
    simdjson::dom::parser parser;
    element root;
    // The last argument asks simdjson to copy unpadded text into a padded buffer, the copy that
    // documentParseBytes counts.
    if (auto error = parser.parse(text, length, !padded).get(root); error != simdjson::SUCCESS)
        return fail(invalidJsonError(error));
    return buildAsset(root, limits);
}

// The limits go into the asset before parsing, since the Parser charges through asset.limits. The
// top level must be a JSON object, and it is read with an empty Where so its messages carry no
// prefix. On failure the partly filled asset is dropped.
Result<Asset> buildAsset(const simdjson::dom::element& root, const DecodeLimits& limits) {
    Asset asset;
    asset.limits = limits;
    object top;
    if (root.get_object().get(top) != simdjson::SUCCESS)
        return fail(loaderError(kInvalidDocument, "The document's top level is not a JSON object."));
    const Fields rootFields(top, Where{}, limits);
    Parser p(rootFields, asset);
    if (auto status = p.run(); !status) return fail(status.error());
    return asset;
}

}  // namespace orvalis::gltf::detail
