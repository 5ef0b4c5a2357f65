// Writes every hostile document into a folder of its own under the folder given, and a
// list "cases.tsv" of folder, expected outcome and name, for bench/hostile.sh.
//
//   write_hostile_documents OUTPUT_FOLDER [--large]

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "HostileDocuments.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--large]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const bool large = argc > 2 && std::string(argv[2]) == "--large";
    std::filesystem::create_directories(root);
    std::ofstream list(root / "cases.tsv");
    int index = 0;
    for (const auto& document : orvalis::hostile::hostileDocuments(large)) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "%02d", ++index);
        std::filesystem::create_directories(root / folder);
        for (const auto& [name, bytes] : document.build()) {
            std::ofstream out(root / folder / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        list << folder << '\t' << (document.outcome == orvalis::hostile::Outcome::Picture ? "picture" : "icon") << '\t'
             << document.name << '\n';
    }
    return 0;
}
