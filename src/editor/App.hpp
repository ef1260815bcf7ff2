#pragma once

#include "editor/SelectedNode.hpp"
#include "editor/Tree.hpp"
#include "model/Date.hpp"
#include "model/Library.hpp"
#include "model/LibraryWriter.hpp"
#include "platform/PopupMenu.hpp"
#include "platform/WorkItem.hpp"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class QAction;
class QGraphicsScene;
class QGraphicsView;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPointF;
class QTimer;
class QPushButton;
class QRectF;
class QWidget;

namespace pondril {

class CompositionWatch;
class Error;
class FlippedView;
class GiraffeFloat;
class HistoryCalendar;
class LayoutConstant;
class LibraryWriter;
class MapScrollView;
class MaterialsController;
struct MapImportResult;
struct IdeaEntry;
struct IdeaRow;
struct SearchHit;
class DrawnMap;
struct DrawingContext;
class NodeField;
class SelectionCanvas;
class Popover;
class Services;
class SpeechServices;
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
    // What the canvas shows, item by item: each render() changes only what differs.
    std::unique_ptr<DrawnMap> drawing;
    bool outline = false;
    QLineEdit* search;
    QPointer<Popover> searchPopover;
    // The results popover made ahead of the first search, which then takes it.
    QPointer<Popover> preparedSearchPopover;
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
    // Encodes and writes library.json away from the main thread, one save after the other;
    // made by the first save.
    std::unique_ptr<LibraryWriter> libraryWriter;
    // The write of the last save, held back until the map has been still for `writeQuiet`:
    // encoded on the writer's thread beside the paint of the edit that asked for it, a big
    // map slowed that paint by half. Each paint of the map starts the wait again, but never
    // past `writeHeldAtMost` after the first save the writer has not been given yet, so a
    // held key still writes a few times a second; a wait for the saves sends it at once.
    std::optional<LibraryWriter::Request> unsentWrite;
    std::chrono::steady_clock::time_point unsentSince;
    QTimer* writeTimer = nullptr;
    static constexpr std::chrono::milliseconds writeQuiet{50};
    static constexpr std::chrono::milliseconds writeHeldAtMost{300};
    // While a save asked for is not in the file, the status line says "正在保存…" once the
    // first change not yet written has waited `savingShownAfter` (a fast disk shows no flicker).
    QTimer* savingNotice = nullptr;
    std::chrono::steady_clock::time_point unwrittenSince;
    static constexpr std::chrono::milliseconds savingShownAfter{200};
    // The last save asked for: its outcome is the one the status line tells.
    struct AskedSave {
        std::uint64_t serial = 0;
        std::string title;    // of the open record, as written
        QString statusBefore; // the status line when it was asked for
        // The title of the open record when its map nested too deep to be stored: the file
        // keeps that record as it last could be stored, and every other record as it is.
        std::optional<std::string> heldBack;
        // Why the write failed, once that is known; none while it succeeded or is on its way.
        std::optional<std::string> failure;
        // Its outcome is known: written, failed, or refused before any write (and true before
        // the first save, when nothing is on its way).
        bool ended = true;
    };
    AskedSave lastSave;
    // Set when the process ends; shared with the copies running in the background.
    std::shared_ptr<std::atomic<bool>> ending = std::make_shared<std::atomic<bool>>(false);

    // ---- start-up and termination (editor/App.cpp) ----
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // What the copies of backups, their import and added files ask before each step: true once
    // the process is ending, by the termination handler or by a signal not yet handled.
    std::function<bool()> copiesStop() const;

    // ---- library store (model/Store.cpp) ----
    std::filesystem::path libraryFile() const;
    std::filesystem::path assets() const;
    void save();
    void scheduleSave();
    void persist();
    // Returns once every save asked for is in library.json and its outcome on the status line:
    // for a command whose next step needs the file as the last save leaves it (it writes the
    // file itself, or removes what the file named until then), and for the way out.
    void flushSaves();
    // Hands the write held back to the writer's thread.
    void sendWrite();
    // After a paint of the map: the write held back waits for the map to be still again.
    void holdWriteForPaint();
    // save(), then flushSaves().
    void saveAndWait();
    // The save on the way out (model/UnsavedOnQuit.cpp): one that falls short is tried once
    // more, and if that falls short too, standard error says what is not in library.json.
    void saveBeforeQuitting();
    // Asked before the window closes (its close button, Ctrl+Q, the desktop's quit): saves and
    // waits, and when that falls short twice, lets the user try again, quit anyway, or go back
    // to the map with every edit (false).
    bool mayCloseWindow();
    // The save of an exit that the process makes without the event loop (Qt's exit() when the
    // display connection breaks): written before it returns, a failure told on standard error.
    void saveOnSuddenExit();
    // The status line as the last save left it for the open record: "正在保存…" while it is
    // on its way, then the saved text or why it failed; for a command whose own text is no
    // longer true.
    void showSaveState();
    // "已保存到本机 · " and the open record's title: after a command that wrote the whole
    // library itself.
    void showSavedText();
    // saveAndWait(), once more when it falls short; true when everything is in the file.
    bool saveForTheWayOut();
    // The last save asked for failed, or kept the open map out of the file.
    bool lastSaveFellShort() const;
    // The start-up load; throws on a file that cannot be read or decoded.
    void loadLibrary();
    // The record whose id is `active`: the first one, when a hand-made file repeats an id, in
    // the load, every save and every lookup alike. None when no record has the id.
    Record* activeRecord();
    const Record* activeRecord() const;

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
    // The map's extent, as the scroll view scrolls over it.
    void setDocumentSize(double width, double height);
    // What the drawing's items depend on besides the nodes, and their handlers.
    DrawingContext drawingContext();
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
    // The menu last popped up under a button or the mascot; kept until the next one.
    PopupMenuHolder popupMenu;

    // Actions of the window's controls and of the map's items whose behaviour belongs to other
    // subsystems; until those are built their bodies are empty, in the *Pending.cpp files.
    void toggleDirectory();            // library/LibraryPending.cpp
    void newRecord();                  // library/LibraryPending.cpp
    void clearDateFilter();            // library/LibraryPending.cpp
    void showToday();                  // library/LibraryPending.cpp
    void showTrash(QWidget* sender);   // library/LibraryPending.cpp
    void findNode();                   // library/LibraryPending.cpp
    void pickDay(Date day);            // the calendar's day handler, library/LibraryPending.cpp
    void extendMenu(QWidget* sender);  // aids/AidsPending.cpp
    void showRevisit(QWidget* sender); // aids/AidsPending.cpp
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

    // ---- input methods (editor/Composition.cpp) ----
    // Commits the input method's open composition into the focused text, which reports it as
    // typed, before a command redraws a field, ends its editing or moves the keyboard.
    void commitComposition();
    // Follows the input method for the life of the App, committing before every mouse press.
    void watchComposition();
    QPointer<CompositionWatch> composition;

    // ---- keyboard (editor/KeyMonitor.cpp) ----
    void installKeyMonitors();
    // Gives the node's field, if it is drawn, the window's keyboard focus without editing its
    // text (editor/FieldEditing.cpp); returns the field.
    NodeField* focusField(const Uuid& id);

    // ---- tree editing (editor/NodeActions.cpp) ----
    // One item of the node menus: its title, what choosing it does (given the chosen item) and
    // whether it can be chosen.
    struct NodeMenuEntry {
        QString title;
        std::function<void(QAction*)> action;
        bool enabled = false;
    };
    // Keeps `roots` as it is now for undo; a new snapshot empties the redo list.
    void checkpoint();
    // Whether `changed`, an edit of `roots` not made yet, must be refused because it nests
    // nodes deeper than library.json can hold; the status line then says so
    // (editor/NestingGuard.cpp). Every command that adds or moves nodes asks before it changes
    // the map.
    bool refuseTooDeep(const Forest& changed);
    void undoAction();
    void redoAction();
    void addChild();
    void addSibling();
    void promote();
    void deleteNode();
    void fold();
    void toggle();
    // Wraps the node named by the item's represented object in a new parent "新父节点".
    void insertParentNode(const QAction* item);
    bool singleNodeSelected() const;
    // A fresh menu of the entries, each carrying `selected` as its represented object; the
    // caller owns it.
    QMenu* nodeMenu(const std::vector<NodeMenuEntry>& items);
    QMenu* makeAddNodeMenu();
    QMenu* makeAdjustNodeMenu();
    // Pops `menu` up 4 points below the pressed button (at the pointer without one), taking it.
    void popUnder(QMenu* menu, QWidget* button);
    // Pop the menus 4 points below the pressed button.
    void addNodeMenu(QWidget* sender);
    void adjustNodeMenu(QWidget* sender);

    // ---- moves (editor/Moves.cpp) ----
    // Moves the selected node to the sibling `offset` places away: before or after it, or as
    // its last child.
    void relocateSibling(int offset, bool asChild = false);
    void demoteNode();
    void moveNodeUp();
    void moveNodeDown();
    // The status hint while a dragged node hovers at `position` (root: over blank canvas).
    void showDropHint(DropPosition position);
    // The release of a drag: moves `dragged` relative to `target` (none: blank canvas), or
    // says why it cannot.
    void dropNode(const Uuid& dragged, const std::optional<Uuid>& target, DropPosition position);

    // ---- sidebar, bin (library/) ----
    void applyDirectoryVisibility();
    void refreshDirectory();
    void purgeExpiredTrash(Date now = Date::now());
    void leaveDeletedView();
    // The bin folder beside library.json; it may not exist yet.
    std::filesystem::path trashFolder() const;
    // Fills the emptied record list with the bin's rows and sets its size.
    void renderDeletedList();
    // Shows a bin file's record read-only in the map (the row's file; none does nothing).
    void previewDeleted(const std::optional<std::filesystem::path>& path);
    // Puts a bin file's record back at the front of the library and removes the file.
    void restoreRecord(const std::filesystem::path& path);
    // The record commands; `tag` is a row's position in `records` at the last refresh.
    void openRecord(int tag);
    void renameRecord(const Uuid& id);
    void saveRecord();
    void deleteRecord(const Uuid& id);

    // ---- export and backup (export/) ----
    void backupError(const Error& error);

    // ---- share and backup (export/) ----
    // The share menu, built fresh with its items enabled for the current selection; the
    // caller owns it.
    QMenu* makeShareMenu();
    // Ends field editing, saves and pops the share menu 4 points below the pressed button.
    void shareMenu(QWidget* sender);
    // The whole map, or the outermost selected nodes with their whole subtrees in pre-order.
    Forest exportRoots(bool branch) const;
    // Renders the chosen nodes as PNG and copies it or saves it through a save panel.
    void exportImage(bool branch, bool copy);
    void saveWholeImage();
    void copyWholeImage();
    void saveBranchImage();
    void copyBranchImage();
    // Writes the map as a Markdown outline to a file the user picks.
    void exportText();
    // Writes a full backup folder in the background.
    void backupLibrary();
    // Adds the records of a backup folder in front of the library, after a safety copy.
    void importLibrary();

    // ---- materials (materials/) ----
    // The one way materials reach the library: applies `change` to the node of that record and
    // saves at once. The open record takes one undo snapshot first; another record gets its
    // `updated` date set to now. Does nothing at all during the read-only preview.
    void updateMaterials(const Uuid& id, const Uuid& recordID,
                         const std::function<void(Thought&)>& change);
    // Stores the pasteboard's image as a PNG attachment "截图.png" of the node. False when the
    // pasteboard holds no usable image; true otherwise, also after a failure it has shown.
    bool pasteScreenshot(const Uuid& id, const Uuid& recordID);
    // The node as the library holds it now: in the open map for the open record, else in that
    // record. None when either is gone.
    std::optional<Thought> materialsNode(const Uuid& id, const Uuid& recordID) const;
    // The note editor's whole text becomes the node's note, when it differs from the stored one.
    void storeNote(const Uuid& id, const Uuid& recordID, const QString& text);
    // The panel's paste button: a screenshot, or the alert that the pasteboard holds none.
    void pasteAttachmentImage(const Uuid& id, const Uuid& recordID);
    // Lets the user choose files and copies them into `assets()` in the background; false when
    // the panel was cancelled. When the copy is done the batch is added in one change, then
    // `finished` runs on the main thread, then failures are shown.
    bool importAttachments(const Uuid& id, const Uuid& recordID, std::function<void()> finished);
    // Opens the stored file of `node`'s attachment at `index` in its default application.
    void openAttachment(const Thought& node, int index);
    // Takes the attachment at `index` of `node` off that node; its stored file stays.
    void removeAttachment(const Thought& node, const Uuid& recordID, int index);
    // Rebuilds the attachment rows of the open materials panel, if there is one.
    void refreshMaterialsFiles();

    // ---- branch clipboard (editor/Clipboard.cpp) ----
    // Copies the outermost selected branches as node JSON and as an indented plain outline.
    void copyNodes();
    // Pastes copied branches as fresh clones, else the pasteboard's image as an attachment of
    // the selected node, else one new node per line of text.
    void pasteNodes();
    // The private pasteboard format of copied branches.
    static QString nodePasteboardType() { return QStringLiteral("local.pondril.nodes"); }

    // ---- import command (import/) ----
    // Converts one chosen XMind or FreeMind-style file in the background and puts its records
    // in front of the library, opening the first.
    void importExternalMap();
    // The end of a conversion: the merge of its records into the library and the report.
    void mergeImportedMaps(MapImportResult result);

    // ---- thinking aids (aids/) ----
    void installMascot();
    void respondMascot();
    // The records with the open map's unsaved edits, as the next save would write them.
    std::vector<Record> currentSnapshot() const;
    // The record whose roots that snapshot replaces with the open map: the first one with the
    // active id; none while a bin record is previewed.
    const Record* snapshotOpenRecord() const;

    // ---- mascot (aids/Giraffe.cpp) ----
    // The giraffe's menu, built fresh; the caller owns it.
    QMenu* makeMascotMenu();
    // Nods the giraffe and pops its menu 4 points above its upper left corner.
    void mascotMenu();
    // Shows the giraffe (placing it first if needed) and opens its menu.
    void showGiraffe();
    void hideGiraffe();

    // ---- global search (library/GlobalSearch.cpp) ----
    // Makes Escape in the search field clear it.
    void installSearchFieldEscape();
    // Searches the library for the search field's text and shows, updates or closes the
    // results popover under the field.
    void performGlobalSearch();
    // Makes the results popover and its rows while the program is idle after start-up, a
    // little at a time, so that the first results only fill them.
    void prepareSearchResults();
    // Goes to the hit's node: leaves the bin, opens its record if another is open, unfolds
    // its ancestors, selects it, scrolls it into view and gives its field the keyboard.
    void revealSearchHit(const SearchHit& hit);

    // ---- extend menu, idea lists, inspiration (aids/) ----
    // The extend menu, built fresh for the current selection; the caller owns it.
    QMenu* makeExtendMenu();
    // The node id an extend menu item carries, if it is a valid UUID text.
    std::optional<Uuid> ideaID(const QAction* item) const;
    void findRelated(const QAction* item);
    void changePerspective(const QAction* item);
    void toggleRevisit(const QAction* item);
    // Closes the idea list and goes to the entry's node.
    void visitIdea(const IdeaEntry& entry);
    // Shows a list popover of the rows beside `ideaAnchorOverride`, the selected node's field
    // or the revisit button, replacing the list shown before.
    void showIdeaRows(const QString& title, const std::vector<IdeaRow>& rows);
    // Two thoughts of the library side by side, with rows to visit them, collide them into a
    // new root or draw again.
    void drawInspiration();
    // The revisit list, shown beside the giraffe.
    void mascotRevisit();
    // The giraffe's view as the anchor of lists (none while it is not shown).
    QWidget* mascotView() const;

    // ---- voice (voice/) ----
    // Speech recognition, permissions and capture for dictation; set by the program entry.
    SpeechServices* speech = nullptr;
    void cancelVoiceInput();
    // Shows `text` in the node's field on the canvas without laying the map out again.
    void setFieldText(const Uuid& id, const std::string& text);

    // ---- voice entry points (voice/VoiceEntry.cpp) ----
    // Starts a dictation into the selected node, or stops the running one; nothing during the
    // read-only preview.
    void beginInlineVoice(bool held);
    // A Space press taken for the hold gesture: the canvas pans on drag, and a held dictation
    // starts 0.4 s from now unless Space is released or a pan begins first.
    void beginSpaceGesture();
    // Every Space release ends the gesture; true when one was active.
    bool endSpaceGesture();

private:
    void showLoadFailure(const std::exception& error);
    // Shows what the finished writes came to: only the last save asked for speaks, and only
    // where nothing else has taken the status line since.
    void showSaveOutcomes();
    void showSaveFailure(const Error& error);
    // A save was asked for at `now`: "正在保存…" shows once the first change not in the file
    // has waited long enough.
    void noteUnwritten(std::chrono::steady_clock::time_point now);
    void showSaving();
};

} // namespace pondril
