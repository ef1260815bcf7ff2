#pragma once

#include "model/Record.hpp"

#include <vector>

namespace pondril {

// The content of library.json and of a backup: every record, and the id of the open one.
struct Library {
    std::vector<Record> records;
    Uuid active;
};

// The legacy single-map file; only ever read.
struct Notebook {
    Forest roots;
};

} // namespace pondril
