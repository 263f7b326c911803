/*
 * Checks how a server configuration gets from four texts into the core's options, and how imported
 * text reaches the same path. A save trims the texts, hands them to the editors, has the core test
 * the ID and relay servers, checks the scheme of the API server and only then writes the four
 * options. The fixture shares one fake core, one fake user and one set of error values, which keep
 * their content from one save to the next. Two parameterised suites run the logout and import
 * rules over tables of named rows.
 */
#include "ui/common/server_config_store.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "tests/ui/support/fake_user_session.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/widget_test_window.h"

namespace quillmar::common {
namespace {

using quillmar::testing::WidgetTestWindow;

class ServerConfigStoreTest : public ::testing::Test {
  protected:
    // Runs after the members are built, so the address of `user` is valid although it is declared
    // further down. The tests set the name and read the logouts on this same object.
    ServerConfigStoreTest() { window.context->user = &user; }

    // Runs setServerConfig to its end (the test core answers at once).
    bool store(const ServerConfig& config, std::optional<ServerConfigEditors> editors = std::nullopt) {
        // `errors` is the same shared object in each call, so a message left by one save is still
        // there in the next one.
        auto outcome = quillmar::testing::start(setServerConfig(*window.context, std::move(editors), errors, config));
        EXPECT_TRUE(outcome->done);
        EXPECT_FALSE(outcome->error);
        // A task without a value counts as a refused save, in addition to the failed expectation
        // above.
        return outcome->value.value_or(false);
    }
    // `filter` keeps the entries that contain the text, in call order, so the arguments and the
    // sequence can be compared as well.
    QStringList optionWrites() const { return window.core.calls.filter("main_set_option"); }
    QStringList serverTests() const { return window.core.calls.filter("main_test_if_valid_server"); }
    QStringList toasts() const {
        QStringList texts;
        for (auto* label : window.root->findChildren<QLabel*>("toast")) {
            texts << label->text();
        }
        return texts;
    }

    WidgetTestWindow window;
    quillmar::testing::FakeUserSession user;
    std::shared_ptr<ServerConfigErrors> errors = std::make_shared<ServerConfigErrors>();
};

TEST_F(ServerConfigStoreTest, AllEmptyTestsNothingAndClearsTheFourOptions) {
    // An empty server is not tested, but its empty value is still written; that is how an option
    // gets cleared.
    EXPECT_TRUE(store({}));
    EXPECT_TRUE(serverTests().isEmpty());
    EXPECT_EQ(optionWrites(),
              QStringList({"main_set_option(custom-rendezvous-server, )", "main_set_option(relay-server, )",
                           "main_set_option(api-server, )", "main_set_option(key, )"}));
}

TEST_F(ServerConfigStoreTest, ServersAreTestedThroughTheProxyAndLoseOneTrailingSlash) {
    // The editors all append to one list, so it also shows their order: ID server, relay, API
    // server, key.
    QStringList edited;
    ServerConfigEditors editors;
    for (auto& editor : editors) {
        editor = [&edited](const QString& text) { edited << text; };
    }
    // Blanks go first, then a single slash: " id.example.com/ " becomes "id.example.com", while
    // "relay.example.com//" keeps one of its two slashes. The edited, tested and stored texts are
    // the same cleaned ones.
    EXPECT_TRUE(store({.idServer = " id.example.com/ ",
                       .relayServer = "relay.example.com//",
                       .apiServer = "https://api.example.com/",
                       .key = " k= "},
                      editors));
    EXPECT_EQ(edited, QStringList({"id.example.com", "relay.example.com/", "https://api.example.com", "k="}));
    EXPECT_EQ(serverTests(), QStringList({"main_test_if_valid_server(id.example.com, true)",
                                          "main_test_if_valid_server(relay.example.com/, true)"}));
    EXPECT_EQ(window.core.options.value("api-server"), QStringLiteral("https://api.example.com"));
    EXPECT_EQ(window.core.options.value("relay-server"), QStringLiteral("relay.example.com/"));
    EXPECT_EQ(window.core.options.value("key"), QStringLiteral("k="));
}

TEST_F(ServerConfigStoreTest, AnApiServerOfAnotherSchemeIsRefusedBeforeAnythingIsStored) {
    // Both translations differ from their keys, which proves that the label and the message are
    // each translated before they are joined with a colon.
    window.core.translations = {{"API Server", "API-Server"}, {"invalid_http", "muss mit http beginnen"}};
    EXPECT_FALSE(store({.idServer = "id.example.com", .apiServer = "ftp://api.example.com"}));
    EXPECT_EQ(errors->apiServer.value(), QStringLiteral("API-Server: muss mit http beginnen"));
    // The ID server was fine, yet it is not stored either: the checks come before the first write,
    // so a refused save leaves no half-changed configuration.
    EXPECT_TRUE(optionWrites().isEmpty());
}

TEST_F(ServerConfigStoreTest, ARejectedIdServerStopsBeforeTheOtherTests) {
    window.core.serverTestAnswers = {{"bad.example.com", "Invalid server address"}};
    window.core.translations = {{"Invalid server address", "Ungültige Adresse"}};
    // The relay and the wrong scheme are bait. If the save went on after the rejected ID server,
    // there would be a second test call or an API server error.
    EXPECT_FALSE(store({.idServer = "bad.example.com", .relayServer = "relay.example.com", .apiServer = "ftp://x"}));
    EXPECT_EQ(errors->idServer.value(), QStringLiteral("Ungültige Adresse"));
    EXPECT_EQ(serverTests().size(), 1);
    EXPECT_EQ(errors->apiServer.value(), QString());
    EXPECT_TRUE(optionWrites().isEmpty());
}

TEST_F(ServerConfigStoreTest, EachTestOverwritesItsErrorAndAnEmptyServerLeavesItsError) {
    // Old messages are planted to see which ones a save touches. A passed test writes an empty
    // text over its message and a failed one writes the new answer.
    errors->idServer.set("old id error");
    errors->relayServer.set("old relay error");
    errors->apiServer.set("old api error");
    window.core.serverTestAnswers = {{"bad-relay", "Invalid server address"}};
    EXPECT_FALSE(store({.idServer = "id.example.com", .relayServer = "bad-relay"}));
    EXPECT_EQ(errors->idServer.value(), QString());
    EXPECT_EQ(errors->relayServer.value(), QStringLiteral("Invalid server address"));
    // The API server was empty in this save, so its check did not run and the planted message
    // stays.
    EXPECT_EQ(errors->apiServer.value(), QStringLiteral("old api error"));
    // This save succeeds without a relay, so the relay message of the failed save remains. Success
    // does not wipe the errors as a whole.
    EXPECT_TRUE(store({.idServer = "id.example.com"}));
    EXPECT_EQ(errors->relayServer.value(), QStringLiteral("Invalid server address"));
}

// One row of the logout table. An empty `loggedOutOf` means that the save must leave the user
// logged in.
struct LogoutCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores only.
    const char* name;
    const char* userName;
    // The API server stored before the save; the new one is in `config`.
    const char* oldApi;
    ServerConfig config;
    QStringList loggedOutOf;
};

// clang-format off
const LogoutCase kLogoutCases[] = {
    {.name = "ANewApiServerWhileLoggedIn", .userName = "alice", .oldApi = "https://old.example.com",
     .config = {.apiServer = "https://new.example.com"}, .loggedOutOf = {"https://old.example.com"}},
    {.name = "OnlyTheRelayChanged", .userName = "alice", .oldApi = "https://old.example.com",
     .config = {.relayServer = "relay", .apiServer = "https://old.example.com"}, .loggedOutOf = {}},
    {.name = "NobodyLoggedIn", .userName = "", .oldApi = "https://old.example.com",
     .config = {.apiServer = "https://new.example.com"}, .loggedOutOf = {}},
    {.name = "NoApiServerBefore", .userName = "alice", .oldApi = "",
     .config = {.apiServer = "https://new.example.com"}, .loggedOutOf = {}},
    {.name = "TheApiServerCleared", .userName = "alice", .oldApi = "https://old.example.com",
     .config = {}, .loggedOutOf = {"https://old.example.com"}},
};
// clang-format on

class ServerConfigLogoutTest : public ServerConfigStoreTest, public ::testing::WithParamInterface<LogoutCase> {};

TEST_P(ServerConfigLogoutTest, TheUserIsLoggedOutOfThePreviousApiServerOnlyWhenItChanged) {
    user.name = GetParam().userName;
    // Has to be stored before the save, which compares it with the new address and then overwrites
    // it.
    window.core.options.insert("api-server", GetParam().oldApi);
    EXPECT_TRUE(store(GetParam().config));
    EXPECT_EQ(user.loggedOutOf, GetParam().loggedOutOf);
}

// Names each test after its row instead of its index, so a failure points to the case.
INSTANTIATE_TEST_SUITE_P(Changes, ServerConfigLogoutTest, ::testing::ValuesIn(kLogoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerConfigStoreTest, ASaveWhoseWindowWentStoresNothingMore) {
    // Holds the save inside the server test for 10 ms of fake time, long enough to remove the
    // window under it.
    window.core.delaysMs["main_test_if_valid_server"] = 10;
    // Started directly because `store` expects the task to be done when it returns, and this one
    // is still waiting.
    auto outcome = quillmar::testing::start(
        setServerConfig(*window.context, std::nullopt, errors, {.idServer = "id.example.com"}));
    window.dialogs.reset();
    window.context.reset();
    // The timers belong to the test window and outlive the context, so the core's answer still
    // arrives. The save must notice that its context has gone and end with false, without a write.
    window.timers.advance(10);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->value, std::optional<bool>(false));
    EXPECT_TRUE(optionWrites().isEmpty());
}

// `decoded` and `stored` are separate because a text can be readable and still be refused:
// `{"relay":"r"}` decodes, but without a host nothing is written.
struct ImportCase {
    const char* name;
    QString text;
    bool decoded;
    QStringList toasts;
    bool stored;
};

// clang-format off
const ImportCase kImportCases[] = {
    {.name = "EmptyClipboard", .text = "", .decoded = false, .toasts = {"Clipboard is empty"}, .stored = false},
    {.name = "BlankClipboard", .text = " \n\t ", .decoded = false, .toasts = {"Clipboard is empty"}, .stored = false},
    {.name = "Unreadable", .text = "not a configuration", .decoded = false,
     .toasts = {"Invalid server configuration"}, .stored = false},
    {.name = "WithoutAHost", .text = R"({"relay":"r"})", .decoded = true, .toasts = {"Invalid server configuration"},
     .stored = false},
    {.name = "WithABlankHost", .text = R"({"host":"  "})", .decoded = true,
     .toasts = {"Invalid server configuration"}, .stored = false},
    {.name = "AnExportTextWithLineBreaksAround",
     .text = "\n  ==QfiIiOikXZrJCLiIiOikGchJCLiIiOikXYsVmciwiIjJWYiojI0N3boJye \r\n", .decoded = true,
     .toasts = {"Import server configuration successfully"}, .stored = true},
    {.name = "PlainJsonWithOnlyAHost", .text = R"({"host":"abc"})", .decoded = true,
     .toasts = {"Import server configuration successfully"}, .stored = true},
};
// clang-format on

class ImportConfigTest : public ServerConfigStoreTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportConfigTest, ToastsTheOutcomeAndStoresOnlyAConfigurationWithAHost) {
    QStringList edited;
    ServerConfigEditors editors;
    // Only the ID server's editor is set. The others stay empty, and a successful import has to
    // get past them.
    editors[0] = [&edited](const QString& text) { edited << text; };
    const auto decoded = importConfig(*window.context, editors, errors, GetParam().text);
    // The decoded configuration is returned even when it is not stored, so a caller can't take a
    // value here for success.
    EXPECT_EQ(decoded.has_value(), GetParam().decoded);
    EXPECT_EQ(toasts(), GetParam().toasts);
    EXPECT_EQ(!optionWrites().isEmpty(), GetParam().stored);
    if (GetParam().stored) {
        // Both rows that are stored carry the host "abc", so one expected value serves the export
        // text and the plain JSON.
        EXPECT_EQ(window.core.options.value("custom-rendezvous-server"), QStringLiteral("abc"));
        EXPECT_EQ(edited, QStringList{"abc"});
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ImportConfigTest, ::testing::ValuesIn(kImportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerConfigStoreTest, AnImportTheCoreRefusesToastsInvalidAndKeepsTheError) {
    // The text is readable and has a host, so this refusal comes from the core's server test. It
    // gives the same toast as unreadable text, and only the error value holds the core's answer.
    window.core.serverTestAnswers = {{"abc", "Invalid server address"}};
    const auto decoded = importConfig(*window.context, std::nullopt, errors, R"({"host":"abc"})");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(toasts(), QStringList{"Invalid server configuration"});
    EXPECT_EQ(errors->idServer.value(), QStringLiteral("Invalid server address"));
    EXPECT_TRUE(optionWrites().isEmpty());
}

}  // namespace
}  // namespace quillmar::common
