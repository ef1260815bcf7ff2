#include "editor/App.hpp"

#include "editor/DrawnMap.hpp"

#include "editor/FlippedView.hpp"
#include "editor/MapScrollView.hpp"
#include "library/HistoryCalendar.hpp"
#include "materials/AttachmentFiles.hpp"
#include "model/Error.hpp"
#include "model/LibraryWriter.hpp"
#include "platform/Services.hpp"
#include "platform/TerminationSignals.hpp"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace pondril {

namespace {

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()))
        return entry->pw_dir;
    return "/";
}

std::filesystem::path legacyFile() {
    return homeFolder() / "Library" / "Application Support" / "Quiverfen" / "thoughts.json";
}

} // namespace

App::App(Services& services, QObject* parent)
    : QObject(parent), services(services), sidebar(new FlippedView), calendarView(new HistoryCalendar),
      directoryView(new QWidget), directoryButton(new QPushButton),
      directoryHidden(services.defaultValue("directoryHidden").toBool()),
      canvas(new QGraphicsScene(this)), scroll(new MapScrollView), status(new QLabel),
      search(new QLineEdit), revisitButton(new QPushButton), zoomLabel(new QLabel("100%")),
      file(legacyFile()) {
    drawing = std::make_unique<DrawnMap>(fields);
    connect(scroll, &MapScrollView::viewportPainted, this, &App::holdWriteForPaint);
}

App::~App() {
    // Every save asked for reaches the file; the writer's thread ends before anything else goes.
    sendWrite();
    libraryWriter.reset();
    pendingSave.reset();
    voiceHoldTask.reset();
    // Views that never made it into the window's tree belong to no parent; those that did
    // go with the window.
    std::vector<QPointer<QWidget>> views{sidebar, calendarView, directoryView, directoryButton,
                                         scroll, status, search, revisitButton, zoomLabel};
    delete window.data();
    for (const auto& view : views)
        if (view && !view->parent())
            delete view.data();
}

void App::applicationDidFinishLaunching() {
    try {
        loadLibrary();
    } catch (const std::exception& error) {
        showLoadFailure(error);
        return;
    }
    purgeExpiredTrash(Date::now());
    // What a copy into the attachments folder left half done when the program was killed.
    removeUnfinishedCopies(assets());
    selected = roots.empty() ? std::nullopt : std::optional<Uuid>(roots.front().id);

    buildMainMenu();
    buildWindow();
    buildSidebar();
    buildSearchField();
    buildMapView();
    buildZoomBar();
    buildStatusLine();
    connectCanvasCallbacks();

    applyDirectoryVisibility();
    refreshDirectory();
    render();
    save();

    if (window) {
        window->show();
        window->raise();
        window->activateWindow();
    }

    // After the launch handler returns, when the window has its final size. Holds App
    // strongly: it lives as long as the event loop.
    QTimer::singleShot(0, this, [this] {
        fitMap();
        installMascot();
        prepareSearchResults();
    });

    installKeyMonitors();
    watchComposition();
}

void App::applicationWillTerminate() {
    // A running backup or file copy stops at its next step and removes what it began.
    ending->store(true);
    if (voice)
        cancelVoiceInput();
    // The process ends once this returns: the save is on disk by then, or the user was told
    // what is not, and the copies are done.
    saveBeforeQuitting();
    QThreadPool::globalInstance()->waitForDone();
}

std::function<bool()> App::copiesStop() const {
    return [ending = ending] {
        return ending->load(std::memory_order_relaxed) || TerminationSignals::received();
    };
}

void App::showLoadFailure(const std::exception& error) {
    QString description;
    if (auto* own = dynamic_cast<const Error*>(&error))
        description = QString::fromStdString(own->displayText());
    else
        description = QString::fromUtf8(error.what());
    AlertRequest alert;
    alert.message = "未能读取记录";
    alert.informativeText =
        "原文件已保留，未覆盖。请先备份 Library/Application Support/Quiverfen 中的文件。\n" +
        description;
    alert.critical = true;
    services.alert(nullptr, alert);
    services.terminate();
}

} // namespace pondril
