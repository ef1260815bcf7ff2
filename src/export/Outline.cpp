/*
 * Writes a forest as nested Markdown list lines by recursive pre-order descent, two spaces of
 * indent per level, all appended into one string.
 */
#include "export/Outline.hpp"

namespace pondril {

namespace {

void appendLines(const Forest& nodes, std::size_t depth, std::string& out) {
    for (const Thought& node : nodes) {
        out.append(2 * depth, ' ');
        out += "- ";
        out += node.text;
        out += '\n';
        appendLines(node.children, depth + 1, out);
    }
}

} // namespace

std::string markdownOutline(const Forest& roots) {
    std::string out;
    appendLines(roots, 0, out);
    return out;
}

} // namespace pondril
