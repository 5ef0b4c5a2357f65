/*
 * Converts the folder-authorization manifest to and from a binary property list that holds a
 * "bootSession" string and a "tokens" dictionary of strings. decode checks the top level first,
 * then each required key in turn. The first key that is missing or of the wrong type ends decoding
 * with a property-list-domain error naming that key, and missingOrMistyped writes the wording for
 * both cases.
 */
#include "scene-loading/internal/Manifest.h"

#include "platform/foundation/PropertyList.h"

namespace orvalis {
namespace {

// A decoding error in the property-list layer's domain, naming the key at fault.
Error missingOrMistyped(const std::string& key, const char* expected, const PropertyList* found) {
    // A null pointer means the key is absent. Otherwise the message names the type that was found
    // in its place.
    if (!found)
        return Error{kPropertyListErrorDomain, kPropertyListValueMismatch,
                     "The manifest could not be decoded: the key \u201c" + key + "\u201d is missing."};
    return Error{kPropertyListErrorDomain, kPropertyListValueMismatch,
                 "The manifest could not be decoded: the key \u201c" + key + "\u201d holds a " +
                     propertyListTypeName(found->type()) + ", not a " + expected + "."};
}

}  // namespace

Result<std::vector<std::uint8_t>> Manifest::encode() const {
    PropertyList::Dictionary tokenValues;
    for (const auto& [path, token] : tokens) tokenValues.emplace(path, PropertyList::fromString(token));
    PropertyList::Dictionary root{
        {"bootSession", PropertyList::fromString(bootSession)},
        {"tokens", PropertyList(std::move(tokenValues))},
    };
    // A failure to encode is returned as the encoder's own Result.
    return encodeBinaryPropertyList(PropertyList(std::move(root)));
}

Result<Manifest> Manifest::decode(std::span<const std::uint8_t> bytes) {
    auto decoded = decodePropertyList(bytes);
    // Bytes that are not a property list pass the lower layer's error through unchanged.
    if (!decoded) return fail(decoded.error());
    const auto* root = decoded->asDictionary();
    if (!root)
        return fail(kPropertyListErrorDomain, kPropertyListValueMismatch,
                    std::string("The manifest could not be decoded: the top level is a ") +
                        propertyListTypeName(decoded->type()) + ", not a dictionary.");
    // Returns null for an absent key, which missingOrMistyped reports as missing.
    auto lookup = [&](const char* key) -> const PropertyList* {
        auto found = root->find(key);
        return found == root->end() ? nullptr : &found->second;
    };

    Manifest manifest;
    const PropertyList* session = lookup("bootSession");
    if (!session || !session->asString()) return fail(missingOrMistyped("bootSession", "string", session));
    manifest.bootSession = *session->asString();

    const PropertyList* tokens = lookup("tokens");
    if (!tokens || !tokens->asDictionary()) return fail(missingOrMistyped("tokens", "dictionary", tokens));
    for (const auto& [path, token] : *tokens->asDictionary()) {
        // A single token that is not a string fails the whole decode. The key is reported as
        // "tokens/" followed by the folder path.
        if (!token.asString()) return fail(missingOrMistyped("tokens/" + path, "string", &token));
        manifest.tokens.emplace(path, *token.asString());
    }
    return manifest;
}

}  // namespace orvalis
