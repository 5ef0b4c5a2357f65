/*
 * Builds the suite's acknowledgment list anew on each call: thirteen items, one per credited
 * library, in a fixed order that starts with Draco and meshoptimizer.
 */
#include "PreviewSceneUI/ShellAcknowledgmentItem.h"

namespace orvalis {

std::vector<ShellAcknowledgmentItem> suiteAcknowledgments() {
    // Each brace list calls the six-string constructor in the order title, description, author,
    // licence name, licence text address, project address. Every field is a string, so two swapped
    // arguments compile silently and land in the wrong fields. The constructor copies the title
    // into id, and the title is the item's identity, so titles must stay unique. Equality and the
    // hash read all seven fields, so any edit to an entry makes it a different value. Items appear
    // in the order listed here.
    return {
        {"Draco", "Decodes the Draco-compressed meshes of glTF files.", "Google", "Apache License 2.0",
         "https://github.com/google/draco/blob/main/LICENSE", "https://github.com/google/draco"},
        {"meshoptimizer", "Decodes the meshopt-compressed buffers of glTF files.", "Arseny Kapoulkine", "MIT License",
         "https://github.com/zeux/meshoptimizer/blob/master/LICENSE.md", "https://github.com/zeux/meshoptimizer"},
        {"simdjson", "Parses the JSON of glTF files.", "Daniel Lemire and the simdjson contributors",
         "Apache License 2.0 or MIT License", "https://github.com/simdjson/simdjson/blob/master/LICENSE",
         "https://github.com/simdjson/simdjson"},
        {"Qt", "Draws the windows, panels and controls.", "The Qt Company", "GNU LGPL v3",
         "https://doc.qt.io/qt-6/lgpl.html", "https://www.qt.io"},
        {"libpng", "Reads and writes PNG images.", "The PNG Reference Library Authors",
         "PNG Reference Library License v2", "http://www.libpng.org/pub/png/src/libpng-LICENSE.txt",
         "http://www.libpng.org/pub/png/libpng.html"},
        {"libjpeg-turbo", "Reads JPEG images.", "The libjpeg-turbo Project", "IJG License and BSD 3-Clause License",
         "https://github.com/libjpeg-turbo/libjpeg-turbo/blob/main/LICENSE.md", "https://libjpeg-turbo.org"},
        {"libwebp", "Reads WebP images.", "Google", "BSD 3-Clause License",
         "https://chromium.googlesource.com/webm/libwebp/+/refs/heads/main/COPYING",
         "https://developers.google.com/speed/webp"},
        {"zstd", "Decompresses supercompressed texture data.", "Meta Platforms", "BSD 3-Clause License",
         "https://github.com/facebook/zstd/blob/dev/LICENSE", "https://facebook.github.io/zstd/"},
        {"libplist", "Reads and writes property lists.", "The libimobiledevice Project", "GNU LGPL v2.1",
         "https://github.com/libimobiledevice/libplist/blob/master/COPYING.LESSER",
         "https://github.com/libimobiledevice/libplist"},
        {"OpenSSL", "Computes the digests of the snapshot cache.", "The OpenSSL Project", "Apache License 2.0",
         "https://www.openssl.org/source/license.html", "https://www.openssl.org"},
        {"SQLite", "Stores the snapshot cache.", "D. Richard Hipp", "Public Domain",
         "https://www.sqlite.org/copyright.html", "https://www.sqlite.org"},
        {"libepoxy", "Loads the OpenGL functions.", "Intel Corporation and the libepoxy contributors", "MIT License",
         "https://github.com/anholt/libepoxy/blob/master/COPYING", "https://github.com/anholt/libepoxy"},
        {"ICU", "Handles Unicode text.", "Unicode, Inc.", "Unicode License",
         "https://github.com/unicode-org/icu/blob/main/LICENSE", "https://icu.unicode.org"},
    };
}

}  // namespace orvalis
