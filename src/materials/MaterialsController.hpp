#pragma once

#include "model/Thought.hpp"
#include "model/Uuid.hpp"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace pondril {

class App;
class FlippedView;
class NoteEditor;

// The materials panel of one node: its note, saved as the user types, and its attachments.
// What its actions do to the library and the files is App's materials write path.
class MaterialsController final : public QWidget {
    Q_OBJECT
public:
    explicit MaterialsController(QWidget* parent = nullptr);

    QPointer<App> app;
    std::optional<Thought> node;  // the panel's copy of the node; replaced by refreshFiles()
    std::optional<Uuid> recordID; // the record the panel was opened in
    NoteEditor* const editor;
    FlippedView* const files; // the attachment rows, placed from its top left
    QPushButton* const importButton;
    const QColor accent = QColor::fromRgbF(0.13f, 0.46f, 0.34f, 1.0f);

    // Builds the panel's views once; node and recordID must be set.
    void loadView();
    bool isViewLoaded() const { return viewLoaded_; }
    // Re-reads the node from the live data and rebuilds the attachment rows.
    void refreshFiles();

    QLabel* label(const QString& text, int size, QFont::Weight weight = QFont::Normal);
    void styleButton(QPushButton* button, const QString& symbol, bool primary = false);

    // Actions of the panel's controls.
    void textDidChange();
    void importFiles();
    void openFile(int tag);
    void removeFile(int tag);
    void closePanel();
    void pasteImage();

private:
    bool previewing() const;
    bool viewLoaded_ = false;
};

} // namespace pondril
