/*
 * Makes a uniquely named folder under the system temporary directory on construction, and removes
 * it with everything in it on destruction.
 */
#include "support/TempDir.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace pondril::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pondril-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so `pattern` then holds the created
    // path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable so they can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinked folders are skipped, so no permissions change outside the tree. Every call
        // takes `ec`, so the destructor never throws and errors are ignored.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

} // namespace pondril::test
