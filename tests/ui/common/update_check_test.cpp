/*
 * Drives checkUpdate through its two halves: a delayed request to the core and the event that
 * later brings the answer back. Manual timers replace the one-second wait, the fake core records
 * the request, and events are fed by hand to the PlatformFFI that holds the handler. The url of an
 * accepted event reaches the callback, which collects it in the fixture.
 */
#include "ui/common/update_check.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/fake_shell_core.h"
#include "tests/ui/support/manual_timers.h"
#include "tests/ui/support/recording_core.h"

namespace quillmar::common {
namespace {

namespace harness = quillmar::testing;

class UpdateCheckTest : public ::testing::Test {
  protected:
    void SetUp() override { harness::ensureQtApp(); }
    void check() {
        checkUpdate(
            ffi, core, [this](const QString& url) { urls << url; }, timers, alive);
    }
    bool handled(const QJsonObject& event) {
        bool taken = false;
        // The coroutine gets its inputs as parameters because those live in its own frame, while
        // captures would stay in the temporary lambda object.
        harness::runTask([](native_model::PlatformFFI& f, QJsonObject e, bool& out) -> QCoro::Task<> {
            out = co_await f.tryHandle(e);
        }(ffi, event, taken));
        return taken;
    }

    harness::ManualTimers timers;
    harness::FakeShellCore core;
    harness::CoreJournal journal;
    harness::CoreInstallation installation{std::make_unique<harness::RecordingCore>(journal)};
    harness::FakePlatformInfo platform;
    native_model::PlatformFFI ffi{0, harness::inProcessCore(), platform};
    std::shared_ptr<const int> token = std::make_shared<const int>(0);
    // Expires once token, the only owner, is reset, which is how a test makes the window go away.
    std::weak_ptr<const int> alive = token;
    QStringList urls;
};

TEST_F(UpdateCheckTest, TheCoreIsAskedASecondLaterAndItsAnswerBecomesTheUpdateUrl) {
    check();
    timers.advance(999);
    EXPECT_TRUE(core.calls.isEmpty());
    timers.advance(1);
    EXPECT_EQ(core.calls, QStringList{"main_get_software_update_url()"});
    EXPECT_TRUE(handled({{"name", "check_software_update_finish"}, {"url", "https://example.com/release"}}));
    EXPECT_EQ(urls, QStringList{"https://example.com/release"});
    // A "url" that is not a text changes nothing.
    EXPECT_TRUE(handled({{"name", "check_software_update_finish"}, {"url", 3}}));
    EXPECT_EQ(urls.size(), 1);
}

TEST_F(UpdateCheckTest, CheckingTwiceKeepsOneHandler) {
    check();
    check();
    // A second handler left beside the first would add the url twice.
    EXPECT_TRUE(handled({{"name", "check_software_update_finish"}, {"url", "u"}}));
    EXPECT_EQ(urls, QStringList{"u"});
}

TEST_F(UpdateCheckTest, ACustomisedClientChecksNothing) {
    core.customClient = true;
    check();
    timers.advance(2000);
    EXPECT_TRUE(core.calls.isEmpty());
    // No handler is registered either, so the event is reported as not taken.
    EXPECT_FALSE(handled({{"name", "check_software_update_finish"}, {"url", "u"}}));
}

TEST_F(UpdateCheckTest, AWindowGoneWithinTheSecondAsksNothing) {
    check();
    token.reset();
    timers.advance(1000);
    EXPECT_TRUE(core.calls.isEmpty());
}

}  // namespace
}  // namespace quillmar::common
