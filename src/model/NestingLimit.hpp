#pragma once

#include "model/Error.hpp"
#include "model/Thought.hpp"

#include <string>

namespace pondril {

// Why the record with `title`, whose nodes nest deeper than maxNodeDepth, is not written.
Error nestingError(const std::string& title);

// Whether `after`, a changed copy of `before`, nests deeper than the store can keep
// (maxNodeDepth), given that `before` does not. Every edit that adds or moves nodes asks this
// of the map it would leave, before the map changes. The node lists `after` still shares with
// `before` at the same level are not visited again, so an edit costs about what the edit itself
// did: the lists on its way and the branches it placed.
bool changeNestsTooDeep(const Forest& before, const Forest& after);

} // namespace pondril
