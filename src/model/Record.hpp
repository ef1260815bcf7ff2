#pragma once

#include "model/Date.hpp"
#include "model/Thought.hpp"

#include <optional>
#include <string>

namespace pondril {

// One titled map of the library. Records have no equality of their own.
struct Record {
    Uuid id;
    std::string title;
    Forest roots;
    Date updated;
    std::optional<Date> created; // absent for the first record, older files and imported maps

    Record() = default;
    // `created` is the current time; pass std::nullopt explicitly for no creation date.
    Record(Uuid id, std::string title, Forest roots, Date updated)
        : Record(id, std::move(title), std::move(roots), updated, Date::now()) {}
    Record(Uuid id, std::string title, Forest roots, Date updated, std::optional<Date> created)
        : id(id), title(std::move(title)), roots(std::move(roots)), updated(updated),
          created(created) {}
};

} // namespace pondril
