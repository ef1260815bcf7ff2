#pragma once

#include "model/Thought.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace pondril {

// The tree functions of the editor. A forest is an ordered list of nodes whose ids should be
// unique; a hand-made or foreign file may repeat one. Every search is depth-first, pre-order, and
// "the node with an id" is always the first such node in that order: no function reads, changes
// or removes a later node that shares the id.

// One step down to a node: the sibling list that holds it and its index there.
struct TreeStep {
    Forest* list;
    std::size_t index;
    Thought& node() const { return (*list)[index]; }
};

// The steps from the roots down to the first node with `id`, its own step last; empty when no
// node has the id. The steps hold as long as the forest is not changed.
std::vector<TreeStep> pathTo(Forest& forest, const Uuid& id);

// A copy (with its subtree) of the first node with `id`, or nothing.
std::optional<Thought> thought(const Uuid& id, const Forest& forest);

// Applies `action` in place to the node with `id` (only the first one); an unknown id changes
// nothing.
void mutate(Forest& forest, const Uuid& id, const std::function<void(Thought&)>& action);

// The ids, in order, of the sibling list that holds the node, or nothing when it is absent.
std::optional<std::vector<Uuid>> siblingIDs(const Uuid& id, const Forest& forest);

// Puts `parent` in the node's place with the node as its only child, and unfolds every
// ancestor of the node. False when the node is nowhere.
bool wrapWithParent(Forest& forest, const Uuid& selectedID, Thought parent);

// Removes the first node of each id in `ids`, with its subtree. A node inside another removed
// node's subtree goes with it, and its id counts as found: a later node that shares it stays.
// Only the lists on the way to a removed node are copied from the snapshots that share them.
void removeThoughts(Forest& forest, const std::set<Uuid>& ids);

// Where a moved node goes relative to the target.
enum class DropPosition : std::uint8_t {
    before, // just ahead of the target among its siblings
    after,  // just behind the target among its siblings
    child,  // last among the target's children; the target is unfolded
    root,   // with no target: last among the roots; with a target: as `after`
};

// Moves the node `source` with its subtree. With no target it becomes the last root. Refused
// (false, forest unchanged) when the source is absent, the target is the source, lies inside
// the source's subtree, or is absent.
bool moveThought(Forest& forest, const Uuid& source, const std::optional<Uuid>& target,
                 DropPosition position);

// The drop zone for a pointer at height `y` (growing downwards) over a target whose frame
// starts at `top` and is `height` high: the top and bottom 27 % go before and after it, the
// middle, band edges included, into it.
DropPosition dropPosition(double top, double height, double y);

} // namespace pondril
