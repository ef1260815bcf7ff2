/*
 * Checks App::currentSnapshot, the record list as a save would write it. The first record whose id
 * equals app.active carries the live roots but keeps its own title and dates, while later
 * duplicates and the stored list stay as they were. An active id that matches no record, or a set
 * deletedPath (a previewed bin record), keeps the live roots out.
 */
#include "AppHarness.hpp"

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::AppHarness;

TEST(Snapshot, HoldsTheOpenMapsLiveEditsUnlessABinRecordIsPreviewed) {
    AppHarness h;
    App& app = h.make();
    Record first(Uuid::random(), "第一", {Thought("stored")}, Date{10}, std::nullopt);
    Record open(Uuid::random(), "打开的", {Thought("old")}, Date{20}, Date{5});
    Record twin = open; // a later record with the same id is left alone
    twin.title = "重复";
    app.records = {first, open, twin};
    app.active = open.id;
    app.roots = {Thought("live edit"), Thought("unsaved")};

    std::vector<Record> snapshot = app.currentSnapshot();
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_EQ(snapshot[0].roots, first.roots);
    // The live roots replace the record's roots, yet updated stays at 20 and created at 5: the
    // snapshot itself does not move either date.
    EXPECT_EQ(snapshot[1].roots, app.roots);
    EXPECT_EQ(snapshot[1].title, "打开的");
    EXPECT_EQ(snapshot[1].updated, Date{20});
    EXPECT_EQ(snapshot[1].created, Date{5});
    EXPECT_EQ(snapshot[2].roots, open.roots);
    EXPECT_EQ(app.records[1].roots, open.roots); // the stored records stay as they were

    app.active = Uuid::random(); // no record has the active id
    std::vector<Record> unchanged = app.currentSnapshot();
    EXPECT_EQ(unchanged[1].roots, open.roots);

    app.active = open.id;
    app.deletedPath = h.storage() / "RecentlyDeleted" / "x.json";
    app.roots = {Thought("previewed bin record")};
    std::vector<Record> previewing = app.currentSnapshot();
    ASSERT_EQ(previewing.size(), 3u);
    // With deletedPath set, app.roots hold the previewed bin record, so the open record keeps its
    // stored roots.
    EXPECT_EQ(previewing[1].roots, open.roots);
}
