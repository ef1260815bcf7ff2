#pragma once

#include "library/Search.hpp"

#include <QFont>
#include <QHash>
#include <QScrollArea>

#include <functional>
#include <vector>

class QLabel;

namespace pondril {

class FlippedView;
class SearchResultButton;

// The search field's result list: a header and one row for each of the first 200 hits, in a
// scroll area 440 wide and at most 380 high. Its rows outlive a keystroke: the next results
// give the same rows new hits and texts, so typing does not build and style up to 200 widgets
// again each time. A row's texts are truncated to its width when it comes into view: a
// keystroke measures the few rows that show, not all of them.
class SearchResultList : public QScrollArea {
    Q_OBJECT
public:
    // `select` is called with the hit of a chosen row.
    explicit SearchResultList(std::function<void(const SearchHit&)> select);

    // Shows `hits`, resizing the list and the scroll area to fit them.
    void showHits(const SearchResults& hits);

    // Builds up to `count` more of the rows that a full list shows, ahead of any hits, so that
    // the first results only fill rows that are there; false once no more are to be built.
    // Does nothing once hits have been shown.
    bool prepareRows(std::size_t count);
    // Loads ahead the fonts of the header and the rows, with the glyphs of the texts that every
    // list shows.
    void prepareFonts() const;

private:
    struct Row {
        SearchResultButton* button;
        QLabel* upper; // the record's title and why the node matched
        QLabel* lower; // the node's title
        bool whole;    // the labels hold their texts whole, not yet truncated to their width
    };

    Row makeRow(int index);
    QLabel* makeLabel(const QFont& font, const QColor& color, const QRect& frame,
                      QWidget* parent) const;
    // Shows `text` in the label, truncated at the tail to its width; `lines` remembers the
    // truncated forms of the texts shown in labels of that kind.
    static void setElidedText(QLabel* label, QHash<QString, QString>& lines, const QString& text);
    // Truncates the texts of the rows that the scroll area shows.
    void truncateRowsInView();

    std::function<void(const SearchHit&)> select_;
    FlippedView* list_;
    QLabel* header_;
    std::vector<Row> rows_;
    bool shown_ = false; // whether showHits ran
    QFont upperFont_, lowerFont_;
    QHash<QString, QString> upperLines_, lowerLines_;
};

} // namespace pondril
