#include "platform/Services.hpp"
#include "support/TempDir.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

// Shows the real save panel and, from inside its event loop, goes to `folder`, types `typed`
// over the proposed name as the user would and presses Return; returns what the panel gave.
std::optional<QString> typeIntoSavePanel(const SavePanelRequest& request, const QString& folder,
                                         const QString& typed) {
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        if (!name)
            return;
        typing.stop();
        dialog->setDirectory(folder);
        name->selectAll();
        name->insert(typed); // as typing does; key clicks carry Latin letters only
        QTest::keyClick(name, Qt::Key_Return);
    });
    typing.start(10);
    return QtServices().savePanel(nullptr, request);
}

} // namespace

// A name typed without an extension gets the panel's default suffix; a typed extension stays.
TEST(QtServicesSavePanel, AddsTheDefaultSuffixToANameWithoutOne) {
    test::TempDir folder;
    struct Case {
        QString suffix, message, typed, expected;
    };
    const std::vector<Case> cases = {
        {"png", "", "plan", "plan.png"},
        {"png", "", "plan.png", "plan.png"},
        {"md", "", "大纲", "大纲.md"},
        {"md", "", "notes.txt", "notes.txt"},
        {"pondrilbackup", "备份包含思维图、备注、图片和文档附件。", "mine", "mine.pondrilbackup"},
        {"", "", "plain", "plain"},
    };
    for (const Case& c : cases) {
        SavePanelRequest request;
        request.proposedName = "proposed";
        request.defaultSuffix = c.suffix;
        request.message = c.message;
        std::optional<QString> chosen =
            typeIntoSavePanel(request, QString::fromStdString(folder.path().string()), c.typed);
        ASSERT_TRUE(chosen) << c.typed.toStdString();
        EXPECT_EQ(fs::path(chosen->toStdString()), folder.path() / c.expected.toStdString());
    }
}
