#pragma once

#include "MapFixture.hpp"
#include "platform/Popover.hpp"

#include <QMainWindow>

#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QString>

#include <string>
#include <vector>

namespace pondril::test {

// Launches on a library of several records, the first one open.
inline App& openRecords(MapFixture& x, std::vector<Record> records) {
    Library library;
    library.records = std::move(records);
    library.active = library.records.at(0).id;
    x.h.writeStorageFile("library.json", encodeLibrary(library));
    return x.h.launch();
}

// What a list popover shows: its scroll area, the list inside it, the header's text and the
// rows of type `Row`, top to bottom.
struct ListPopover {
    explicit ListPopover(Popover* popover)
        : scroller(popover ? qobject_cast<QScrollArea*>(popover->content()) : nullptr),
          list(scroller ? scroller->widget() : nullptr) {}

    QScrollArea* scroller;
    QWidget* list;

    std::string header() const {
        for (QObject* child : list->children())
            if (auto* label = qobject_cast<QLabel*>(child))
                return label->text().toStdString();
        return {};
    }
    template <typename Row> std::vector<Row*> rows() const {
        const QList<Row*> found = list->findChildren<Row*>(Qt::FindDirectChildrenOnly);
        return std::vector<Row*>(found.begin(), found.end());
    }
    // The colours of the shown popover at a blank spot of `row` (its right end), in the gap
    // above the row, and on the popover's outer edge.
    struct Looks {
        QRgb row, gap, edge;
    };
    Looks looks(QWidget* row) const {
        QWidget* popover = scroller->window();
        const QImage shot = popover->grab().toImage();
        auto at = [&](QPoint p) {
            return shot.pixel(row->mapTo(popover, p));
        };
        return {at(QPoint(row->width() - 6, row->height() / 2)), at(QPoint(row->width() / 2, -3)),
                shot.pixel(0, shot.height() / 2)};
    }
    // The texts of a row's labels, top to bottom.
    static std::vector<std::string> lines(QWidget* row) {
        std::vector<std::string> out;
        for (QLabel* label : row->findChildren<QLabel*>())
            out.push_back(label->text().toStdString());
        return out;
    }
};

} // namespace pondril::test
