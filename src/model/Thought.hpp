#pragma once

#include "model/Attachment.hpp"
#include "model/SharedList.hpp"
#include "model/Uuid.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pondril {

// One node of a mind map and its subtree. A plain value: a copy behaves as a deep copy, there
// are no parent links, and nodes are addressed by `id` everywhere. The child lists are shared
// between copies until one of them changes (SharedList), so a copy of a whole map, an undo
// snapshot or a record's roots costs next to nothing, and comparing two maps skips every branch
// they still share.
struct Thought {
    Uuid id;
    std::string text;
    SharedList<Thought> children;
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

using Forest = SharedList<Thought>;

} // namespace pondril
