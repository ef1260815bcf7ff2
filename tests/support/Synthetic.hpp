#pragma once

#include "model/Library.hpp"

#include <cstdint>
#include <optional>

namespace pondril::test {

// Shape of a generated library. The same options and seed always give the same texts and
// tree shapes (ids and dates are fresh on every call).
struct SyntheticOptions {
    std::size_t records = 10;
    std::size_t nodes = 1000;     // across all records
    std::size_t maxChildren = 6;  // per node
    std::size_t maxDepth = 8;
    double noteShare = 0.2;       // nodes with a note
    double attachmentShare = 0.05; // nodes with one or two attachments
    std::uint64_t seed = 1;
};

Library syntheticLibrary(const SyntheticOptions& options);

// One record's forest of about `nodes` nodes.
Forest syntheticForest(std::size_t nodes, std::uint64_t seed = 1);

// One root over `nodes` nodes with 8 children, each over an eighth of the rest, filled level
// by level with 5 to 11 children a node; texts of 4 to 20 characters, Chinese and Latin mixed.
// Nothing is folded.
Forest wideForest(std::size_t nodes, std::uint64_t seed = 1);

// Number of nodes in a forest, folded branches included.
std::size_t countNodes(const Forest& roots);

// Unfolds every node of a forest, so that all of it shows.
void unfoldAll(Forest& roots);

// The first node, in pre-order, whose branch (the node and everything below it) holds from
// `least` to `most` nodes; none when no branch does. In a drawn map the first such branch is
// the topmost one, so that an edit of it moves nearly everything drawn after it.
std::optional<Uuid> firstBranchSized(const Forest& roots, std::size_t least, std::size_t most);

} // namespace pondril::test
