// Commands whose own status text stops being true once they are done: the status line then
// tells what the last save of the open record came to.
#include "LibraryFixture.hpp"

#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "support/TempDir.hpp"

#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace pondril;
using pondril::test::LibraryFixture;
namespace fs = std::filesystem;

namespace {

// The hint every saved status ends with, appended right after the open record's title.
const std::string savedSuffix = "    |    单击选中 · Delete 删除 · Ctrl+Z 恢复 · 双击编辑";

} // namespace

TEST(StatusLine, LeavingTheBinTellsTheOpenRecordsLastSave) {
    struct Case {
        const char* name;
        std::function<void(App&)> leave;
        bool saveFails; // the save before the preview could not put library.json in place
    };
    // Three ways out of the bin that bring back the open record, and a fourth whose earlier save
    // fails; each must clear deletedPath and show that save's outcome.
    const std::vector<Case> cases = {
        {"全部", [](App& app) { app.clearDateFilter(); }, false},
        {"今天", [](App& app) { app.showToday(); }, false},
        {"opening the record", [](App& app) { app.leaveDeletedView(); }, false},
        {"全部 after a failed save", [](App& app) { app.clearDateFilter(); }, true},
    };
    for (const Case& c : cases) {
        LibraryFixture x;
        x.add("开着", std::nullopt);
        Record deleted(Uuid::random(), "删掉的", Forest{Thought("旧")}, Date{100}, std::nullopt);
        x.binFile("A.json", encodeRecord(deleted));
        App& app = x.launch();
        app.roots[0].text = "改过";
        if (c.saveFails) {
            // A folder named library.json makes the save started before the preview fail to put
            // the file in place.
            fs::remove(x.h.libraryFile());
            fs::create_directory(x.h.libraryFile());
        }
        app.showTrash(nullptr);
        QTest::mouseClick(x.rows<DeletedRecordButton>()[0], Qt::LeftButton);
        // During the preview the read-only notice holds the status line, not any save outcome.
        ASSERT_EQ(x.status(), "最近删除 · 只读 · 右键文件名可恢复 · 删除满 7 天自动清理") << c.name;

        c.leave(app);
        EXPECT_FALSE(app.deletedPath) << c.name;
        const std::string status = x.status();
        // On failure only the prefix is fixed; the rest of the text follows the error.
        if (c.saveFails)
            EXPECT_EQ(status.rfind("保存失败：", 0), 0u) << c.name << ": " << status;
        else
            EXPECT_EQ(status, "已保存到本机 · 开着" + savedSuffix) << c.name;
    }
}

TEST(StatusLine, AnImportNamesTheRecordItOpened) {
    LibraryFixture x;
    x.add("画布 1", std::nullopt);
    App& app = x.launch();
    test::TempDir outside;
    writeFileAtomically(outside / "外来.mm", "<map><node TEXT='外面的中心'/></map>");
    x.h.services.openAnswers.push_back({QString::fromStdString((outside / "外来.mm").string())});
    app.importExternalMap();
    // The first alert is taken as the sign that the import has run; the wait gives up after ten
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.h.services.alerts.empty(); }, 10000));
    ASSERT_EQ(app.records.size(), 2u);
    // The imported map is inserted first and made active, so its title is the one the status line
    // names.
    ASSERT_EQ(app.active, app.records[0].id);
    EXPECT_EQ(x.status(), "已保存到本机 · " + app.records[0].title + savedSuffix);
    EXPECT_EQ(x.stored().active, app.records[0].id);
}
