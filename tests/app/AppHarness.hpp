#pragma once

#include "ScriptedServices.hpp"
#include "editor/App.hpp"
#include "support/TempDir.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace pondril::test {

// A fresh HOME with an App on the offscreen platform, launched the way the program does.
class AppHarness {
public:
    AppHarness();
    ~AppHarness();

    // Makes the App (as the program entry does) without launching it.
    App& make();
    // Makes the App if needed and runs the launch handler, then waits for its save.
    App& launch();

    std::filesystem::path storage() const;
    std::filesystem::path libraryFile() const { return storage() / "library.json"; }
    // The file as every save asked for so far leaves it (see finishSaves).
    std::string readLibraryFile() const;
    void writeStorageFile(const std::string& name, const std::string& bytes) const;
    // Waits until the saves asked for so far are written and their outcome is on the status
    // line, as a user sees it a moment later. The one wait for saves: files and the status
    // line are read after it.
    void finishSaves() const;
    // A disk slow to answer: the launched App's saves are held back (a write already running
    // ends) until releaseSaves(), or, with `ms`, until that many milliseconds from now, let go
    // from another thread, for a command that itself waits for its save.
    void holdSaves(int ms = -1);
    void releaseSaves();

    // Runs the event loop for `ms` milliseconds.
    static void wait(int ms);

    TempDir home;
    ScriptedServices services;
    std::unique_ptr<App> app;

private:
    std::string savedHome_;
    std::thread releaser_;
};

} // namespace pondril::test
