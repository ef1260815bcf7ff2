/*
 * Draws at most two distinct non-blank entries in random order: from those marked for revisiting
 * when two or more are, otherwise from every non-blank one. The one-argument form only supplies a
 * generator made once per thread, seeded from std::random_device.
 */
#include "aids/IdeaDraw.hpp"

#include "platform/TextFolding.hpp"

namespace pondril {

std::vector<IdeaEntry> drawIdeaPair(const std::vector<IdeaEntry>& entries) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return drawIdeaPair(entries, random);
}

std::vector<IdeaEntry> drawIdeaPair(const std::vector<IdeaEntry>& entries,
                                    std::mt19937_64& random) {
    std::vector<const IdeaEntry*> nonBlank;
    std::vector<const IdeaEntry*> marked;
    for (const IdeaEntry& entry : entries) {
        if (trimmedWhitespace(entry.node->text).empty())
            continue;
        nonBlank.push_back(&entry);
        if (entry.node->revisit.value_or(false))
            marked.push_back(&entry);
    }
    // A single marked entry cannot make a pair, so it falls back to all non-blank entries; the
    // pointers in the pool refer into `entries`, which must outlive this loop.
    std::vector<const IdeaEntry*>& pool = marked.size() >= 2 ? marked : nonBlank;
    // The first two places of a uniform shuffle: a uniform ordered pair of distinct entries.
    std::vector<IdeaEntry> pair;
    for (std::size_t i = 0; i < 2 && i < pool.size(); ++i) {
        std::uniform_int_distribution<std::size_t> pick(i, pool.size() - 1);
        std::swap(pool[i], pool[pick(random)]);
        pair.push_back(*pool[i]);
    }
    return pair;
}

} // namespace pondril
