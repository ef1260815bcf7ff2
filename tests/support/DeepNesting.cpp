/*
 * Builds one path of nodes, `depth` levels deep, in two forms. nodeChain makes it as a Forest in
 * memory. deeplyNestedLibraryJson writes it as JSON text by appending strings in a loop, with no
 * recursion.
 */
#include "support/DeepNesting.hpp"

namespace pondril::test {

Forest nodeChain(int depth) {
    Thought root("0");
    Thought* at = &root;
    for (int i = 1; i < depth; ++i) {
        at->children.emplace_back(std::to_string(i));
        // Only the newest child's vector grows after this point, so the pointer into the previous
        // level's vector stays valid.
        at = &at->children.back();
    }
    return Forest{std::move(root)};
}

std::string deeplyNestedLibraryJson(int depth) {
    const std::string id = "0F8E3B52-6C1D-4E7A-9B2F-1A2B3C4D5E6F";
    const std::string open = R"({"id":")" + id + R"(","text":"","folded":false,"children":[)";
    std::string json = R"({"active":")" + id + R"(","records":[{"id":")" + id +
                       R"(","title":"深","updated":0,"roots":[)";
    // Each level adds `open`, and later its closing "]}" of 2 characters; the 8 extra covers the
    // trailing "]}]}".
    json.reserve(json.size() + static_cast<std::size_t>(depth) * (open.size() + 2) + 8);
    for (int i = 0; i < depth; ++i)
        json += open;
    for (int i = 0; i < depth; ++i)
        json += "]}";
    json += "]}]}";
    return json;
}

} // namespace pondril::test
