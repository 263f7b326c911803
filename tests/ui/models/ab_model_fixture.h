/*
 * Runs the address-book model against a real loopback server and lets a test look at both ends:
 * what the model holds and what the server, the core and the window were asked. The constructor
 * starts the server with the base books and puts a recording user in place of the session's own.
 * Tests then start work through pull or run, which return after the pulls have gone idle, and read
 * the outcome with requestsTo, savedCache and toasts. serve swaps the server's data between two
 * steps of a test. AbSyncTest adds the periodic sync, which moves only when tick advances the
 * timers.
 */
#pragma once

// The fixture of the address-book model's tests: the loopback account server with a personal book
// and two shared ones, a signed-in user whose sign-outs are recorded, and the main window's
// recording core.

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/account_server/account_server.h"
#include "tests/ui/support/account_server_session.h"
#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/run_task.h"
#include "ui/models/ab_model.h"
#include "ui/models/user_model.h"

namespace quillmar::testing::ab_test {

namespace server = quillmar::testing::account_server;
using Json = nlohmann::ordered_json;
using model::ForcePullAb;

using accounts::answer;
using accounts::dropped;
using accounts::ids;
using accounts::RecordingUser;

inline const std::string kToken = accounts::kCarolToken;
inline const QString kMine = QStringLiteral("My address book");
inline const QString kLegacy = QStringLiteral("Legacy address book");

// The first peer has a full set of members and the second nothing but its ID, so each pull also
// covers members that are absent.
inline server::Book personalBook() {
    return {.guid = "g-personal",
            .name = "My address book",
            .rule = 3,
            .peers = Json::array(
                {{{"id", "p1"}, {"hash", "h1"}, {"username", "u1"}, {"alias", "one"}, {"tags", Json::array({"work"})}},
                 {{"id", "p2"}}}),
            .tags = Json::array({{{"name", "work"}, {"color", 0xFF00FF00}}})};
}

// The peer has both a hash and a password, so that a test can see which of the two a shared book
// keeps. A rule of 1 makes the book read-only; with 2 it can be written.
inline server::Book sharedBook(std::string guid, std::string name, int rule) {
    return {.guid = std::move(guid),
            .name = std::move(name),
            .owner = "dave",
            .rule = rule,
            .peers = Json::array({{{"id", "s1"}, {"hash", "sh"}, {"password", "sp"}}}),
            .tags = Json::array()};
}

// The order of the shared books matters: the tests expect the model to list them in the same order
// after the personal one.
inline server::Fixture baseFixture() {
    server::Fixture fixture;
    fixture.users.push_back(accounts::carol());
    fixture.personal = personalBook();
    fixture.shared = {sharedBook("g-team", "team", 2), sharedBook("g-ro", "readonly", 1)};
    return fixture;
}

inline utils::HttpResponse response(int status, const char* body) {
    return {.statusCode = status, .headers = {}, .body = body};
}

class AbModelTest : public quillmar::testing::SessionTest {
  protected:
    AbModelTest()
        : SessionTest(quillmar::testing::kRemoteWindowStart, true),
          accountServer(accounts::startAccountServer(script, baseFixture(), kToken)) {
        auto recording = std::make_unique<RecordingUser>();
        // The plain pointer is taken before ownership moves to the session in the next statement;
        // afterwards the unique_ptr is empty.
        user = recording.get();
        ffi->userModel = std::move(recording);
        // Without a user name a pull asks the server nothing, so somebody has to be signed in
        // before the first one.
        user->userName.set(QStringLiteral("carol"));
    }

    model::AbModel& ab() { return *ffi->abModel; }

    // Until no pull of the model or of a book runs, and the event loop is idle.
    void waitForPulls() {
        // On a timeout ASSERT_TRUE leaves this helper only; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(quillmar::testing::waitUntil([&] { return accounts::abPullsIdle(ab()); }, 10000));
        settle();
    }

    // By default the list of books and the current book are both read again. std::nullopt asks for
    // a pull without force.
    void pull(std::optional<ForcePullAb> force = ForcePullAb::listAndCurrent) {
        quillmar::testing::runTask(ab().pullAb(force), 10000);
        waitForPulls();
    }

    template <class T>
    T run(QCoro::Task<T> task) {
        auto outcome = quillmar::testing::start(std::move(task));
        // EXPECT_TRUE because ASSERT_TRUE needs a function that returns void, and this one returns
        // T.
        EXPECT_TRUE(quillmar::testing::waitUntil([&] { return outcome->done; }, 10000));
        // A change may end before the quiet pull it set off, so that pull is awaited too. The
        // caller then sees the book as the server has it after the change.
        waitForPulls();
        if (outcome->error) std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<T>) return *outcome->value;
    }

    void serve(server::Fixture fixture) { accountServer->replace_fixture(std::move(fixture)); }
    // Starts from the base fixture again, so books or a mode set by an earlier serve are gone once
    // the faults are in place.
    void serveFaults(std::vector<server::Fault> faults) {
        server::Fixture fixture = baseFixture();
        fixture.faults = std::move(faults);
        serve(std::move(fixture));
    }

    // The requests the server received for paths starting with `prefix`, in order.
    std::vector<Json> requestsTo(const std::string& prefix) const {
        // The prefix is plain text: "/api/ab/tag/" does not match "/api/ab/tags/", while "/api/ab"
        // matches everything below it as well.
        std::vector<Json> out;
        for (const Json& request : accountServer->requests())
            if (request.at("path").get<std::string>().starts_with(prefix)) out.push_back(request);
        return out;
    }

    Json savedCache() const {
        // The last save counts, since each one writes a whole cache. Without a save the result is
        // a JSON null, which fails an is_object check.
        const auto saves = script.callsOf("main_save_ab");
        if (saves.empty()) return nullptr;
        return Json::parse(saves.back().args.at(0));
    }

    std::vector<std::string> toasts(bool errors) const {
        std::vector<std::string> out;
        for (const auto& request : window.requests)
            if (request.kind == "showToast" && request.isError == errors)
                out.push_back(request.args.value(0).toStdString());
        return out;
    }

    std::unique_ptr<server::AccountServer> accountServer;
    // Owned by ffi->userModel, so it must not be used once the session has been released.
    RecordingUser* user = nullptr;
};

// The sync of the current book with the recent sessions, in virtual time.
class AbSyncTest : public AbModelTest {
  protected:
    AbSyncTest() { script.localOptions["sync-ab-with-recent-sessions"] = "Y"; }

    // Steps the 500 ms tick `ticks` times, letting each sync finish.
    void tick(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            timers.advance(model::AbModel::kSyncTickMs);
            // The timers are virtual but the server is real, so each tick's sync has to finish
            // before the next tick is due.
            waitForSync();
        }
    }
    void waitForSync() {
        ASSERT_TRUE(quillmar::testing::waitUntil([&] { return !ab().syncBusy; }, 10000));
        waitForPulls();
    }
    // One recent session as JSON text. The host name is derived from the ID, so "p1" gives
    // "host-p1".
    static std::string recent(const std::string& id, const std::string& hash, const std::string& username) {
        return Json{{"id", id}, {"hash", hash}, {"username", username}, {"hostname", "host-" + id}}.dump();
    }
};

}  // namespace quillmar::testing::ab_test
