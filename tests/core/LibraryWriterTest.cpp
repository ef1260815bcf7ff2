// The writer thread of library.json: writes in the order asked, newer ones replacing those not
// started, failures reported per write, and the caller editing its own copy meanwhile.
#include "model/LibraryWriter.hpp"
#include "editor/Tree.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "support/Synthetic.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

Library oneRecord(Forest roots) {
    Library library;
    library.records.emplace_back(Uuid::random(), "记录", std::move(roots), Date{1});
    library.active = library.records[0].id;
    return library;
}

std::vector<Uuid> idsOf(const Forest& forest) {
    std::vector<Uuid> ids;
    for (const Thought& node : forest) {
        ids.push_back(node.id);
        for (const Uuid& id : idsOf(node.children))
            ids.push_back(id);
    }
    return ids;
}

} // namespace

TEST(LibraryWriter, QuickWritesEndWithTheLastInOrderAndReplaceThoseNotStarted) {
    test::TempDir dir;
    const fs::path file = dir / "Quiverfen" / "library.json";
    // The thread is held after its first write, so the next ones all queue behind it.
    std::promise<void> firstDone, goOn;
    std::shared_future<void> released = goOn.get_future().share();
    std::atomic<int> told{0};
    LibraryWriter writer([&] {
        if (told++ == 0) {
            firstDone.set_value();
            released.wait();
        }
    });
    const Library first = oneRecord(test::syntheticForest(2000));
    writer.write({1, file, first});
    firstDone.get_future().wait();
    EXPECT_EQ(readWholeFile(file), encodeLibrary(first));
    Library last;
    for (std::uint64_t serial = 2; serial <= 40; ++serial) {
        last = oneRecord({Thought("第 " + std::to_string(serial) + " 次")});
        writer.write({serial, file, last});
    }
    goOn.set_value();
    writer.wait();

    EXPECT_EQ(readWholeFile(file), encodeLibrary(last));
    std::vector<LibraryWriter::Outcome> outcomes = writer.takeOutcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].serial, 1u);
    EXPECT_EQ(outcomes[1].serial, 40u);
    EXPECT_FALSE(outcomes[0].failure);
    EXPECT_FALSE(outcomes[1].failure);
    EXPECT_TRUE(writer.takeOutcomes().empty());
    // Only the library is in the folder: no temporary file of a replaced write is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

TEST(LibraryWriter, AFailedWriteIsReportedAndTheNextOneStillWrites) {
    test::TempDir dir;
    writeFileAtomically(dir / "blocker", "not a folder");
    LibraryWriter writer;
    writer.write({1, dir / "blocker" / "library.json", oneRecord({Thought("a")})});
    writer.wait();
    const Library good = oneRecord({Thought("b")});
    writer.write({2, dir / "library.json", good});
    writer.wait();

    std::vector<LibraryWriter::Outcome> outcomes = writer.takeOutcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    ASSERT_TRUE(outcomes[0].failure);
    EXPECT_FALSE(outcomes[0].failure->displayText().empty());
    EXPECT_FALSE(outcomes[1].failure);
    EXPECT_EQ(readWholeFile(dir / "library.json"), encodeLibrary(good));
    EXPECT_EQ(readWholeFile(dir / "blocker"), "not a folder");
}

TEST(LibraryWriter, GoingAwayFinishesTheWriteAskedFor) {
    test::TempDir dir;
    const Library library = oneRecord(test::syntheticForest(5000));
    {
        LibraryWriter writer;
        writer.write({1, dir / "library.json", library});
    }
    EXPECT_EQ(readWholeFile(dir / "library.json"), encodeLibrary(library));
}

// The editor changes its own roots right after handing a copy over, also while the writer still
// encodes an earlier one; each file must hold the library as it was when asked for, never a node
// changed later.
TEST(LibraryWriter, EditsOfTheCallersCopyDoNotReachAWriteInProgress) {
    test::TempDir dir;
    const fs::path file = dir / "library.json";
    Library live = oneRecord(test::syntheticForest(3000));
    const std::vector<Uuid> ids = idsOf(live.records[0].roots);
    LibraryWriter writer;
    std::size_t next = 0;
    for (std::uint64_t serial = 1; serial <= 60; ++serial) {
        const std::string expected = encodeLibrary(live);
        writer.write({serial, file, live});
        for (int edit = 0; edit < 30; ++edit)
            mutate(live.records[0].roots, ids[(next += 7919) % ids.size()],
                   [](Thought& node) { node.text += "字"; });
        if (serial % 3 == 0)
            live.records[0].roots.push_back(Thought("新根"));
        // Every other write is left running while the next edits and the next write come.
        if (serial % 2 == 0) {
            writer.wait();
            ASSERT_EQ(readWholeFile(file), expected) << "write " << serial;
        }
    }
    for (const LibraryWriter::Outcome& outcome : writer.takeOutcomes())
        EXPECT_FALSE(outcome.failure);
}
