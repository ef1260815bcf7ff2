#pragma once

#include "library/Search.hpp"

#include <QPushButton>

#include <functional>
#include <optional>

namespace pondril {

// One row of the search results: a borderless button whose two text lines let every click
// through to the row, which hands its hit to `select`.
class SearchResultButton : public QPushButton {
    Q_OBJECT
public:
    explicit SearchResultButton(QWidget* parent = nullptr);

    std::optional<SearchHit> hit;
    std::function<void(const SearchHit&)> select;

    // The row's action: gives the hit to `select`, if both are set.
    void invoke();
};

} // namespace pondril
