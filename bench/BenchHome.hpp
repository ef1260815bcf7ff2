#pragma once

#include "support/TempDir.hpp"

#include <cstdlib>
#include <string>

namespace pondril::bench {

// Points HOME at a fresh folder for as long as it lives, so that an App made after it keeps its
// storage folder there; HOME is given back when it goes. Declare it before the App it serves.
class BenchHome {
public:
    BenchHome() {
        if (const char* home = std::getenv("HOME"))
            saved_ = home;
        ::setenv("HOME", folder_.path().c_str(), 1);
    }
    ~BenchHome() { ::setenv("HOME", saved_.c_str(), 1); }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

private:
    test::TempDir folder_;
    std::string saved_;
};

} // namespace pondril::bench
