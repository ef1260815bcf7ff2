#include "library/SearchResultButton.hpp"

namespace pondril {

SearchResultButton::SearchResultButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, &SearchResultButton::invoke);
}

void SearchResultButton::invoke() {
    if (select && hit) {
        auto run = select; // the callback may delete this row with its popover
        SearchHit chosen = *hit;
        run(chosen);
    }
}

} // namespace pondril
