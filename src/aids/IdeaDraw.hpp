#pragma once

#include "aids/Ideas.hpp"

#include <random>
#include <vector>

namespace pondril {

// Two different entries with a non-blank text, in random order (fewer when there are fewer):
// drawn from the entries marked for revisiting when at least two are, else from all of them.
std::vector<IdeaEntry> drawIdeaPair(const std::vector<IdeaEntry>& entries);
// The same with the caller's random source.
std::vector<IdeaEntry> drawIdeaPair(const std::vector<IdeaEntry>& entries, std::mt19937_64& random);

} // namespace pondril
