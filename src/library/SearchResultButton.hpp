#pragma once

#include "library/Search.hpp"

#include <QColor>
#include <QPushButton>

#include <functional>
#include <optional>

namespace pondril {

// One row of the search results: a borderless button whose two text lines let every click
// through to the row, which hands its hit to `select`. It paints only its own rounded
// background, without a style sheet, so that two hundred rows build and polish quickly.
class SearchResultButton : public QPushButton {
    Q_OBJECT
public:
    explicit SearchResultButton(QWidget* parent = nullptr);

    std::optional<SearchHit> hit;
    std::function<void(const SearchHit&)> select;

    // The row's action: gives the hit to `select`, if both are set.
    void invoke();

    // The row's background: `colour` with corners of `radius`.
    void setBackground(const QColor& colour, qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_ = Qt::transparent;
    qreal radius_ = 0;
};

} // namespace pondril
