// A child process saves a growing, changing library again and again through the program's own
// encoder and atomic write, while the test kills it with SIGKILL at random moments. After every
// kill, library.json must be one of the states the child wrote completely.
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "support/Synthetic.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

// Ids that both processes derive from a number, so that they compute the same states.
Uuid numberedId(std::uint64_t n) {
    std::array<std::uint8_t, 16> bytes{0xC7, 0xA5, 0x11, 0x3E, 0x00, 0x00, 0x40, 0x00, 0x80};
    for (int i = 0; i < 7; ++i)
        bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    return Uuid(bytes);
}

// The library as the child saves it, state after state: nodes are added, texts and notes change
// length, branches are dropped and records added, as a user's edits would.
class Evolution {
public:
    explicit Evolution(Library start) : library_(std::move(start)) {}

    std::uint64_t index() const { return index_; }
    const Library& library() const { return library_; }

    void step() {
        std::uint64_t k = ++index_;
        Record& record = library_.records[k % library_.records.size()];
        record.updated = Date{static_cast<double>(k) + 0.25};
        if (k % 11 == 0) {
            Record added(numberedId(k), "新记录 " + std::to_string(k), {}, Date{0.5}, Date{1.5});
            added.roots.push_back(Thought("根"));
            added.roots.back().id = numberedId(k + (1ull << 40));
            library_.records.push_back(std::move(added));
            library_.active = numberedId(k);
        } else if (k % 7 == 0 && record.roots.size() > 1) {
            record.roots.pop_back();
        } else if (k % 3 == 0 && !record.roots.empty()) {
            Thought* at = &record.roots[k % record.roots.size()];
            for (int depth = 0; depth < 4 && !at->children.empty(); ++depth)
                at = &at->children[k % at->children.size()];
            Thought child("第 " + std::to_string(k) + " 个念头");
            child.id = numberedId(k);
            at->children.push_back(std::move(child));
        } else if (k % 5 == 1) {
            record.roots.push_back(Thought(std::string(k % 97, 'x') + "改"));
            record.roots.back().id = numberedId(k);
        } else if (!record.roots.empty()) {
            // Grows and shrinks the file by up to 4 KB from one save to the next.
            record.roots[0].text = "第 " + std::to_string(k) + " 次修改";
            record.roots[0].note = std::string((k * 7919) % 4000, 'n');
        }
    }

private:
    Library library_;
    std::uint64_t index_ = 0;
};

// Runs in the child: saves state after state and reports each one's index only once it is
// completely written. Never returns.
[[noreturn]] void saveForever(Evolution evolution, const fs::path& file, int reportFd) {
    try {
        for (;;) {
            evolution.step();
            writeFileAtomically(file, encodeLibrary(evolution.library()));
            std::uint64_t k = evolution.index();
            if (::write(reportFd, &k, sizeof k) != static_cast<ssize_t>(sizeof k))
                ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

// The next index the child reports, or none when it ended first (or, hung, reported nothing
// for a minute).
std::optional<std::uint64_t> nextReport(int fd) {
    pollfd ready{fd, POLLIN, 0};
    std::uint64_t k;
    if (::poll(&ready, 1, 60000) != 1 || ::read(fd, &k, sizeof k) != static_cast<ssize_t>(sizeof k))
        return std::nullopt;
    return k;
}

// The index of the last state the child reported before it died.
std::uint64_t lastReport(int fd, std::uint64_t none) {
    std::uint64_t last = none;
    while (auto k = nextReport(fd))
        last = *k;
    return last;
}

} // namespace

TEST(CrashSafety, KilledSavesLeaveACompleteLibraryEveryTime) {
    test::TempDir dir;
    const fs::path file = dir / "library.json";
    test::SyntheticOptions options;
    options.records = 4;
    options.nodes = 200;
    Evolution expected(test::syntheticLibrary(options));
    writeFileAtomically(file, encodeLibrary(expected.library()));

    // A fresh child takes far longer over its first save than over the next ones (its copy of
    // the parent's memory is made page by page as it writes), and a loaded machine stretches
    // both. So each child is killed only once it has saved twice, at a random moment within two
    // of its own save cycles as the second one took: every kill lands in the middle of saving.
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> cycles(0, 2);

    // 300 kills, or as many as fit in 10 s on a slow machine or a sanitizer build.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int kills = 0;
    int midWrite = 0; // kills that left a temporary file behind
    for (int kill = 0; kill < 300 && std::chrono::steady_clock::now() < deadline; ++kill) {
        ++kills;
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            saveForever(expected, file, fds[1]);
        }
        ::close(fds[1]);
        std::uint64_t reported = expected.index();
        auto first = nextReport(fds[0]);
        const auto firstSaved = std::chrono::steady_clock::now();
        auto second = first ? nextReport(fds[0]) : std::nullopt;
        if (second) {
            reported = *second;
            const auto cycle = std::chrono::steady_clock::now() - firstSaved;
            std::this_thread::sleep_for(cycle * cycles(random));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(second && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving child stopped saving; its wait status is " << status;
        reported = lastReport(fds[0], reported);
        ::close(fds[0]);

        // What a start-up would read: the state last reported, or the next one when the kill
        // came between its rename and its report.
        std::string stored = readWholeFile(file);
        ASSERT_NO_THROW(decodeLibrary(stored)) << "after kill " << kill;
        while (expected.index() < reported)
            expected.step();
        if (stored != encodeLibrary(expected.library()))
            expected.step();
        ASSERT_EQ(stored, encodeLibrary(expected.library()))
            << "after kill " << kill << ", library.json is neither state " << reported
            << " nor the one after it";

        // Anything else is a hidden temporary that neither the start-up nor a folder listing
        // of "json" files takes for a library or a record.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            std::string name = entry.path().filename().string();
            if (name == "library.json")
                continue;
            EXPECT_EQ(name.rfind(".library.json.", 0), 0u) << name;
            EXPECT_NE(entry.path().extension(), ".json") << name;
            fs::remove(entry.path());
            ++midWrite;
        }
    }
    EXPECT_GT(midWrite, 0) << "no kill came while a save was being written";
    std::cout << "crash safety: " << kills << " kills, " << expected.index() << " complete saves, "
              << midWrite << " kills during a write, no damaged library\n";
}
