#include <fstream>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/core/ops/quillmar_core.h"
#include "host/core/runtime/reply.h"
#include "libs/vorn_common/src/config/store.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/temp_home.h"

namespace quillmar::core {
namespace {

using nlohmann::json;

json toJson(const QuillmarValue* v) {
    switch (v->type) {
        case QUILLMAR_VALUE_BOOL:
            return v->value.as_bool;
        case QUILLMAR_VALUE_INT64:
            return v->value.as_int64;
        case QUILLMAR_VALUE_DOUBLE:
            return v->value.as_double;
        case QUILLMAR_VALUE_STRING:
            return std::string(v->value.as_string.ptr, static_cast<size_t>(v->value.as_string.len));
        case QUILLMAR_VALUE_ARRAY: {
            auto list = json::array();
            for (int64_t i = 0; i < v->value.as_array.len; ++i) list.push_back(toJson(v->value.as_array.values[i]));
            return list;
        }
        default:
            return nullptr;
    }
}

// Every message the core posts, by port, as the user interface would receive it.
std::mutex g_mutex;
std::map<int64_t, std::vector<json>> g_posted;

bool capture(int64_t port, const QuillmarValue* message) {
    std::lock_guard lock(g_mutex);
    g_posted[port].push_back(toJson(message));
    return true;
}

int64_t portOf(int64_t window, int64_t serial) { return (window << 40) | serial; }

class QuillmarCoreTest : public ::testing::Test {
  protected:
    QuillmarCoreTest() {
        quillmar::testing::FakeSystemFacts::install(store);
        registerPostFunction(&capture);
        std::lock_guard lock(g_mutex);
        g_posted.clear();
    }

    // The single reply of an async call made on `port`.
    json replyOn(int64_t port) {
        std::lock_guard lock(g_mutex);
        auto& messages = g_posted[port];
        return messages.empty() ? json() : messages.back();
    }
    std::vector<std::string> eventNames(int64_t port) {
        std::lock_guard lock(g_mutex);
        std::vector<std::string> names;
        for (const auto& m : g_posted[port]) names.push_back(json::parse(m[1].get<std::string>())["name"]);
        return names;
    }
    json lastEvent(int64_t port) {
        std::lock_guard lock(g_mutex);
        return json::parse(g_posted[port].back()[1].get<std::string>());
    }
    void openStreams() {
        core.startGlobalEventStream(StreamSink<std::string>("start_global_event_stream", mainStream), "main");
        core.startGlobalEventStream(StreamSink<std::string>("start_global_event_stream", window2Stream), "remote,2");
        core.startGlobalEventStream(StreamSink<std::string>("start_global_event_stream", window3Stream), "remote,3");
    }

    vorn_common::config::Store store;
    quillmar::testing::TempHome home{store};
    QuillmarCore core{store};
    int64_t mainStream = portOf(0, 1), window2Stream = portOf(2, 1), window3Stream = portOf(3, 1);
    int64_t serial = 100;
};

TEST_F(QuillmarCoreTest, LocalOptionsRoundTripAndTheAccessTokenNeverReachesTheSettingsFile) {
    core.mainSetLocalOption(Reply<void>("main_set_local_option", portOf(0, ++serial)), "theme", "dark");
    EXPECT_EQ(replyOn(portOf(0, serial))[0], 0);
    EXPECT_EQ(core.mainGetLocalOption("theme").value(), "dark");
    core.mainSetLocalOption(Reply<void>("main_set_local_option", portOf(0, ++serial)), "access_token", "tok-XYZ");
    EXPECT_EQ(core.mainGetLocalOption("access_token").value(), "tok-XYZ");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.preferences_dir())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content.find("tok-XYZ"), std::string::npos) << entry.path();
        EXPECT_EQ(quillmar::testing::mode_of(entry.path()), 0600) << entry.path();
    }
    core.mainSetLocalOption(Reply<void>("main_set_local_option", portOf(0, ++serial)), "theme", "");
    EXPECT_EQ(core.mainGetLocalOption("theme").value(), "");
}

TEST_F(QuillmarCoreTest, UserDefaultAndPeerOptionsRoundTrip) {
    core.mainSetUserDefaultOption(Reply<void>("op", portOf(0, ++serial)), "view_style", "adaptive");
    EXPECT_EQ(core.mainGetUserDefaultOption("view_style").value(), "adaptive");
    core.mainSetPeerOption(Reply<void>("op", portOf(0, ++serial)), "123", "force-always-relay", "Y");
    EXPECT_EQ(core.mainGetPeerOptionSync("123", "force-always-relay").value(), "Y");
    ASSERT_TRUE(core.mainSetPeerUiOptionSync("123", "wm_RemoteDesktop", "{\"x\":1}").ok());
    EXPECT_EQ(core.mainGetPeerUiOptionSync("123", "wm_RemoteDesktop").value(), "{\"x\":1}");
    EXPECT_EQ(core.mainGetPeerUiOptionSync("999", "wm_RemoteDesktop").value(), "");
}

TEST_F(QuillmarCoreTest, ThemeReachesEveryWindowButTheMainOneAndFavouritesOnlyTheCaller) {
    openStreams();
    core.mainChangeTheme(Reply<void>("main_change_theme", portOf(0, ++serial)), "dark");
    EXPECT_TRUE(eventNames(mainStream).empty());
    EXPECT_EQ(eventNames(window2Stream), std::vector<std::string>{"theme"});
    EXPECT_EQ(eventNames(window3Stream), std::vector<std::string>{"theme"});

    core.mainStoreFav(Reply<void>("main_store_fav", portOf(2, ++serial)), {"111", "222"});
    core.mainLoadFavPeers(Reply<void>("main_load_fav_peers", portOf(2, ++serial)));
    EXPECT_EQ(eventNames(window2Stream), (std::vector<std::string>{"theme", "load_fav_peers"}));
    EXPECT_EQ(eventNames(window3Stream), std::vector<std::string>{"theme"});
    auto peers = json::parse(lastEvent(window2Stream)["peers"].get<std::string>());
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(peers[0]["id"], "111");
}

TEST_F(QuillmarCoreTest, RememberedPeerListsInRecentPeersOfCallerAndMainWindow) {
    openStreams();
    ASSERT_TRUE(core.rememberPeerLogin("555666777", std::string("peer-secret"), {"box", "ann", "Linux"}).ok());
    core.mainLoadRecentPeers(Reply<void>("main_load_recent_peers", portOf(3, ++serial)));
    EXPECT_EQ(eventNames(mainStream), std::vector<std::string>{"load_recent_peers"});
    EXPECT_EQ(eventNames(window3Stream), std::vector<std::string>{"load_recent_peers"});
    EXPECT_TRUE(eventNames(window2Stream).empty());
    auto event = lastEvent(mainStream);
    EXPECT_EQ(event["ids"], "555666777");
    EXPECT_EQ(event.dump().find("peer-secret"), std::string::npos);
    EXPECT_EQ(json::parse(event["peers"].get<std::string>())[0]["hostname"], "box");
    core.mainPeerHasPassword(Reply<bool>("op", portOf(0, ++serial)), "555666777");
    EXPECT_EQ(replyOn(portOf(0, serial))[1], true);
    core.mainGetLastRemoteId(Reply<std::string>("op", portOf(0, ++serial)));
    EXPECT_EQ(replyOn(portOf(0, serial))[1], "555666777");
    core.mainGetNewStoredPeers(Reply<std::string>("op", portOf(0, ++serial)));
    EXPECT_EQ(replyOn(portOf(0, serial))[1], "[\"555666777\"]");
    core.mainGetNewStoredPeers(Reply<std::string>("op", portOf(0, ++serial)));
    EXPECT_EQ(replyOn(portOf(0, serial))[1], "");
}

TEST_F(QuillmarCoreTest, TransferJobIdsNeverRepeatAcrossCores) {
    QuillmarCore other(store);
    auto a = core.mainGetCommonSync("transfer-job-id").value();
    auto b = other.mainGetCommonSync("transfer-job-id").value();
    auto c = core.mainGetCommonSync("transfer-job-id").value();
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    EXPECT_FALSE(core.mainGetCommonSync("no-such-key").ok());
}

TEST_F(QuillmarCoreTest, TranslateFollowsTheLangOption) {
    EXPECT_EQ(core.translate("Cancel", "de_DE").value(), "Abbrechen");
    core.mainSetLocalOption(Reply<void>("op", portOf(0, ++serial)), "lang", "en");
    EXPECT_EQ(core.translate("Cancel", "de_DE").value(), "Cancel");
    EXPECT_EQ(core.translate("unknown-key", "de").value(), "unknown-key");
}

TEST(VersionNumber, OrdersLikeVersions) {
    EXPECT_LT(versionNumber("1.2.9"), versionNumber("1.2.10"));
    EXPECT_LT(versionNumber("1.2"), versionNumber("1.2.1"));
    EXPECT_EQ(versionNumber("1.2"), versionNumber("1.2.0"));
    EXPECT_LT(versionNumber("0.9.99"), versionNumber("1.0.0"));
}

}  // namespace
}  // namespace quillmar::core
