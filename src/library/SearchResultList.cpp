#include "library/SearchResultList.hpp"

#include "editor/Appearance.hpp"
#include "editor/FlippedView.hpp"
#include "editor/PopoverList.hpp"
#include "library/SearchResultButton.hpp"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace pondril {

namespace {

constexpr int listWidth = 440;
constexpr int firstRowTop = 44;
constexpr int rowHeight = 63;
constexpr int rowPitch = 69;
constexpr std::size_t maximumRows = 200;
constexpr int tallest = 380; // the scroll area at most

// Most elided lines come back on the next keystroke; a bounded memory of them spares measuring
// their text again.
constexpr qsizetype rememberedLines = 2000;

} // namespace

SearchResultList::SearchResultList(std::function<void(const SearchHit&)> select)
    : select_(std::move(select)), list_(new FlippedView), upperFont_(systemFont(11)),
      lowerFont_(systemFont(13, QFont::Medium)) {
    header_ = makeLabel(systemFont(12, QFont::Medium), secondaryLabelColor(),
                        QRect(14, 12, 410, 24), list_);
    setUpPopoverScroller(*this, list_);
    // Before the rows that come into view are painted.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SearchResultList::truncateRowsInView);
}

QLabel* SearchResultList::makeLabel(const QFont& font, const QColor& color, const QRect& frame,
                                    QWidget* parent) const {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // record titles and node texts, shown as typed
    label->setFont(font);
    // Inside a button a label would take the button's text role; these draw their own colour.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setGeometry(frame);
    label->setAttribute(Qt::WA_TransparentForMouseEvents); // a click on the text hits the row
    return label;
}

SearchResultList::Row SearchResultList::makeRow(int index) {
    auto* button = new SearchResultButton(list_);
    button->select = select_;
    button->setGeometry(8, index * rowPitch + firstRowTop, 424, rowHeight);
    button->setFocusPolicy(Qt::NoFocus); // typing stays in the search field
    button->setBackground(controlBackgroundColor(), 7);
    Row row{button, makeLabel(upperFont_, secondaryLabelColor(), QRect(12, 10, 400, 18), button),
            makeLabel(lowerFont_, labelColor(), QRect(12, 35, 400, 20), button), false};
    button->show();
    return row;
}

bool SearchResultList::prepareRows(std::size_t count) {
    if (shown_)
        return false;
    const std::size_t target = std::min(maximumRows, rows_.size() + count);
    while (rows_.size() < target)
        rows_.push_back(makeRow(static_cast<int>(rows_.size())));
    return rows_.size() < maximumRows;
}

void SearchResultList::prepareFonts() const {
    // Measured for the font engines, drawn for the glyphs they paint with.
    QImage scratch(32, 32, QImage::Format_ARGB32_Premultiplied);
    // Glyphs are blended with what lies below them, so the pixels must hold something first.
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    const std::pair<QFont, QString> samples[] = {
        {header_->font(), "全部历史记录 · 0123456789 处匹配（显示前 200 条）没有匹配的记录"},
        {upperFont_, " · 节点文字备注：附件："},
        {lowerFont_, "未命名念头"}};
    for (const auto& [font, text] : samples) {
        painter.setFont(font);
        painter.drawText(0, 16, text);
    }
}

void SearchResultList::setElidedText(QLabel* label, QHash<QString, QString>& lines,
                                     const QString& text) {
    auto known = lines.constFind(text);
    if (known == lines.cend()) {
        if (lines.size() >= rememberedLines)
            lines.clear();
        // Truncated at the tail to the label's width.
        known = lines.insert(text,
                             label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
    }
    label->setText(*known);
}

void SearchResultList::truncateRowsInView() {
    if (rows_.empty())
        return;
    // The rows that reach into the shown band, and perhaps one more at either end.
    const int top = verticalScrollBar()->value();
    const int bottom = top + height();
    const auto first =
        static_cast<std::size_t>(std::max(0, (top - firstRowTop - rowHeight) / rowPitch));
    const auto last = std::min(
        rows_.size() - 1, static_cast<std::size_t>(std::max(0, bottom - firstRowTop) / rowPitch));
    for (std::size_t i = first; i <= last; ++i) {
        Row& row = rows_[i];
        if (!row.whole)
            continue;
        setElidedText(row.upper, upperLines_, row.upper->text());
        setElidedText(row.lower, lowerLines_, row.lower->text());
        row.whole = false;
    }
}

void SearchResultList::showHits(const SearchResults& hits) {
    shown_ = true;
    const std::size_t shown = std::min(hits.size(), maximumRows);
    QString header = hits.empty() ? QString("没有匹配的记录")
                                  : QString("全部历史记录 · %1 处匹配").arg(hits.size());
    if (hits.size() > maximumRows)
        header += "（显示前 200 条）";
    header_->setText(header);

    // Rows beyond the new count go; the rest are reused in place.
    while (rows_.size() > shown) {
        delete rows_.back().button;
        rows_.pop_back();
    }
    while (rows_.size() < shown)
        rows_.push_back(makeRow(static_cast<int>(rows_.size())));
    for (std::size_t i = 0; i < shown; ++i) {
        SearchHit hit = hits[i];
        Row& row = rows_[i];
        row.upper->setText(QString::fromStdString(hit.recordTitle + " · " + hit.detail));
        row.lower->setText(QString::fromStdString(hit.title));
        row.whole = true;
        row.button->hit = std::move(hit);
    }

    list_->setFixedSize(listWidth, static_cast<int>(shown) * rowPitch + 48);
    setFixedSize(listWidth, std::min(list_->height(), tallest));
    // New results begin at the top, as a freshly built list would.
    verticalScrollBar()->setValue(0);
    truncateRowsInView();
}

} // namespace pondril
