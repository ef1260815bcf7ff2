// The last save, on the way out: the program never ends silently with edits that are not in
// library.json. While the window is there, the user is asked whether to go back to the map
// with the edits; once it has gone, what is lost is said on standard error.
#include "editor/App.hpp"

#include "model/NestingLimit.hpp"
#include "platform/Services.hpp"

#include <QMainWindow>

#include <cstdio>

namespace pondril {

namespace {

bool fellShort(const App::AskedSave& save) {
    return save.failure || save.heldBack;
}

// Why the last save fell short, and what the file holds instead.
QString shortfall(const App::AskedSave& save) {
    if (save.failure)
        return QString::fromStdString(*save.failure) + "\n上次保存成功之后的改动都没有存下。";
    return QString::fromStdString(nestingError(*save.heldBack).displayText()) +
           "\n这份思维图停在上次能保存时的样子，之后的改动没有存下；其他记录都已保存。";
}

void tellOnStandardError(const QString& text) {
    const QByteArray line = ("pondril: 有改动没能保存：" + text + "\n").toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

bool App::lastSaveFellShort() const {
    return fellShort(lastSave);
}

bool App::saveForTheWayOut() {
    saveAndWait();
    if (!fellShort(lastSave))
        return true;
    // Once more: a disk that was full or busy a moment ago may take it now.
    saveAndWait();
    return !fellShort(lastSave);
}

void App::saveBeforeQuitting() {
    if (!saveForTheWayOut())
        tellOnStandardError(shortfall(lastSave));
}

bool App::mayCloseWindow() {
    while (!saveForTheWayOut()) {
        AlertRequest alert;
        alert.message = "有改动没能保存";
        alert.informativeText =
            shortfall(lastSave) +
            "\n选“取消”回到思维图，所有改动都还在：腾出磁盘空间或恢复写入权限后，按 Ctrl+S 保存。";
        alert.buttons = {"再试一次", "仍然退出", "取消"};
        alert.critical = true;
        switch (services.alert(window, alert).button) {
        case 0:
            continue;
        case 1:
            return true;
        default:
            return false; // the status line still says why the save failed
        }
    }
    return true;
}

void App::saveOnSuddenExit() {
    if (!storageReady)
        return;
    ending->store(true);
    if (pendingSave) {
        pendingSave->cancel();
        pendingSave.reset();
    }
    persist();
    sendWrite();
    // Only the file and standard error: the window system may be gone.
    if (libraryWriter) {
        libraryWriter->wait();
        for (const LibraryWriter::Outcome& outcome : libraryWriter->takeOutcomes())
            if (outcome.serial == lastSave.serial && outcome.failure)
                lastSave.failure = outcome.failure->displayText();
    }
    if (fellShort(lastSave))
        tellOnStandardError(shortfall(lastSave));
}

} // namespace pondril
