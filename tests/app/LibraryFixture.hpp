#pragma once

#include "AppHarness.hpp"
#include "editor/FlippedView.hpp"
#include "library/RecordRow.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "platform/CalendarDates.hpp"
#include "support/IcuDefaults.hpp"

#include <QLabel>
#include <QMainWindow>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace pondril::test {

// An App launched on a library written beforehand, with helpers that read the sidebar list
// as the user sees it, top to bottom.
struct LibraryFixture {
    IcuDefaults icu; // before the harness: every refresh judges days in this zone
    AppHarness h;
    CalendarDates cal;
    std::vector<Record> library;

    // A record "title" with one root of the same text.
    Record& add(const std::string& title, std::optional<Date> created, Date updated = Date{100}) {
        library.emplace_back(Uuid::random(), title, Forest{Thought(title + "·根")}, updated,
                             created);
        return library.back();
    }
    App& launch(std::size_t activeIndex = 0) {
        h.writeStorageFile("library.json", encodeLibrary(library, library.at(activeIndex).id));
        return h.launch();
    }
    App& app() { return *h.app; }

    std::filesystem::path bin() const { return h.storage() / "RecentlyDeleted"; }
    // Writes a bin file whose modification time lies `age` seconds in the past.
    std::filesystem::path binFile(const std::string& name, const std::string& bytes,
                                  double age = 0) const {
        createFolders(bin());
        std::filesystem::path path = bin() / name;
        writeFileAtomically(path, bytes);
        auto when = std::chrono::system_clock::now() -
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::duration<double>(age));
        std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
        return path;
    }

    // The list's views in the order they stand, by their top edge then their left edge.
    std::vector<QWidget*> listViews() {
        std::vector<QWidget*> views;
        for (auto* view : app().sidebar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            views.push_back(view);
        std::stable_sort(views.begin(), views.end(), [](QWidget* a, QWidget* b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        return views;
    }
    // Every text of the list, top to bottom: headers, row titles and captions.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (QWidget* view : listViews()) {
            if (auto* label = qobject_cast<QLabel*>(view))
                out.push_back(label->text().toStdString());
            else if (auto* button = qobject_cast<QPushButton*>(view))
                out.push_back(button->text().toStdString());
        }
        return out;
    }
    template <class Button = RecordButton> std::vector<Button*> rows() {
        std::vector<Button*> out;
        for (QWidget* view : listViews())
            if (auto* button = qobject_cast<Button*>(view))
                out.push_back(button);
        return out;
    }
    RecordButton* row(const std::string& title) {
        for (RecordButton* r : rows())
            if (r->text().trimmed().endsWith(QString::fromStdString(title)))
                return r;
        return nullptr;
    }
    std::string title() { return app().window->windowTitle().toStdString(); }
    std::string status() {
        h.finishSaves();
        return app().status->text().toStdString();
    }
    Library stored() { return decodeLibrary(h.readLibraryFile()); }
};

} // namespace pondril::test
