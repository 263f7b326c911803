// The App's start-up as `quillmar` runs it: the real core and libApp.so on the host's services,
// in a test installation with a service of its own.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "tests/ui/support/app_harness.h"

namespace quillmar {
namespace {

using testing::AppHarness;
using testing::eventually;
using namespace std::chrono_literals;

// The tests pass this value in through links and arguments, then search the whole log to prove it
// is absent. It must therefore be text that no unrelated log line could contain, or those checks
// would fail by chance.
constexpr const char* kPassword = "Zq7xK2";

// The index of an operation in the trace; -1 when it is not there.
long indexOf(const std::vector<std::string>& ops, const std::string& op) {
    auto it = std::find(ops.begin(), ops.end(), op);
    // Only the first occurrence counts, so comparing two indexes compares first calls. As -1 is
    // below every real index, EXPECT_LT fails when its right-hand operation is missing.
    return it == ops.end() ? -1 : it - ops.begin();
}

// The start values travel as JSON in the third start argument. With fewer arguments, value(2)
// gives an empty string, which parses to an empty object, so a lookup then yields 0, false or an
// empty string and the expectation fails instead of the test crashing.
QJsonObject startObject(const AppHarness& app, host_api::WindowId id) {
    return QJsonDocument::fromJson(app.startArguments(id).value(2).toUtf8()).object();
}

// The sets of shown windows the main window logged, in order.
std::vector<std::string> activeSets(const AppHarness& app) {
    std::vector<std::string> sets;
    const std::string prefix = "[MultiWindowHandler] active window changed: ";
    // Keeps what follows the prefix, so a line ending in "changed: {0}" yields "{0}". Repeats are
    // kept too: a test that expects a single set also proves that the set changed just once.
    for (const auto& line : app.log.lines("ui::multi_window"))
        if (line.starts_with(prefix)) sets.push_back(line.substr(prefix.size()));
    return sets;
}

TEST(AppStart, TheMainWindowStartsOnTheCoreThenShowsTitledWithTheApplicationsName) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    EXPECT_TRUE(app.startArguments(0).isEmpty());
    // This is the last of the four operations compared below, so once it is in the trace a single
    // copy of the operations is enough to check the whole order.
    ASSERT_TRUE(eventually([&] { return indexOf(app.trace.ops(), "plugin_list_reload") >= 0; }));
    const auto ops = app.trace.ops();
    EXPECT_LT(indexOf(ops, "main_init"), indexOf(ops, "main_check_connect_status"));
    EXPECT_LT(indexOf(ops, "main_check_connect_status"), indexOf(ops, "plugin_sync_ui"));
    EXPECT_LT(indexOf(ops, "plugin_sync_ui"), indexOf(ops, "plugin_list_reload"));
    EXPECT_EQ(app.trace.callsOf("plugin_sync_ui").at(0)["args"]["syncTo"], "main");
    // The window can be visible before its title is set, so the title is waited for separately.
    ASSERT_TRUE(eventually([&] { return !app.windows().title(0).isEmpty(); }));
    EXPECT_EQ(app.windows().title(0).toStdString(), app.home.app_name());
    EXPECT_EQ(activeSets(app), std::vector<std::string>{"{0}"});
    EXPECT_TRUE(app.log.any_contains("_globalFFI init end"));
    EXPECT_NE(app.find(0, QStringLiteral("app")), nullptr);
}

TEST(AppStart, AHandledStartLinkKeepsTheMainWindowHiddenAndInactive) {
    AppHarness app({.arguments = {QStringLiteral("{link}connect/123456789?password=") + kPassword}});
    // The main window has ID 0, so the first session window opened gets ID 1.
    ASSERT_TRUE(app.waitForWindow(1));
    const QJsonObject session = startObject(app, 1);
    EXPECT_EQ(session.value("type").toInt(), 1);
    EXPECT_EQ(session.value("id").toString(), QStringLiteral("123456789"));
    EXPECT_EQ(session.value("password").toString(), QString::fromLatin1(kPassword));
    // That something does not happen cannot be waited for with eventually. The pause gives the
    // main window time to show wrongly before the checks.
    AppHarness::settle(200ms);
    EXPECT_FALSE(app.windows().isVisible(0));
    // A main window that showed even briefly would have logged a set of its own, such as "{0}",
    // and made this list differ.
    EXPECT_EQ(activeSets(app), std::vector<std::string>{"{1}"});
    EXPECT_TRUE(app.log.any_contains("handled by uni links: true"));
    // The link reached the App whole; its password never reaches a log line.
    EXPECT_TRUE(
        app.log.any_contains("initialLink: " + app.linkPrefix().toStdString() + "connect/123456789?password=***"));
    EXPECT_FALSE(app.log.any_contains(kPassword));
}

// The link names a kind of session but has no ID after the slash, so no session window starts and
// the main window shows as in a plain start.
TEST(AppStart, AStartLinkThatNamesNothingShowsTheMainWindow) {
    AppHarness app({.arguments = {QStringLiteral("{link}file-transfer/")}});
    ASSERT_TRUE(app.waitForVisible(0));
    EXPECT_TRUE(app.log.any_contains("handled by uni links: false"));
    EXPECT_EQ(app.startedWindows(), std::vector<host_api::WindowId>{0});
}

TEST(AppStart, StartArgumentsOpenAPortForwardOfRdp) {
    AppHarness app({.arguments = {"--rdp", "123", "--password", kPassword}});
    ASSERT_TRUE(app.waitForWindow(1));
    const QJsonObject session = startObject(app, 1);
    // Type 4 is the port forward kind, as in kSessionRoots below; isRDP is what marks this one as
    // RDP.
    EXPECT_EQ(session.value("type").toInt(), 4);
    EXPECT_EQ(session.value("isRDP").toBool(), true);
    EXPECT_EQ(session.value("password").toString(), QString::fromLatin1(kPassword));
    EXPECT_FALSE(app.windows().isVisible(0));
    EXPECT_FALSE(app.log.any_contains(kPassword));
}

TEST(AppStart, ALinkHandedOverOpensItsSessionWithoutLoggingItsPassword) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    // Relay is a key without a value; its presence alone turns forceRelay on in the session's
    // start values.
    ASSERT_TRUE(app.handOverLink(app.linkPrefix() + "view-camera/42?Relay&password=" + kPassword));
    ASSERT_TRUE(app.waitForWindow(1));
    const QJsonObject session = startObject(app, 1);
    EXPECT_EQ(session.value("type").toInt(), 3);
    EXPECT_EQ(session.value("id").toString(), QStringLiteral("42"));
    EXPECT_EQ(session.value("forceRelay").toBool(), true);
    // Only the log line is masked: the session gets the password as it came.
    EXPECT_EQ(session.value("password").toString(), QString::fromLatin1(kPassword));
    EXPECT_TRUE(app.log.any_contains("A uri was received: " + app.linkPrefix().toStdString() +
                                     "view-camera/42?Relay&password=***, handleByUi: true"));
    EXPECT_FALSE(app.log.any_contains(kPassword));
}

TEST(AppStart, ALinkOfTheSchemeAloneBringsTheMainWindowForward) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    // Minimized first, so that the link has a window to bring forward.
    app.windows().minimize(0);
    ASSERT_TRUE(app.handOverLink(app.linkPrefix() + "/"));
    ASSERT_TRUE(eventually([&] { return app.log.any_contains("Bring window 'null' on top"); }));
    EXPECT_TRUE(app.windows().isVisible(0));
    // Still only window 0: the bare scheme opens no session.
    EXPECT_EQ(app.startedWindows(), std::vector<host_api::WindowId>{0});
}

TEST(AppStart, ASessionWindowGetsItsViewAndStartValues) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    const host_api::WindowId id = app.windows().createWindow(QStringLiteral(R"({"type":2,"id":"555"})"));
    ASSERT_TRUE(app.waitForVisible(id));
    ASSERT_NE(app.waitForWidget(id, QStringLiteral("desktopFileTransferScreen")), nullptr);
    // The stream may start after the view exists, so the trace is polled. The call is matched by
    // its appType alone, wherever it stands among the recorded ones.
    ASSERT_TRUE(eventually([&] {
        for (const auto& call : app.trace.callsOf("start_global_event_stream"))
            if (call["args"]["appType"] == "file transfer") return true;
        return false;
    }));
    EXPECT_TRUE(app.windows().isPreventClose(id));
    EXPECT_FALSE(app.windows().isMovable(id));
}

// One kind of session window and what it should run. The type goes into the window's start JSON,
// and root is the object name of the widget expected in it.
struct SessionRootCase {
    const char* label;
    int type;
    const char* root;
    // The name of the window's global event stream; a remote window's also carries its ID.
    const char* appType;
    // When true, the expected stream name is appType, a comma and the window's ID: "remote,1" for
    // window 1.
    bool namedByWindow;
    // The root asks the core to set up the input source, then reads it again.
    bool inputSource;
};

// clang-format off
const SessionRootCase kSessionRoots[] = {
    {.label = "RemoteDesktop", .type = 1, .root = "desktopRemoteScreen", .appType = "remote", .namedByWindow = true,
     .inputSource = true},
    {.label = "FileTransfer", .type = 2, .root = "desktopFileTransferScreen", .appType = "file transfer",
     .namedByWindow = false, .inputSource = false},
    {.label = "ViewCamera", .type = 3, .root = "desktopViewCameraScreen", .appType = "view camera",
     .namedByWindow = false, .inputSource = true},
    {.label = "PortForward", .type = 4, .root = "desktopPortForwardScreen", .appType = "port forward",
     .namedByWindow = false, .inputSource = false},
};
// clang-format on

class SessionRoots : public ::testing::TestWithParam<SessionRootCase> {};

TEST_P(SessionRoots, EachKindRunsItsRootOnItsOwnBridge) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    // Only the type differs between the cases: for ViewCamera the start JSON is
    // {"type":3,"id":"555"}.
    const host_api::WindowId id =
        app.windows().createWindow(QStringLiteral(R"({"type":%1,"id":"555"})").arg(GetParam().type));
    ASSERT_TRUE(app.waitForVisible(id));
    ASSERT_NE(app.waitForWidget(id, QString::fromLatin1(GetParam().root)), nullptr)
        << app.objectNames(id).join(' ').toStdString();
    // The trace holds the calls of all windows, the main window's included, so they are filtered
    // by the window that made them.
    auto ofThisWindow = [&](const std::string& op) {
        std::vector<nlohmann::json> calls;
        for (const auto& call : app.trace.callsOf(op))
            if (call["window"] == id) calls.push_back(call);
        return calls;
    };
    // Waiting for the first call also keeps at(0) below from throwing on an empty list.
    ASSERT_TRUE(eventually([&] { return !ofThisWindow("start_global_event_stream").empty(); }));
    const std::string stream =
        std::string(GetParam().appType) + (GetParam().namedByWindow ? "," + std::to_string(id) : std::string());
    EXPECT_EQ(ofThisWindow("start_global_event_stream").at(0)["args"]["appType"], stream);
    // A synchronous call carries no window: the main window makes none of these.
    EXPECT_EQ(app.trace.callsOf("main_init_input_source").size(), GetParam().inputSource ? 1u : 0u);
    if (GetParam().inputSource) {
        // Read again after the set-up.
        const std::vector<std::string> ops = app.trace.ops();
        const auto init = std::find(ops.begin(), ops.end(), "main_init_input_source");
        // The search begins at the set-up, so a read made before it does not count. If the set-up
        // is missing, init is already the end and the expectation fails.
        EXPECT_NE(std::find(init, ops.end(), "main_get_input_source"), ops.end());
    }
}

// The label becomes the last part of the test's name, so GoogleTest needs it to be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Kinds, SessionRoots, ::testing::ValuesIn(kSessionRoots),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(AppStart, ASessionWindowOfNoKindRunsNoView) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    const host_api::WindowId unknown = app.windows().createWindow(QString());
    // Valid JSON, but an array: it fails for not being an object, whereas the empty string above
    // ends as a window of unknown type. Each case logs its own message.
    const host_api::WindowId malformed = app.windows().createWindow(QStringLiteral("[1]"));
    ASSERT_TRUE(app.waitForWindow(malformed));
    AppHarness::settle(200ms);
    EXPECT_TRUE(app.log.any_contains("no view for a window of WindowType.Unknown"));
    EXPECT_TRUE(app.log.any_contains("no view for the window arguments: the start JSON is not an object"));
    for (host_api::WindowId id : {unknown, malformed}) {
        EXPECT_TRUE(app.window(id)->findChildren<QWidget*>(QStringLiteral("desktopRemoteScreen")).isEmpty());
        // Neither window may appear as the caller of any traced operation, so a window without a
        // view makes no calls to the core under its ID.
        for (const auto& call : app.trace.calls()) EXPECT_NE(call["window"], nlohmann::json(id)) << call.dump();
    }
}

}  // namespace
}  // namespace quillmar
