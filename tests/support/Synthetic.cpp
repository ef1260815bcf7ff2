/*
 * Generates seeded random trees and libraries for tests, and walks trees to count, unfold or
 * search them. Generator owns the options and one mt19937_64 seeded from options.seed, and every
 * draw comes from that one stream. So the output depends on the seed and also on the order of
 * calls made on one generator. node grows a tree depth-first against a node budget shared across
 * calls, while fillWide and wide grow it breadth-first. syntheticLibrary splits the node count
 * across records and feeds them all from one generator.
 */
#include "support/Synthetic.hpp"

#include <random>
#include <string>
#include <vector>

namespace pondril::test {

namespace {

const std::vector<std::string> chineseWords = {
    "念头", "灵感", "计划", "复盘", "阅读", "写作", "习惯", "目标", "问题", "假设",
    "实验", "用户", "产品", "设计", "时间", "精力", "记忆", "学习", "结构", "关系"};
const std::vector<std::string> latinWords = {
    "idea",  "draft", "plan",   "review", "focus", "habit",  "signal", "noise",
    "model", "graph", "branch", "garden", "river", "stone",  "Paper",  "Light"};

class Generator {
public:
    // The engine is seeded once here, so each later draw advances the same sequence.
    Generator(const SyntheticOptions& options) : options_(options), random_(options.seed) {}

    std::string phrase(std::size_t words) {
        std::string out;
        for (std::size_t i = 0; i < words; ++i) {
            // About 35% of words are Latin; only those get a space before them, so consecutive
            // Chinese words join with no space.
            bool latin = chance(0.35);
            const auto& list = latin ? latinWords : chineseWords;
            if (latin && !out.empty())
                out.push_back(' ');
            out += list[pick(list.size())];
        }
        return out;
    }

    Thought node(std::size_t depth, std::size_t& budget) {
        Thought t(phrase(1 + pick(5)));
        // Each node call spends exactly one unit, and children are only made while budget is left,
        // so forest(n) yields exactly n nodes in total.
        --budget;
        if (chance(options_.noteShare))
            t.note = phrase(3 + pick(10)) + "\n" + phrase(2 + pick(6));
        if (chance(options_.attachmentShare)) {
            std::vector<Attachment> list;
            for (std::size_t i = 0, n = 1 + pick(2); i < n; ++i) {
                bool image = chance(0.5);
                list.push_back(Attachment{Uuid::random(), phrase(1) + (image ? ".png" : ".pdf"),
                                          Uuid::random().toString() + (image ? ".png" : ".pdf"),
                                          image});
            }
            t.attachments = std::move(list);
        }
        if (chance(0.05))
            t.revisit = true;
        // forest starts at depth 1, so a maxDepth of 8 allows up to 8 levels.
        if (depth < options_.maxDepth) {
            // pick(maxChildren + 1) returns 0 to maxChildren, so a node may get no children.
            std::size_t children = pick(options_.maxChildren + 1);
            for (std::size_t i = 0; i < children && budget > 0; ++i)
                t.children.push_back(node(depth + 1, budget));
        }
        // Drawn after the children exist, so only nodes that have children can come out folded.
        t.folded = !t.children.empty() && chance(0.1);
        return t;
    }

    // Chinese and Latin words, cut to 4 to 20 characters.
    std::string shortText() {
        // pick(17) gives 0 to 16, so the length is 4 to 20 characters.
        const std::size_t length = 4 + pick(17);
        std::string text;
        std::size_t characters = 0;
        while (characters < length) {
            const bool latin = chance(0.35);
            const auto& list = latin ? latinWords : chineseWords;
            std::string word = (latin && !text.empty() ? " " : "") + list[pick(list.size())];
            for (std::size_t i = 0; i < word.size(); ++i) {
                // Bytes of the form 10xxxxxx continue a UTF-8 character, so only lead bytes are
                // counted. The cut happens before a lead byte, so a multibyte character is never
                // split; the space counts as one character. With length 4, "念头" followed by "灵感"
                // stops at exactly 4.
                const bool lead = (static_cast<unsigned char>(word[i]) & 0xC0) != 0x80;
                if (lead && characters == length)
                    break;
                characters += lead;
                text.push_back(word[i]);
            }
        }
        return text;
    }

    // A branch of `nodes` nodes under `top`, filled level by level.
    void fillWide(Thought& top, std::size_t nodes) {
        // Holds pointers into the parents' children vectors, and is rebuilt one level at a time.
        std::vector<Thought*> level{&top};
        // Counts `top` itself, so a share of 1 adds nothing below it.
        std::size_t made = 1;
        while (made < nodes && !level.empty()) {
            std::vector<Thought*> next;
            for (Thought* parent : level) {
                const std::size_t children = 5 + pick(7);
                // Reserving avoids reallocation while this parent is being filled. The next
                // level's pointers are taken only after every parent is done, and these vectors
                // are not grown again afterwards.
                parent->children.reserve(children);
                for (std::size_t i = 0; i < children && made < nodes; ++i, ++made)
                    parent->children.emplace_back(shortText());
            }
            for (Thought* parent : level)
                for (Thought& child : parent->children)
                    next.push_back(&child);
            level = std::move(next);
        }
    }

    Forest wide(std::size_t nodes) {
        Forest roots;
        Thought& root = roots.emplace_back(shortText());
        constexpr std::size_t branches = 8;
        // One node goes to the root. For nodes = 100, below = 99 = 8 × 12 + 3, so the first three
        // branches get 13 nodes and the other five get 12, each count including the branch's own
        // top.
        const std::size_t below = nodes > 0 ? nodes - 1 : 0;
        root.children.reserve(branches);
        // When fewer than 8 nodes remain below the root, only that many branches are made.
        for (std::size_t i = 0; i < branches && i < below; ++i) {
            const std::size_t share = below / branches + (i < below % branches ? 1 : 0);
            fillWide(root.children.emplace_back(shortText()), share);
        }
        return roots;
    }

    Forest forest(std::size_t nodes) {
        Forest roots;
        std::size_t budget = nodes;
        while (budget > 0)
            roots.push_back(node(1, budget));
        return roots;
    }

private:
    // Draws uniformly from [0, 1), so p = 0 never fires and p = 1 always does.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    std::size_t pick(std::size_t n) {
        // Returns a value from 0 to n - 1 inclusive.
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }

    SyntheticOptions options_;
    std::mt19937_64 random_;
};

} // namespace

Library syntheticLibrary(const SyntheticOptions& options) {
    Generator generator(options);
    Library library;
    // Zero records is treated as one, which keeps the division below and front() valid.
    std::size_t records = options.records == 0 ? 1 : options.records;
    Date day = Date::now();
    for (std::size_t i = 0; i < records; ++i) {
        // Splits the nodes the same way wide does. For 1005 nodes over 10 records, the first five
        // records get 101 and the rest get 100.
        std::size_t share = options.nodes / records + (i < options.nodes % records ? 1 : 0);
        // Record i is dated i days before now.
        std::optional<Date> created = Date{day.seconds - 86400.0 * static_cast<double>(i)};
        library.records.emplace_back(Uuid::random(), generator.phrase(2), generator.forest(share),
                                     day, created);
    }
    // The first record is made the active one.
    library.active = library.records.front().id;
    return library;
}

Forest syntheticForest(std::size_t nodes, std::uint64_t seed) {
    SyntheticOptions options;
    options.seed = seed;
    // A fresh generator built from default options plus the seed, so the result does not depend on
    // earlier calls.
    return Generator(options).forest(nodes);
}

Forest wideForest(std::size_t nodes, std::uint64_t seed) {
    SyntheticOptions options;
    options.seed = seed;
    return Generator(options).wide(nodes);
}

std::size_t countNodes(const Forest& roots) {
    std::size_t n = 0;
    for (const auto& t : roots)
        n += 1 + countNodes(t.children);
    return n;
}

void unfoldAll(Forest& roots) {
    for (Thought& t : roots) {
        t.folded = false;
        unfoldAll(t.children);
    }
}

// Searches in pre-order. A branch is entered only when it is larger than `least`, because every
// branch inside it is smaller than the branch itself. For example, with least 10 and most 20, a
// root of 50 is skipped and its children are searched, while a root of 8 is passed over entirely.
std::optional<Uuid> firstBranchSized(const Forest& roots, std::size_t least, std::size_t most) {
    for (const Thought& node : roots) {
        const std::size_t size = countNodes(node.children) + 1;
        if (size >= least && size <= most)
            return node.id;
        if (size > least)
            if (std::optional<Uuid> below = firstBranchSized(node.children, least, most))
                return below;
    }
    return std::nullopt;
}

} // namespace pondril::test
