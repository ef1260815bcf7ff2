#pragma once

#include "model/Library.hpp"

#include <string>

namespace pondril::test {

// A single chain of `depth` nodes, each the only child of the one before; texts are the levels.
Forest nodeChain(int depth);

// A library.json of one record whose roots nest `depth` nodes deep, written by hand so that
// depths far past what the program can hold in memory are cheap to make.
std::string deeplyNestedLibraryJson(int depth);

} // namespace pondril::test
