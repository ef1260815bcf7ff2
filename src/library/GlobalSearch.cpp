// The search field's results popover and the one way to go to a node of any record.
#include "editor/App.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "library/Search.hpp"
#include "library/SearchResultList.hpp"
#include "platform/Popover.hpp"
#include "platform/TextFolding.hpp"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>

namespace pondril {

namespace {

// Rows built in one pass of the event loop while preparing the results: about a millisecond.
constexpr std::size_t preparedRowsAtOnce = 20;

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

// Escape in the search field clears it, as a search field does. The cleared text is an edit
// like any other, so the search runs and closes the results. An empty field leaves the key to
// its window, where it closes an open popover.
class SearchFieldEscape final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (!field || event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || field->text().isEmpty())
            return false;
        field->clear();
        emit field->textEdited(field->text());
        event->accept();
        return true;
    }
};

// The results popover, with an empty list whose rows reveal the hit they show.
Popover* newResultsPopover(App& app) {
    auto* list = new SearchResultList([app = QPointer<App>(&app)](const SearchHit& chosen) {
        if (app)
            app->revealSearchHit(chosen);
    });
    return new Popover(list, list->size(), app.window.data());
}

} // namespace

void App::installSearchFieldEscape() {
    search->installEventFilter(new SearchFieldEscape(search));
}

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
    const SearchResults hits = searchLibrary(currentSnapshot(), query);
    // One popover serves every search: its list takes the new hits into the rows it already
    // has, and a closed popover shows again below the field just as a new one would. The
    // first one was most often prepared while the program was idle.
    if (!searchPopover)
        searchPopover =
            preparedSearchPopover ? preparedSearchPopover.data() : newResultsPopover(*this);
    preparedSearchPopover = nullptr;
    auto* list = static_cast<SearchResultList*>(searchPopover->content());
    list->showHits(hits);
    searchPopover->setContentSize(list->size());
    if (!searchPopover->isShown())
        searchPopover->showRelativeTo(search->rect(), search, Popover::Edge::maxY);
}

void App::prepareSearchResults() {
    if (searchPopover || preparedSearchPopover || !window)
        return;
    Popover* popover = newResultsPopover(*this);
    preparedSearchPopover = popover;
    auto* list = static_cast<SearchResultList*>(popover->content());
    // A step in each pass of the event loop, so that neither the window's first paint nor a
    // key waits long for it: the rows a few at a time, then their styles, the fonts, and the
    // tables of caseless matching, each built on first use. The popover's own window is left
    // to its first showing: made ahead, it left the main window's views in windows of their
    // own after a file dialog.
    auto* steps = new QTimer(popover);
    connect(steps, &QTimer::timeout, popover, [popover, list, steps, step = 0]() mutable {
        if (step == 0 && list->prepareRows(preparedRowsAtOnce))
            return;
        switch (step++) {
        case 0:
            popover->ensurePolished();
            break;
        case 1:
            list->prepareFonts();
            break;
        default:
            searchLibrary({}, "a");
            steps->deleteLater();
            steps->stop();
        }
    });
    steps->start(0);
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
