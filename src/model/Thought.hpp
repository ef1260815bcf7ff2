#pragma once

#include "model/Attachment.hpp"
#include "model/Uuid.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pondril {

// One node of a mind map and its subtree. A plain value: copies are deep, there are no
// parent links, and nodes are addressed by `id` everywhere.
struct Thought {
    Uuid id;
    std::string text;
    std::vector<Thought> children;
    bool folded = false;
    std::optional<std::string> note;
    std::optional<std::vector<Attachment>> attachments;
    std::optional<bool> revisit;

    Thought() = default;
    // A new node with a fresh id and the given text, no children, not folded.
    explicit Thought(std::string text) : id(Uuid::random()), text(std::move(text)) {}

    // Deep equality over all seven fields, ids and child order included.
    bool operator==(const Thought&) const = default;
};

using Forest = std::vector<Thought>;

} // namespace pondril
