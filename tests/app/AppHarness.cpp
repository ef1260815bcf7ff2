/*
 * Gives each test its own HOME, an App whose canvas is replaced by a SelectionCanvas, and control
 * over when that App's saves reach the disk. The constructor points HOME at the temporary folder,
 * which also holds storage(). The destructor joins the release thread, destroys the App, then
 * restores HOME. Tests call make or launch first; launch, readLibraryFile and the hold helpers all
 * act on that App's library writer.
 */
#include "AppHarness.hpp"

#include "editor/SelectionCanvas.hpp"
#include "model/FileIO.hpp"
#include "model/LibraryWriter.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace pondril::test {

AppHarness::AppHarness() {
    // If HOME was unset, savedHome_ stays empty and the destructor sets HOME to an empty value.
    if (const char* h = std::getenv("HOME"))
        savedHome_ = h;
    ::setenv("HOME", home.path().c_str(), 1);
}

AppHarness::~AppHarness() {
    // The release thread holds a raw pointer to the App's writer, so it is joined before
    // app.reset() destroys that writer.
    if (releaser_.joinable())
        releaser_.join();
    app.reset();
    ::setenv("HOME", savedHome_.c_str(), 1);
}

App& AppHarness::make() {
    if (!app) {
        app = std::make_unique<App>(services);
        delete app->canvas;
        app->canvas = new SelectionCanvas(app.get());
    }
    return *app;
}

App& AppHarness::launch() {
    make().applicationDidFinishLaunching();
    // As the user finds it a moment after the window shows: the launch's save is written, so
    // a test may change the storage folder under it.
    finishSaves();
    return *app;
}

std::filesystem::path AppHarness::storage() const {
    return home.path() / "Library" / "Application Support" / "Quiverfen";
}

std::string AppHarness::readLibraryFile() const {
    finishSaves();
    return readWholeFile(libraryFile());
}

void AppHarness::finishSaves() const {
    if (app)
        app->flushSaves();
}

void AppHarness::holdSaves(int ms) {
    LibraryWriter* writer = app ? app->libraryWriter.get() : nullptr;
    ASSERT_TRUE(writer) << "the launch's save makes the writer";
    writer->hold(true);
    // The default of -1 holds saves until releaseSaves, and starts no thread.
    if (ms < 0)
        return;
    // Assigning to a std::thread that is still joinable calls std::terminate, so an earlier timed
    // release is joined first.
    if (releaser_.joinable())
        releaser_.join();
    // With holdSaves(150), the writer is released about 150 ms later from this thread, while the
    // main thread may be blocked in a command that waits for its save.
    releaser_ = std::thread([writer, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        writer->hold(false);
    });
}

void AppHarness::releaseSaves() {
    if (app && app->libraryWriter)
        app->libraryWriter->hold(false);
}

void AppHarness::writeStorageFile(const std::string& name, const std::string& bytes) const {
    createFolders(storage());
    writeFileAtomically(storage() / name, bytes);
}

void AppHarness::wait(int ms) {
    QTest::qWait(ms);
}

} // namespace pondril::test
