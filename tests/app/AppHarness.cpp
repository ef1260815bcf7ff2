#include "AppHarness.hpp"

#include "editor/SelectionCanvas.hpp"
#include "model/FileIO.hpp"

#include <QTest>

#include <cstdlib>

namespace pondril::test {

AppHarness::AppHarness() {
    if (const char* h = std::getenv("HOME"))
        savedHome_ = h;
    ::setenv("HOME", home.path().c_str(), 1);
}

AppHarness::~AppHarness() {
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

void AppHarness::writeStorageFile(const std::string& name, const std::string& bytes) const {
    createFolders(storage());
    writeFileAtomically(storage() / name, bytes);
}

void AppHarness::wait(int ms) {
    QTest::qWait(ms);
}

} // namespace pondril::test
