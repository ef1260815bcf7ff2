// The search field's results popover and the one way to go to a node of any record.
#include "editor/App.hpp"
#include "editor/Appearance.hpp"
#include "editor/FlippedView.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/PopoverList.hpp"
#include "library/Search.hpp"
#include "library/SearchResultButton.hpp"
#include "platform/Popover.hpp"
#include "platform/TextFolding.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>

#include <algorithm>

namespace pondril {

namespace {

constexpr int listWidth = 440;
constexpr int rowPitch = 69;
constexpr int maximumRows = 200;
constexpr int maximumHeight = 380;

QLabel* rowLabel(const QString& text, const QFont& font, const QColor& color, const QRect& frame,
                 QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    // A style sheet, not the palette: the row's own style sheet would override a palette.
    label->setStyleSheet(QString("color: %1;").arg(color.name(QColor::HexArgb)));
    // Truncated at the tail to the label's width.
    label->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, frame.width()));
    label->setToolTip(QString());
    label->setGeometry(frame);
    label->setAttribute(Qt::WA_TransparentForMouseEvents); // a click on the text hits the row
    return label;
}

QWidget* resultList(const std::vector<SearchHit>& hits, const QPointer<App>& app) {
    const int shown = static_cast<int>(std::min<std::size_t>(hits.size(), maximumRows));
    auto* list = new FlippedView;
    list->setFixedSize(listWidth, shown * rowPitch + 48);

    QString header = hits.empty() ? QString("没有匹配的记录")
                                  : QString("全部历史记录 · %1 处匹配").arg(hits.size());
    if (hits.size() > maximumRows)
        header += "（显示前 200 条）";
    rowLabel(header, systemFont(12, QFont::Medium), secondaryLabelColor(), QRect(14, 12, 410, 24),
             list);

    for (int i = 0; i < shown; ++i) {
        const SearchHit& hit = hits[static_cast<std::size_t>(i)];
        auto* row = new SearchResultButton(list);
        row->hit = hit;
        row->select = [app](const SearchHit& chosen) {
            if (app)
                app->revealSearchHit(chosen);
        };
        row->setGeometry(8, i * rowPitch + 44, 424, 63);
        row->setFocusPolicy(Qt::NoFocus); // typing stays in the search field
        row->setStyleSheet(buttonStyle(labelColor(), controlBackgroundColor(), 7));
        rowLabel(QString::fromStdString(hit.recordTitle + " · " + hit.detail), systemFont(11),
                 secondaryLabelColor(), QRect(12, 10, 400, 18), row);
        rowLabel(QString::fromStdString(hit.title), systemFont(13, QFont::Medium), labelColor(),
                 QRect(12, 35, 400, 20), row);
    }

    return popoverList(list, maximumHeight);
}

// Unfolds every ancestor of the node `id`; true when the node is in `forest`.
bool unfoldPath(Forest& forest, const Uuid& id) {
    // Read first, so that only the lists on the way to the node are copied from the snapshots
    // that share them.
    const Forest& view = forest;
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (view[i].id == id)
            return true;
        if (thought(id, view[i].children)) {
            unfoldPath(forest[i].children, id);
            if (view[i].folded)
                forest[i].folded = false;
            return true;
        }
    }
    return false;
}

} // namespace

void App::findNode() {
    performGlobalSearch();
}

void App::performGlobalSearch() {
    const std::string text = search->text().toStdString();
    const std::string_view query = trimmedWhitespace(text);
    if (query.empty()) {
        if (searchPopover)
            searchPopover->closePopover();
        return;
    }
    // The open map's unsaved edits are found too; a previewed bin record is not searched.
    const std::vector<SearchHit> hits = searchLibrary(currentSnapshot(), query);
    QWidget* content = resultList(hits, QPointer<App>(this));
    if (searchPopover && searchPopover->isShown()) {
        searchPopover->setContent(content, content->size());
        content->show(); // at once, not on the next turn of the event loop
        return;
    }
    if (searchPopover)
        searchPopover->deleteLater();
    searchPopover = new Popover(content, content->size(), window.data());
    searchPopover->showRelativeTo(search->rect(), search, Popover::Edge::maxY);
}

void App::revealSearchHit(const SearchHit& hit) {
    leaveDeletedView();
    showingDeleted = false;
    if (searchPopover)
        searchPopover->closePopover();
    if (materialsPopover)
        materialsPopover->closePopover();
    clearFirstResponder();
    save();

    if (hit.recordID != active) {
        auto record = std::find_if(records.begin(), records.end(),
                                   [&](const Record& r) { return r.id == hit.recordID; });
        if (record == records.end())
            return;
        active = record->id;
        roots = record->roots;
        history.clear();
        future.clear();
    }
    unfoldPath(roots, hit.nodeID);
    selected = hit.nodeID;
    refreshDirectory();
    render();

    auto found = fields.find(hit.nodeID);
    if (found != fields.end()) {
        NodeField* field = found->second;
        scroll->ensureVisible(field->frame().adjusted(-50, -50, 50, 50), 0, 0);
        scroll->setFocus(Qt::OtherFocusReason);
        field->setFocus(Qt::OtherFocusReason);
    }
    save();
}

} // namespace pondril
