#pragma once

#include "ScriptedServices.hpp"
#include "editor/App.hpp"
#include "support/TempDir.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <memory>
#include <string>

namespace pondril::test {

// A fresh HOME with an App on the offscreen platform, launched the way the program does.
class AppHarness {
public:
    AppHarness();
    ~AppHarness();

    // Makes the App (as the program entry does) without launching it.
    App& make();
    // Makes the App if needed and runs the launch handler.
    App& launch();

    std::filesystem::path storage() const;
    std::filesystem::path libraryFile() const { return storage() / "library.json"; }
    std::string readLibraryFile() const;
    void writeStorageFile(const std::string& name, const std::string& bytes) const;

    // Runs the event loop for `ms` milliseconds.
    static void wait(int ms);

    TempDir home;
    ScriptedServices services;
    std::unique_ptr<App> app;

private:
    std::string savedHome_;
};

} // namespace pondril::test
