/*
 * Tests of a node's notes and attachments: note edits, pasted screenshots, imported files, removal
 * and opening of attachments. Each test builds a fresh TwoRecords fixture, whose launch writes a
 * two-record library.json and then starts the app. Each test drives App commands, then checks four
 * things side by side: the in-memory roots, the undo history, the library file as decoded from
 * disk, and the files in the Attachments folder under storage. User-facing failures are read back
 * from the harness's alert list, and file pickers are answered from its openAnswers queue.
 */
#include "MapFixture.hpp"

#include "editor/Tree.hpp"
#include "model/FileIO.hpp"
#include "support/SystemCalls.hpp"
#include "support/TempDir.hpp"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::AppHarness;
using pondril::test::MapFixture;
namespace fs = std::filesystem;

namespace {

// The open record "图" holding A(B), and a second record "别处" holding X, both last updated
// at Date{10}.
struct TwoRecords : MapFixture {
    // Fresh ids for each fixture; launch makes first the active record, so edits addressed to
    // second go to a record that is not shown.
    Uuid first = Uuid::random();
    Uuid second = Uuid::random();

    // Must run before app(), live or id lookups are used. An empty forest falls back to A(B). The
    // library is written before the app starts so that the app loads it at startup.
    App& launch(Forest firstRoots = {}) {
        if (firstRoots.empty())
            firstRoots = {node("A", {node("B")})};
        Library library;
        // Both records start at Date{10}, so a later updated time compared against Date::now()
        // shows which record a change touched.
        library.records.emplace_back(first, "图", std::move(firstRoots), Date{10});
        library.records.emplace_back(second, "别处", Forest{node("X")}, Date{10});
        library.active = first;
        h.writeStorageFile("library.json", encodeLibrary(library));
        return h.launch();
    }

    // Decodes the file on disk rather than the app's state, so it shows what has actually been
    // saved.
    Library storedLibrary() const { return decodeLibrary(h.readLibraryFile()); }
    // Looks the node up by fixture name in the current in-memory roots. It dereferences the
    // result, so the name must still be in the open map.
    Thought live(const char* name) { return *thought(id[name], app().roots); }
    // Returns the sorted file names in the Attachments folder. The list is empty when no
    // attachment has ever created the folder.
    std::vector<std::string> assetFiles() const {
        std::vector<std::string> names;
        if (fs::exists(app_assets()))
            for (const auto& entry : fs::directory_iterator(app_assets()))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path app_assets() const { return h.storage() / "Attachments"; }
    // Builds a new mime object for each call, so only the formats that fill sets are offered to
    // the next paste.
    void setPasteboard(const std::function<void(QMimeData&)>& fill) {
        auto* data = new QMimeData;
        fill(*data);
        h.services.writePasteboard(data);
    }
};

// A solid image whose size is the only thing the tests compare after it has been stored and
// reloaded.
QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

// Matches an upper-case hex UUID in version-4 layout, then a dot. The capture takes the rest, so
// lower-case hex or a missing dot gives no match.
const QRegularExpression storedName("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                    "[0-9A-F]{12}\\.(.*)$");

// The extension part of a stored name; nothing when it is not an upper-case UUID and a dot.
std::optional<std::string> storedExtension(const std::string& filename) {
    auto match = storedName.match(QString::fromStdString(filename));
    if (!match.hasMatch())
        return std::nullopt;
    // The capture may be empty. For example, a copy of "README" is stored as "<UUID>." and yields
    // "" rather than nullopt, which the import test expects.
    return match.captured(1).toStdString();
}

// The stored node; throws when the record or the node is missing.
Thought storedNode(const Library& library, const Uuid& record, const Uuid& node) {
    // Uses the first record with a matching id. value() throws when that record's roots lack the
    // node.
    for (const Record& r : library.records)
        if (r.id == record)
            return thought(node, r.roots).value();
    throw std::logic_error("no such record");
}

} // namespace

// Each storeNote on the open record takes one snapshot and writes library.json straight away.
TEST(Materials, EveryNoteChangeOfTheOpenRecordIsOneUndoStepAndOneSave) {
    TwoRecords x;
    App& app = x.launch();
    const Uuid b = x.id["B"];
    for (const char* text : {"x", "xy", "xyz"}) {
        app.storeNote(b, x.first, text);
        // Written at once, with no debounce.
        EXPECT_EQ(storedNode(x.storedLibrary(), x.first, b).note, text);
    }
    // Three notes give three snapshots. The oldest snapshot is from before any note, when B (the
    // first child of A) had none.
    ASSERT_EQ(app.history.size(), 3u);
    EXPECT_EQ(app.history.front().at(0).children.at(0).note, std::nullopt);

    // Undo puts back the previous snapshot and also saves it, so the file follows the undo.
    app.undoAction();
    EXPECT_EQ(x.live("B").note, "xy");
    EXPECT_EQ(storedNode(x.storedLibrary(), x.first, b).note, "xy");

    // A cleared note is an empty string, never absent again.
    app.storeNote(b, x.first, "");
    EXPECT_EQ(x.live("B").note, "");
    // Checks the raw JSON text, because a decoded empty string and a decoded key can't show
    // whether the key was left out.
    EXPECT_NE(x.h.readLibraryFile().find("\"note\":\"\""), std::string::npos);
}

TEST(Materials, ChangesReachOnlyTheNodeOfTheirRecord) {
    struct Case {
        const char* what;
        bool openRecord; // else the second record, or a gone one
        bool goneRecord;
        const char* node; // nullptr: a node that no longer exists
        std::size_t snapshots;
    };
    // A nullptr node stands for a random id that is in no record. A gone record is likewise a
    // random id that matches neither stored record.
    const std::vector<Case> cases = {
        {"open record", true, false, "B", 1},
        {"other record", false, false, "X", 0},
        {"node gone from the open record", true, false, nullptr, 1},
        {"record gone", false, true, "X", 0},
    };
    for (const Case& c : cases) {
        TwoRecords x;
        App& app = x.launch();
        const Library before = x.storedLibrary();
        const Uuid record = c.openRecord ? x.first : c.goneRecord ? Uuid::random() : x.second;
        const Uuid node = c.node ? x.id[c.node] : Uuid::random();
        // Status is cleared so that a non-empty status afterwards proves that a save was reported
        // in every case, even when nothing matched.
        app.status->clear();
        // Start time used to tell a freshly marked record from the stored Date{10}.
        const Date start = Date::now();

        app.storeNote(node, record, "备注");

        // Only edits addressed to the open record snapshot. They do so even when the node is gone
        // and nothing else changes.
        EXPECT_EQ(app.history.size(), c.snapshots) << c.what;
        x.h.finishSaves();
        EXPECT_FALSE(app.status->text().isEmpty()) << c.what << ": the library is saved";
        const Library after = x.storedLibrary();
        ASSERT_EQ(after.records.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const Record& r = after.records[i];
            // A record counts as changed only when its id matches and the node is real. In the
            // gone-node case the open record must keep its roots unchanged.
            bool target = r.id == record && c.node;
            if (!target) {
                EXPECT_EQ(r.roots, before.records[i].roots) << c.what << " " << r.title;
            } else {
                EXPECT_EQ(storedNode(after, r.id, node).note, "备注") << c.what;
                EXPECT_GE(r.updated.seconds, start.seconds) << c.what;
            }
        }
        // Only a found record other than the open one is marked updated without a change of
        // the open map.
        bool marked = !c.openRecord && !c.goneRecord;
        // Of the two records, the second gets a new updated time only in the "other record" case.
        EXPECT_EQ(after.records[1].updated.seconds >= start.seconds, marked) << c.what;
        // The open record keeps Date{10} unless its own node actually received the note; a
        // snapshot alone does not mark it.
        if (!c.openRecord || !c.node) {
            EXPECT_EQ(after.records[0].updated.seconds, 10) << c.what;
        }
    }
}

TEST(Materials, PastedImagesBecomePngAttachments) {
    struct Case {
        const char* what;
        std::function<void(QMimeData&)> fill;
        QSize stored; // empty: nothing attached
    };
    // The JPEG bytes are encoded inside a scope, so the buffer is closed before the cases copy
    // them.
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture(12, 9).save(&buffer, "JPEG");
    }
    // Platform image data and raw encoded bytes are both accepted. Text, or bytes that don't
    // decode, attach nothing.
    const std::vector<Case> cases = {
        {"platform image", [](QMimeData& d) { d.setImageData(picture(30, 20)); }, {30, 20}},
        {"encoded image only", [&](QMimeData& d) { d.setData("image/jpeg", jpeg); }, {12, 9}},
        {"text only", [](QMimeData& d) { d.setText("只是文字"); }, {}},
        {"broken image bytes", [](QMimeData& d) { d.setData("image/png", "not a png"); }, {}},
    };
    for (const Case& c : cases) {
        TwoRecords x;
        App& app = x.launch();
        const Uuid b = x.id["B"];
        x.setPasteboard(c.fill);
        const std::string before = x.h.readLibraryFile();

        const bool attached = !c.stored.isEmpty();
        // pasteScreenshot reports whether the pasteboard held a usable image.
        EXPECT_EQ(app.pasteScreenshot(b, x.first), attached) << c.what;

        if (!attached) {
            // When no image is found, the library file, the Attachments folder and the history all
            // stay untouched.
            EXPECT_EQ(x.h.readLibraryFile(), before) << c.what;
            EXPECT_TRUE(x.assetFiles().empty()) << c.what;
            EXPECT_TRUE(app.history.empty()) << c.what;
            // The panel's paste button says so; the pasteboard stays as it is.
            app.pasteAttachmentImage(b, x.first);
            ASSERT_EQ(x.h.services.alerts.size(), 1u) << c.what;
            EXPECT_EQ(x.h.services.alerts[0].message.toStdString(), "剪贴板中没有图片");
            EXPECT_TRUE(x.h.services.alerts[0].informativeText.isEmpty());
            continue;
        }
        EXPECT_TRUE(x.h.services.alerts.empty()) << c.what;
        const auto list = storedNode(x.storedLibrary(), x.first, b).attachments;
        ASSERT_TRUE(list && list->size() == 1) << c.what;
        const Attachment& a = list->front();
        // The display name is fixed whatever the source format; the stored copy always gets the
        // png extension.
        EXPECT_EQ(a.name, "截图.png");
        EXPECT_TRUE(a.image);
        EXPECT_EQ(storedExtension(a.filename), "png") << a.filename;
        // The first 36 characters of the file name are a UUID distinct from the attachment's own
        // id.
        EXPECT_NE(a.filename.substr(0, 36), a.id.toString());
        EXPECT_EQ(x.assetFiles(), std::vector<std::string>{a.filename});
        QImage stored;
        // Loading with the PNG format forced proves that even the JPEG source was re-encoded as
        // PNG.
        ASSERT_TRUE(
            stored.load(QString::fromStdString((x.app_assets() / a.filename).string()), "PNG"))
            << c.what;
        EXPECT_EQ(stored.size(), c.stored) << c.what;
        EXPECT_EQ(app.history.size(), 1u);
    }
}

// Two pastes onto the same node append in order, each under its own file name.
TEST(Materials, EachPasteAppendsItsOwnFileAndIsItsOwnUndoStep) {
    TwoRecords x;
    App& app = x.launch();
    const Uuid b = x.id["B"];
    x.setPasteboard([](QMimeData& d) { d.setImageData(picture(30, 20)); });
    ASSERT_TRUE(app.pasteScreenshot(b, x.first));
    x.setPasteboard([](QMimeData& d) { d.setImageData(picture(7, 5)); });
    ASSERT_TRUE(app.pasteScreenshot(b, x.first));

    const auto list = x.live("B").attachments.value();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0].filename, list[1].filename);
    // The second file holds the second image (7 by 5), so the copies were not mixed up.
    QImage last(QString::fromStdString((x.app_assets() / list[1].filename).string()));
    EXPECT_EQ(last.size(), QSize(7, 5));
    // Each paste is its own undo step; undo takes the attachment off, the file stays.
    app.undoAction();
    EXPECT_EQ(x.live("B").attachments->size(), 1u);
    // Undo drops only the last attachment; both files stay in the folder.
    EXPECT_EQ(x.assetFiles().size(), 2u);
}

TEST(Materials, AScreenshotThatCannotBeStoredIsReportedAndNotAttached) {
    TwoRecords x;
    App& app = x.launch();
    // A plain file where the attachments folder belongs.
    x.h.writeStorageFile("Attachments", "in the way");
    x.setPasteboard([](QMimeData& d) { d.setImageData(picture(30, 20)); });
    const std::string before = x.h.readLibraryFile();

    // Returns true because an image was found, even though storing it fails.
    EXPECT_TRUE(app.pasteScreenshot(x.id["B"], x.first));

    ASSERT_EQ(x.h.services.alerts.size(), 1u);
    EXPECT_EQ(x.h.services.alerts[0].message.toStdString(), "截图保存失败");
    // The failure alert carries the error detail, and the node, history and file stay as before.
    EXPECT_FALSE(x.h.services.alerts[0].informativeText.isEmpty());
    EXPECT_FALSE(x.live("B").attachments);
    EXPECT_TRUE(app.history.empty());
    EXPECT_EQ(x.h.readLibraryFile(), before);
}

TEST(Materials, ImportedFilesAreCopiedUnderFreshNamesAsOneChange) {
    TwoRecords x;
    App& app = x.launch();
    const Uuid b = x.id["B"];
    test::TempDir source;
    // Covers a lower-case extension, an upper-case one, no extension, and a non-ASCII name.
    const std::vector<std::pair<std::string, std::string>> files = {{"Notes.pdf", "%PDF"},
                                                                    {"Photo.PNG", "png bytes"},
                                                                    {"README", "plain"},
                                                                    {"报告.docx", "docx"}};
    QStringList chosen;
    for (const auto& [name, bytes] : files) {
        writeFileAtomically(source / name, bytes);
        chosen << QString::fromStdString((source / name).string());
    }

    // Cancelling the panel does nothing.
    EXPECT_FALSE(app.importAttachments(b, x.first, [] {}));
    EXPECT_TRUE(app.history.empty());

    x.h.services.openAnswers.push_back(chosen);
    bool finished = false;
    // Copying finishes later; the callback flips finished, and qWaitFor waits up to ten seconds
    // for it.
    ASSERT_TRUE(app.importAttachments(b, x.first, [&] { finished = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));

    EXPECT_TRUE(x.h.services.alerts.empty());
    // Four files chosen together make a single undo step and one list on B.
    EXPECT_EQ(app.history.size(), 1u);
    const auto list = storedNode(x.storedLibrary(), x.first, b).attachments.value();
    ASSERT_EQ(list.size(), 4u);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"pdf", false}, {"PNG", true}, {"", false}, {"docx", false}};
    // The attachments follow the order in which the files were chosen; each stored copy holds the
    // source bytes exactly.
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, files[i].first);
        EXPECT_EQ(storedExtension(list[i].filename), expected[i].first) << list[i].filename;
        EXPECT_EQ(list[i].image, expected[i].second) << list[i].name;
        EXPECT_NE(list[i].filename.substr(0, 36), list[i].id.toString());
        EXPECT_EQ(readWholeFile(x.app_assets() / list[i].filename), files[i].second);
    }
    EXPECT_EQ(x.assetFiles().size(), 4u);

    // The same file again is a second attachment with a second copy.
    x.h.services.openAnswers.push_back({chosen[0]});
    finished = false;
    ASSERT_TRUE(app.importAttachments(b, x.first, [&] { finished = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
    EXPECT_EQ(x.live("B").attachments->size(), 5u);
    EXPECT_EQ(x.assetFiles().size(), 5u);
}

TEST(Materials, AFileThatCannotBeCopiedIsListedAndTheOthersAttached) {
    TwoRecords x;
    App& app = x.launch();
    test::TempDir source;
    writeFileAtomically(source / "a.txt", "A");
    // gone.pdf is never written, so its copy fails while a.txt succeeds.
    x.h.services.openAnswers.push_back({QString::fromStdString((source / "a.txt").string()),
                                        QString::fromStdString((source / "gone.pdf").string())});
    bool finished = false;
    // A sentinel of 99, so that a recorded 0 proves the callback ran and saw no alert yet.
    std::size_t alertsWhenFinished = 99;
    ASSERT_TRUE(app.importAttachments(x.id["X"], x.second, [&] {
        finished = true;
        alertsWhenFinished = x.h.services.alerts.size();
    }));
    // Waits for the alert rather than for finished, because the alert comes after the callback.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.h.services.alerts.empty(); }, 10000));

    EXPECT_TRUE(finished);
    EXPECT_EQ(alertsWhenFinished, 0u); // the panel is refreshed before the alert
    const AlertRequest& alert = x.h.services.alerts.at(0);
    EXPECT_EQ(alert.message.toStdString(), "部分附件未保存");
    // The detail line is the failed file's name, then a colon and the reason. With one failure
    // there is a single line.
    EXPECT_TRUE(alert.informativeText.startsWith("gone.pdf: "))
        << alert.informativeText.toStdString();
    EXPECT_FALSE(alert.informativeText.contains('\n'));
    // Attached to the other record, which takes no undo step.
    const auto list = storedNode(x.storedLibrary(), x.second, x.id["X"]).attachments.value();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "a.txt");
    // The import went to the second record, so the history stays empty.
    EXPECT_TRUE(app.history.empty());
}

TEST(Materials, AFullDiskNamesItsErrorAndLeavesNoPartOfTheFile) {
    TwoRecords x;
    App& app = x.launch();
    test::TempDir source;
    writeFileAtomically(source / "small.txt", "S");
    // 3 << 20 is 3,145,728 bytes, three times the 1 << 20 (1,048,576) room FullDisk leaves in the
    // Attachments folder.
    writeFileAtomically(source / "big.bin", std::string(3 << 20, 'b'));
    createFolders(x.app_assets());
    test::FullDisk full(x.app_assets(), 1 << 20);
    x.h.services.openAnswers.push_back({QString::fromStdString((source / "small.txt").string()),
                                        QString::fromStdString((source / "big.bin").string())});
    ASSERT_TRUE(app.importAttachments(x.id["A"], x.first, [] {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.h.services.alerts.empty(); }, 10000));

    const AlertRequest& alert = x.h.services.alerts.at(0);
    EXPECT_EQ(alert.message.toStdString(), "部分附件未保存");
    // The detail ends with the system's own error text for a full disk.
    EXPECT_EQ(alert.informativeText.toStdString(),
              "big.bin: 未能复制“big.bin”：No space left on device");
    // The small file is attached and stored whole; of the big one nothing is there.
    const auto list = storedNode(x.storedLibrary(), x.first, x.id["A"]).attachments.value();
    ASSERT_EQ(list.size(), 1u);
    // Only the small file's copy is in the folder; the failed copy left no partial file.
    EXPECT_EQ(x.assetFiles(), std::vector<std::string>{list[0].filename});
    EXPECT_EQ(readWholeFile(x.app_assets() / list[0].filename), "S");
}

TEST(Materials, NothingIsStoredDuringTheReadOnlyPreview) {
    TwoRecords x;
    Forest roots = {x.node("A")};
    // A stored attachment on A, so removing one during the preview would have something to take
    // away.
    roots[0].attachments = std::vector<Attachment>{{Uuid::random(), "a.pdf", "F.pdf", false}};
    App& app = x.launch(roots);
    const Thought a = x.live("A");
    test::TempDir source;
    writeFileAtomically(source / "late.pdf", "L");
    // An import started before the preview finishes during it.
    x.h.services.openAnswers.push_back({QString::fromStdString((source / "late.pdf").string())});
    bool finished = false;
    // Started before deletedPath is set, so the copy is already under way when the preview begins.
    ASSERT_TRUE(app.importAttachments(a.id, x.first, [&] { finished = true; }));
    const std::string before = x.h.readLibraryFile();
    // Setting deletedPath puts the app in the read-only preview used below.
    app.deletedPath = x.h.home / "bin.json";

    // Note edits on either record, a removal and a paste are all ignored; the paste also returns
    // false.
    app.storeNote(a.id, x.first, "n");
    app.storeNote(x.id["X"], x.second, "n");
    app.removeAttachment(a, x.first, 0);
    x.setPasteboard([](QMimeData& d) { d.setImageData(picture(4, 4)); });
    EXPECT_FALSE(app.pasteScreenshot(a.id, x.first));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));

    // The library file read after the import began is still the same, so the import did not save
    // either.
    EXPECT_EQ(x.h.readLibraryFile(), before);
    EXPECT_EQ(x.live("A"), a);
    EXPECT_TRUE(app.history.empty());
    // Only the import's copy is on disk, referenced by nothing.
    ASSERT_EQ(x.assetFiles().size(), 1u);
    EXPECT_EQ(storedExtension(x.assetFiles()[0]), "pdf");
    EXPECT_TRUE(x.h.services.alerts.empty());
}

TEST(Materials, RemovingAnAttachmentKeepsItsFile) {
    TwoRecords x;
    const Uuid shared = Uuid::random();
    Forest roots = {x.node("A"), x.node("B")};
    // The first and third entries share one id, so removing either must take out both.
    roots[0].attachments = std::vector<Attachment>{{shared, "a.pdf", "F1.pdf", false},
                                                   {Uuid::random(), "b.png", "F2.png", true},
                                                   {shared, "a again", "F3.pdf", false}};
    roots[1].attachments = std::vector<Attachment>{{Uuid::random(), "only", "F4.doc", false}};
    App& app = x.launch(roots);
    createFolders(x.app_assets());
    x.h.writeStorageFile("Attachments/F1.pdf", "1");
    const std::string before = x.h.readLibraryFile();

    // No list, or an index outside it: nothing at all.
    for (int index : {-1, 3, 99})
        app.removeAttachment(x.live("A"), x.first, index);
    app.removeAttachment(Thought("无附件"), x.first, 0);
    EXPECT_TRUE(app.history.empty());
    EXPECT_EQ(x.h.readLibraryFile(), before);

    // Every attachment carrying the id goes.
    app.removeAttachment(x.live("A"), x.first, 0);
    const auto left = storedNode(x.storedLibrary(), x.first, x.id["A"]).attachments.value();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "b.png");
    EXPECT_TRUE(fs::exists(x.app_assets() / "F1.pdf"));
    EXPECT_EQ(app.history.size(), 1u);

    // The last one leaves an empty list.
    app.removeAttachment(x.live("B"), x.first, 0);
    // After the last removal, the list stays present but empty, and it is saved as an empty JSON
    // array.
    EXPECT_EQ(x.live("B").attachments, std::vector<Attachment>{});
    EXPECT_NE(x.h.readLibraryFile().find("\"attachments\":[]"), std::string::npos);
}

TEST(Materials, AttachmentsOpenInTheirApplicationOnlyFromTheAttachmentsFolder) {
    TwoRecords x;
    Forest roots = {x.node("A")};
    roots[0].attachments =
        std::vector<Attachment>{{Uuid::random(), "a.pdf", "F.pdf", false},
                                {Uuid::random(), "evil", "../library.json", false}};
    App& app = x.launch(roots);
    const Thought a = x.live("A");
    const QString stored = QString::fromStdString((x.app_assets() / "F.pdf").string());

    // Opening is allowed in the preview too.
    app.deletedPath = x.h.home / "bin.json";
    // The workspace is given the full path inside the Attachments folder, even during the preview.
    app.openAttachment(a, 0);
    EXPECT_EQ(x.h.services.openedFiles, std::vector<QString>{stored});
    EXPECT_TRUE(x.h.services.alerts.empty());
    // Index 2 is past the two-entry list, and the second node has no list: neither opens a file or
    // raises an alert.
    app.openAttachment(a, 2);
    app.openAttachment(Thought("无附件"), 0);
    EXPECT_EQ(x.h.services.openedFiles.size(), 1u);
    EXPECT_TRUE(x.h.services.alerts.empty());

    struct Case {
        const char* what;
        int index;
        bool workspaceOpens;
        std::size_t opened; // files handed to the workspace by then
    };
    // With no application, the path is still handed over (count 2) and then fails. An escaping
    // name is never handed over (count stays 2). Both give the same alert.
    const std::vector<Case> failures = {
        {"no application", 0, false, 2},
        {"name leading outside the folder", 1, true, 2},
    };
    for (const Case& c : failures) {
        x.h.services.alerts.clear();
        x.h.services.openFileSucceeds = c.workspaceOpens;
        app.openAttachment(a, c.index);
        EXPECT_EQ(x.h.services.openedFiles.size(), c.opened) << c.what;
        ASSERT_EQ(x.h.services.alerts.size(), 1u) << c.what;
        EXPECT_EQ(x.h.services.alerts[0].message.toStdString(), "无法打开附件");
        EXPECT_EQ(x.h.services.alerts[0].informativeText.toStdString(),
                  "请确认已安装支持该文件的应用。");
    }
}
