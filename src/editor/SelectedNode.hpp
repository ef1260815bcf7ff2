#pragma once

#include "model/Uuid.hpp"

#include <optional>
#include <set>

namespace pondril {

// The primary selected node. Every assignment also resets the whole selection to just the
// new node (or to nothing), so a multiple selection is made by assigning this first and the
// set of selected ids after it.
class SelectedNode {
public:
    explicit SelectedNode(std::set<Uuid>& selection) : selection_(&selection) {}
    SelectedNode(const SelectedNode&) = delete;

    SelectedNode& operator=(std::optional<Uuid> id) {
        value_ = id;
        selection_->clear();
        if (id)
            selection_->insert(*id);
        return *this;
    }
    SelectedNode& operator=(const SelectedNode& other) { return *this = other.value_; }

    const std::optional<Uuid>& get() const { return value_; }
    operator const std::optional<Uuid>&() const { return value_; }
    bool has_value() const { return value_.has_value(); }
    explicit operator bool() const { return value_.has_value(); }
    const Uuid& operator*() const { return *value_; }
    const Uuid* operator->() const { return &*value_; }
    bool operator==(const std::optional<Uuid>& other) const { return value_ == other; }
    bool operator==(const Uuid& other) const { return value_ == other; }

private:
    std::set<Uuid>* selection_;
    std::optional<Uuid> value_;
};

} // namespace pondril
