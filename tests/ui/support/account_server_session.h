#pragma once

// The loopback account server as the UI's tests set it up: the signed-in user most of them share,
// the faults and group members they plan, the server started with the window's recording core
// pointed at it, and doubles of the account models around the one under test.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "tests/support/account_server/account_server.h"
#include "tests/ui/models/support/session_core.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/peer_model.h"
#include "ui/models/user_model.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::testing::accounts {

namespace server = account_server;

inline const std::string kCarolToken = "tok-carol";

// carol, who can log in with "pw" and holds `kCarolToken` from the start.
inline server::User carol() {
    return {.name = "carol", .password = "pw", .email = "c@example.com", .code = "", .token = kCarolToken};
}

// A fault answering every request to `path` with `status` and `body`.
inline server::Fault answer(std::string path, int status, std::string body) {
    return {.method = std::nullopt,
            .path = std::move(path),
            .status = status,
            .body = std::move(body),
            .times = std::nullopt};
}

// A fault dropping every request to `path` unanswered.
inline server::Fault dropped(std::string path) {
    return {.method = std::nullopt,
            .path = std::move(path),
            .status = std::nullopt,
            .body = {},
            .drop = true,
            .times = std::nullopt};
}

// A fault answering every request to `path` as the store does, `ms` late.
inline server::Fault delayed(std::string path, int ms) {
    return {.method = std::nullopt,
            .path = std::move(path),
            .status = std::nullopt,
            .body = {},
            .delay_ms = ms,
            .times = std::nullopt};
}

// A device of the accessible peers, owned by `user`, in the device group `group`.
inline server::Json groupPeer(const std::string& id, const std::string& user, const std::string& group = "") {
    return {{"id", id},
            {"info", {{"username", "u-" + id}, {"os", "Linux"}, {"device_name", "host-" + id}}},
            {"user", "guid-" + user},
            {"user_name", user},
            {"device_group_name", group}};
}

// carol's personal book "g-personal": p1 (hash "h1") tagged work, p2 tagged work and home, p3
// untagged; work is green (0xFF00A000), home orange (0xFFE08000).
inline server::Book taggedPersonalBook() {
    using server::Json;
    return {
        .guid = "g-personal",
        .name = "My address book",
        .rule = 3,
        .peers = Json::array({{{"id", "p1"}, {"hash", "h1"}, {"tags", Json::array({"work"})}},
                              {{"id", "p2"}, {"tags", Json::array({"work", "home"})}},
                              {{"id", "p3"}}}),
        .tags = Json::array({{{"name", "work"}, {"color", 0xFF00A000}}, {{"name", "home"}, {"color", 0xFFE08000}}})};
}

// carol signed in, device groups "b", "A" and "a", users bob, alice and carol; carol's device 1 in
// group A and bob's device 2 in group b.
inline server::Fixture groupsFixture() {
    server::Fixture fixture;
    fixture.users.push_back(carol());
    fixture.device_groups = server::Json::array({{{"name", "b"}}, {{"name", "A"}}, {{"name", "a"}}});
    fixture.accessible_users = server::Json::array(
        {{{"name", "bob"}, {"status", 1}}, {{"name", "alice"}, {"status", 1}}, {{"name", "carol"}}});
    fixture.accessible_peers = server::Json::array({groupPeer("1", "carol", "A"), groupPeer("2", "bob", "b")});
    return fixture;
}

// Starts the server on `fixture` and points the core's API server at it; with `token`, the core
// holds that access token. Throws when the server does not start.
inline std::unique_ptr<server::AccountServer> startAccountServer(SessionScript& script, server::Fixture fixture,
                                                                 std::optional<std::string> token = std::nullopt) {
    auto started = server::AccountServer::start(std::move(fixture));
    if (!started.ok()) throw std::runtime_error(started.error().text);
    std::unique_ptr<server::AccountServer> accountServer = std::move(started).value();
    script.apiServer = accountServer->base_url();
    if (token) script.localOptions["access_token"] = *token;
    return accountServer;
}

// The signed-in user as the books and groups ask it; a reset signs out and is recorded.
class RecordingUser final : public model::UserModel {
  public:
    QCoro::Task<> reset(bool clearOtherModels) override {
        resets.push_back(clearOtherModels);
        userName.set(QString());
        co_return;
    }
    std::vector<bool> resets;
};

// The address-book and group models as the current user drives them: each step records its name
// ("ab.reset", "group.reset", "ab.pull", "group.pull") in `calls`, which outlives the models.
inline model::AccountModels recordingAccountModels(std::vector<std::string>& calls) {
    auto step = [&calls](std::string name) {
        return [&calls, name]() -> QCoro::Task<> {
            calls.push_back(name);
            co_return;
        };
    };
    return {.resetAddressBooks = step("ab.reset"),
            .resetGroups = step("group.reset"),
            .pullAddressBooks = step("ab.pull"),
            .pullGroups = step("group.pull")};
}

// Puts a real address-book model in place of the session's first one. The first model's peers
// list still holds the list's handlers (the first registration of a name stays), so they go
// before the real model registers them anew.
inline void useRealAbModel(UiInstance& instance, const std::shared_ptr<model::FFI>& ffi) {
    auto& platform = native_model::PlatformFFI::of(instance);
    platform.unregisterEventHandler(QStringLiteral("load_address_book_peers"), QStringLiteral("address book peer"));
    platform.unregisterEventHandler(QStringLiteral("callback_query_onlines"), QStringLiteral("address book peer"));
    ffi->abModel = std::make_unique<model::AbModel>(ffi);
}

// No pull of the book list or of any book runs.
inline bool abPullsIdle(const model::AbModel& ab) {
    if (ab.listPulling) return false;
    for (const auto& entry : ab.books())
        if (entry.second->pullRunning) return false;
    return true;
}

inline QStringList ids(const QList<model::Peer>& peers) {
    QStringList out;
    for (const auto& peer : peers) out << peer.id;
    return out;
}

}  // namespace quillmar::testing::accounts
