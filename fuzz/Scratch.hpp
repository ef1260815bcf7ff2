#pragma once

#include "FuzzCheck.hpp"
#include "model/FileIO.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pondril::fuzz {

// A private folder for the targets that read files, made once per process. Each input gets a
// fresh folder "box" inside it, and nothing else may ever appear beside the box: anything a
// reader wrote outside the folders it was given shows up there. The folder is made under
// $PONDRIL_FUZZ_SCRATCH (scripts/fuzz removes that after each target, whatever became of the
// run), else under /dev/shm when there is one: the program flushes every file it writes, and a
// flush to disk for each input slows the run down tenfold.
class Scratch {
public:
    Scratch() {
        namespace fs = std::filesystem;
        const char* given = std::getenv("PONDRIL_FUZZ_SCRATCH");
        fs::path base = given                          ? fs::path(given)
                        : fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                       : fs::temp_directory_path();
        std::string pattern = (base / "pondril-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            broken("no scratch folder");
        root_ = pattern;
        box_ = root_ / "box";
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& box() const { return box_; }

    // Empties the box and writes the input into it under that name.
    std::filesystem::path put(const std::string& name, std::string_view bytes) {
        std::filesystem::remove_all(box_);
        std::filesystem::create_directory(box_);
        std::filesystem::path file = box_ / name;
        writeFileAtomically(file, bytes);
        return file;
    }

    void expectNothingOutsideTheBox() const {
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            if (entry.path() != box_) {
                std::fprintf(stderr, "written outside: %s\n", entry.path().c_str());
                broken("a file was written outside the folder given to the reader");
            }
    }

private:
    std::filesystem::path root_;
    std::filesystem::path box_;
};

// The names of the entries of a folder, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace pondril::fuzz
