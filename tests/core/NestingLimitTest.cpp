#include "model/NestingLimit.hpp"
#include "model/ModelJson.hpp"
#include "support/DeepNesting.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace pondril;

namespace {

// The node `level` levels down the first root's chain (1: the root itself), made this copy's own.
Thought& chainNode(Forest& roots, int level) {
    Thought* at = &roots[0];
    for (int i = 1; i < level; ++i)
        at = &at->children[0];
    return *at;
}

} // namespace

// A map whose first root is a chain right at the limit and whose second is a chain of ten.
// Moved branches keep their lists shared with the map before at another level, so they must
// be measured again where they land.
TEST(NestingLimit, RefusesExactlyTheChangesThatGoPastTheLimit) {
    Forest before = test::nodeChain(maxNodeDepth);
    before.push_back(test::nodeChain(10)[0]);
    ASSERT_FALSE(nestsTooDeep(before));

    auto moveShortChainUnder = [](int level) {
        return [level](Forest& roots) {
            Thought moved = roots[1];
            roots.erase(roots.begin() + 1);
            chainNode(roots, level).children.push_back(std::move(moved));
        };
    };
    struct Case {
        const char* name;
        std::function<void(Forest&)> change;
        bool tooDeep;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](Forest&) {}, false},
        {"a child of the deepest node",
         [](Forest& roots) { chainNode(roots, maxNodeDepth).children.emplace_back("x"); }, true},
        {"a sibling of the deepest node",
         [](Forest& roots) { chainNode(roots, maxNodeDepth - 1).children.emplace_back("x"); },
         false},
        {"ten levels moved to end at the limit", moveShortChainUnder(maxNodeDepth - 10), false},
        {"ten levels moved one level too deep", moveShortChainUnder(maxNodeDepth - 9), true},
        {"the long chain wrapped in a new parent",
         [](Forest& roots) {
             Thought parent("p");
             parent.children.push_back(roots[0]);
             roots[0] = std::move(parent);
         },
         true},
        {"a new root as deep as the limit",
         [](Forest& roots) { roots.push_back(test::nodeChain(maxNodeDepth)[0]); }, false},
        {"a new root one level deeper",
         [](Forest& roots) { roots.push_back(test::nodeChain(maxNodeDepth + 1)[0]); }, true},
    };
    for (const Case& c : cases) {
        Forest after = before;
        c.change(after);
        EXPECT_EQ(changeNestsTooDeep(before, after), c.tooDeep) << c.name;
        EXPECT_EQ(nestsTooDeep(after), c.tooDeep) << c.name; // the store's own rule agrees
    }
}
