#pragma once

#include "editor/SelectedNode.hpp"
#include "model/Date.hpp"
#include "model/Library.hpp"
#include "platform/WorkItem.hpp"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class QGraphicsScene;
class QGraphicsView;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenuBar;
class QPointF;
class QPushButton;
class QRectF;
class QWidget;

namespace pondril {

class Error;
class FlippedView;
class GiraffeFloat;
class HistoryCalendar;
class LayoutConstant;
class MapScrollView;
class MaterialsController;
class NodeField;
class SelectionCanvas;
class Popover;
class Services;
class VoiceInput;
enum class EditorCommand;

// The application object: sole owner of the library, the open map, the selection, the undo
// stacks and the views. Each subsystem defines its methods in files of its own folder.
class App : public QObject {
    Q_OBJECT
public:
    explicit App(Services& services, QObject* parent = nullptr);
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Services& services;

    // ---- stored state, in declaration order ----
    QPointer<QMainWindow> window;
    QPointer<Popover> materialsPopover;
    QPointer<MaterialsController> materialsController;
    std::vector<Record> records;
    Uuid active = Uuid::random();
    FlippedView* sidebar;
    HistoryCalendar* const calendarView;
    std::optional<Date> selectedDay;
    QPushButton* allDatesButton = nullptr;
    QPushButton* todayDatesButton = nullptr;
    QPushButton* deletedDatesButton = nullptr;
    bool showingDeleted = false;
    std::optional<std::filesystem::path> deletedPath;
    QWidget* directoryView;
    LayoutConstant* directoryLeading = nullptr;
    QPushButton* directoryButton;
    bool directoryHidden;
    bool storageReady = false;
    QGraphicsScene* canvas;
    MapScrollView* scroll;
    QLabel* status;
    Forest roots;
    std::set<Uuid> selectedIDs; // declared before `selected`, which resets it on assignment
    SelectedNode selected{selectedIDs};
    std::unordered_map<Uuid, NodeField*> fields;
    bool outline = false;
    QLineEdit* search;
    QPointer<Popover> searchPopover;
    QPointer<Popover> ideaPopover;
    QPointer<QWidget> ideaAnchorOverride;
    GiraffeFloat* mascot = nullptr;
    VoiceInput* voice = nullptr;
    std::unique_ptr<WorkItem> voiceHoldTask;
    bool spaceGestureActive = false;
    Date lastMascotResponse = Date::distantPast();
    QPushButton* revisitButton;
    QLabel* zoomLabel;
    std::unique_ptr<WorkItem> pendingSave;
    std::vector<Forest> history;
    std::vector<Forest> future;
    const QColor green = QColor::fromRgbF(0.12f, 0.46f, 0.32f, 1.0f);
    const std::filesystem::path file;

    // ---- start-up and termination (editor/App.cpp) ----
    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // ---- library store (model/Store.cpp) ----
    std::filesystem::path libraryFile() const;
    std::filesystem::path assets() const;
    void save();
    void scheduleSave();
    void persist();
    // The start-up load; throws on a file that cannot be read or decoded.
    void loadLibrary();

    // ---- main window (editor/MainWindow.cpp) ----
    void buildMainMenu();
    void buildWindow();
    void buildSidebar();
    void buildSearchField();
    void buildMapView();
    void buildZoomBar();
    void buildStatusLine();
    void connectCanvasCallbacks();

    // ---- map drawing (editor/MapDrawing.cpp) ----
    void render();
    void highlight();
    void focus();

    // ---- zoom and fit (editor/Navigation.cpp) ----
    void fitMap();

    // ---- window, canvas, drawing, zoom (editor/) ----
    // `canvas` as the SelectionCanvas it always is once the program runs (null otherwise).
    SelectionCanvas* selectionCanvas() const;
    // The rubber band's handler: selects every visible node whose field meets `rect`.
    void selectNodesInRect(const QRectF& rect);
    void setZoom(double magnification);
    void increaseZoom();
    void decreaseZoom();
    void resetZoom();
    // The main menu's text commands: the matching standard key sequence is sent (not
    // spontaneous, so a key monitor can tell it from a real key) to the focused widget, which
    // hands it to its focused text item. Line edits, text edits and node editors handle it.
    enum class TextAction { Cut, Copy, Paste, SelectAll };
    void performTextAction(TextAction action);
    // Makes nothing the first responder: clears the canvas's and the window's focus, which
    // ends any text editing.
    void clearFirstResponder();
    QPointer<QWidget> contentView; // the window's content view (a ContentView)
    QPointer<QMenuBar> mainMenu;   // made before the window, which then holds it

    // Actions of the window's controls and of the map's items whose behaviour belongs to other
    // subsystems; until those are built their bodies are empty, in the *Pending.cpp files.
    void toggleDirectory();               // library/LibraryPending.cpp
    void newRecord();                     // library/LibraryPending.cpp
    void clearDateFilter();               // library/LibraryPending.cpp
    void showToday();                     // library/LibraryPending.cpp
    void showTrash(QWidget* sender);      // library/LibraryPending.cpp
    void findNode();                      // library/LibraryPending.cpp
    void pickDay(Date day);               // the calendar's day handler, library/LibraryPending.cpp
    void extendMenu(QWidget* sender);     // aids/AidsPending.cpp
    void showRevisit(QWidget* sender);    // aids/AidsPending.cpp
    void shareMenu(QWidget* sender);      // export/ExportPending.cpp
    void importExternalMap();             // import/ImportPending.cpp
    void addNodeMenu(QWidget* sender);    // editor/NodeActionsPending.cpp
    void adjustNodeMenu(QWidget* sender); // editor/NodeActionsPending.cpp
    void fold();                          // editor/NodeActionsPending.cpp
    void toggle();                        // editor/NodeActionsPending.cpp
    void undoAction();                    // editor/NodeActionsPending.cpp
    void deleteNode();                    // editor/NodeActionsPending.cpp
    void dragNode(const Uuid& id, const QPointF& windowPoint, bool finished); // NodeActionsPending
    void openMaterials(const Uuid& id); // materials/MaterialsPending.cpp
    void startVoice();                  // voice/VoicePending.cpp
    void panStarted();                  // the canvas's pan-start handler, voice/VoicePending.cpp
    // The node a running dictation writes into, if any (voice/VoicePending.cpp).
    std::optional<Uuid> dictationNode() const;
    // The node fields' text delegate (editor/KeyPending.cpp): see NodeFieldDelegate.
    void controlTextDidBeginEditing(NodeField& field);
    void controlTextDidChange(NodeField& field);
    bool controlTextViewDoCommand(NodeField& field, EditorCommand command);

    // ---- keyboard (editor/KeyMonitor.cpp) ----
    void installKeyMonitors();

    // ---- sidebar, bin (library/) ----
    void applyDirectoryVisibility();
    void refreshDirectory();
    void purgeExpiredTrash(Date now = Date::now());
    void leaveDeletedView();

    // ---- export and backup (export/) ----
    void backupError(const Error& error);

    // ---- thinking aids (aids/) ----
    void installMascot();
    void respondMascot();

    // ---- voice (voice/) ----
    void cancelVoiceInput();

private:
    void showLoadFailure(const std::exception& error);
};

} // namespace pondril
