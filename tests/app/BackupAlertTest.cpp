/*
 * Checks that App::backupError turns each kind of backup or import Error into exactly one alert.
 * Every alert has the same title, no buttons and no text field. Its informative text is a fixed
 * sentence where the case gives one, otherwise the error's own displayText. The errors come from
 * real writeBackup and readBackup calls on prepared folders, plus one built directly.
 */
#include "AppHarness.hpp"

#include "export/Backup.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::AppHarness;
namespace fs = std::filesystem;

namespace {

// Returns the Error that action throws. Any other exception passes through. An action that returns
// normally becomes a logic_error, so no case can end up without an error.
Error failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error;
    }
    throw std::logic_error("the action did not fail");
}

} // namespace

TEST(BackupAlert, OneTitleWithTheErrorsOwnOrGenericDescription) {
    AppHarness h;
    App& app = h.launch();
    fs::path taken = h.home / "taken.pondrilbackup";
    createFolders(taken);
    fs::path broken = h.home / "broken.pondrilbackup";
    createFolders(broken);
    // A backup folder with a library file but no Attachments folder, which readBackup is expected
    // to reject.
    writeFileAtomically(broken / "library.json", "{}");

    struct Case {
        const char* what;
        Error error;
        std::string informative;
    };
    const std::vector<Case> cases = {
        {"existing destination", failureOf([&] { writeBackup(Library{}, h.home / "a", taken); }),
         "该位置已有同名备份，请使用新的名称。"},
        {"no description", Error::pondril(3), "未能完成操作。（pondril 错误 3。）"},
        {"undecodable backup", failureOf([&] { readBackup(broken, h.home / "a"); }), ""},
    };
    for (const Case& c : cases) {
        h.services.alerts.clear();
        app.backupError(c.error);
        ASSERT_EQ(h.services.alerts.size(), 1u) << c.what;
        const AlertRequest& alert = h.services.alerts[0];
        EXPECT_EQ(alert.message.toStdString(), "备份或导入未完成") << c.what;
        EXPECT_TRUE(alert.buttons.isEmpty()) << c.what;
        EXPECT_FALSE(alert.textField.has_value());
        // An empty informative means the error's own displayText is expected, and the next check
        // keeps two empty strings from passing.
        std::string expected = c.informative.empty() ? c.error.displayText() : c.informative;
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(alert.informativeText.toStdString(), expected) << c.what;
    }
}
