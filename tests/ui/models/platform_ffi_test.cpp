// PlatformFFI: the start-up sequence per app type, the handler registry with its fallback, and
// frame access.

#include "ui/models/native_model/platform_ffi.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/recording_core.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/utils/ui_instance.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
using harness::waitUntil;
using native_model::PlatformFFI;
using quillmar::testing::LogCapture;

class PlatformFFITest : public ::testing::Test {
  protected:
    void SetUp() override { harness::ensureQtApp(); }

    // Declared before the installation whose core is built from it: members are destroyed in
    // reverse order, so the journal is there for as long as the core is installed.
    harness::CoreJournal journal;
    harness::CoreInstallation installation{std::make_unique<harness::RecordingCore>(journal)};
    harness::FakePlatformInfo platform;
};

TEST_F(PlatformFFITest, MainWindowStartsTheLinkServerThenTheStreamThenHandsOverItsIdentity) {
    PlatformFFI ffi(0, harness::inProcessCore(), platform);
    harness::runTask(ffi.init(QStringLiteral("main")));
    EXPECT_TRUE(ffi.isMain());
    // The whole journal is compared, so an extra, missing or reordered call fails the test.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"main_start_ipc_url_server", "start_global_event_stream(main)",
                                                       "main_device_id(guid-1234)", "main_device_name(test-host)",
                                                       "main_set_home_dir()", "main_init(/docs,)"}));
}

TEST_F(PlatformFFITest, TheInstancesPlatformFfiIsAComponentReleasedWhenItShutsDown) {
    UiInstance instance({nullptr, harness::inProcessCore()}, 4);
    // Asking an instance before attach() is a programming error and throws; no component is
    // created on demand.
    EXPECT_THROW(PlatformFFI::of(instance), std::logic_error);
    PlatformFFI& ffi = PlatformFFI::attach(instance, platform);
    EXPECT_EQ(&PlatformFFI::of(instance), &ffi);
    EXPECT_EQ(&ffi.platform(), &platform);
    harness::runTask(ffi.init(QStringLiteral("remote")));
    ASSERT_TRUE(ffi.hasBridge());
    // The window id comes from the instance, not from an argument of attach().
    EXPECT_EQ(ffi.ffiBind().windowId(), 4);
    instance.shutdown();
    // Shutting down lets go of the bridge, but the component is still asked here, so it must
    // outlive shutdown().
    EXPECT_FALSE(ffi.hasBridge());
    // The next test's windows are those of a new process: window 4 may open ports again.
    bridge::PortRegistry::process().reset();
}

TEST_F(PlatformFFITest, ConnectionManagerAwaitsCmInitBeforeTheDeviceId) {
    PlatformFFI ffi(0, harness::inProcessCore(), platform);
    // The task is kept rather than run to its end, because it cannot finish until the test answers
    // cm_init.
    auto task = ffi.init(QStringLiteral("cm"));
    ASSERT_TRUE(waitUntil([&] { return journal.cmInit.has_value(); }));
    // Lets anything already queued run, so that a step which did not wait for the answer would
    // show up in the journal.
    harness::drainEvents();
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"start_global_event_stream(cm)", "cm_init"}));
    // Start-up resumes from this answer; the device id is the first call after it, at position 2.
    journal.cmInit->ok();
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    EXPECT_EQ(journal.calls.at(2), "main_device_id(guid-1234)");
    EXPECT_FALSE(ffi.isMain());
}

TEST_F(PlatformFFITest, ARemoteWindowNamesItsStreamAfterItsWindowId) {
    PlatformFFI ffi(3, harness::inProcessCore(), platform);
    harness::runTask(ffi.init(QStringLiteral("remote")));
    // The window id is appended to the app type after a comma, which gives each remote window its
    // own stream name. The main window, with id 0, uses the bare "main".
    EXPECT_EQ(journal.calls.front(), "start_global_event_stream(remote,3)");
    // Only the main app type starts the link server.
    for (const auto& call : journal.calls) EXPECT_NE(call, "main_start_ipc_url_server");
}

TEST_F(PlatformFFITest, NoMachineIdGivesAnEmptyDeviceIdAndNoDocumentsDirectoryAnEmptyAppDir) {
    LogCapture capture;
    // Both changes are made before init(), which reads the platform while it runs.
    platform.device.systemGuid.clear();
    platform.documentsMissing = true;
    PlatformFFI ffi(0, harness::inProcessCore(), platform);
    harness::runTask(ffi.init(QStringLiteral("file transfer")));
    // Position 1, because this app type has no link server call in front: the stream is at 0.
    EXPECT_EQ(journal.calls.at(1), "main_device_id()");
    // A missing documents directory does not stop the start-up. The last step still runs, with an
    // empty first argument where the main window test has /docs.
    EXPECT_EQ(journal.calls.back(), "main_init(,)");
    auto lines = capture.lines("quillmar::native_model");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "_appType:file transfer,info1-id:,info2-name:test-host,dir:"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Failed to get documents directory: no documents here"),
              lines.end());
}

TEST_F(PlatformFFITest, LocaleNamesAreInTheFormLanguageUnderscoreCountry) {
    // "C" and "POSIX" carry neither language nor country, so they become en_US, as an empty name
    // does. A name already in the wanted form passes unchanged.
    EXPECT_EQ(platform_model::toLocaleName(QStringLiteral("C")), QStringLiteral("en_US"));
    EXPECT_EQ(platform_model::toLocaleName(QStringLiteral("POSIX")), QStringLiteral("en_US"));
    EXPECT_EQ(platform_model::toLocaleName(QString()), QStringLiteral("en_US"));
    EXPECT_EQ(platform_model::toLocaleName(QStringLiteral("de_DE")), QStringLiteral("de_DE"));
}

TEST_F(PlatformFFITest, TheMachineIdFileGivesTheGuidAndAMissingFileNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("machine-id"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The trailing newline is part of the test: the expected id below comes without it.
    file.write("4f1c2b7e9a0d4e3f8b6a5c4d3e2f1a0b\n");
    // Closing flushes the buffered text, which the reader needs because it opens the file by path
    // on its own.
    file.close();
    EXPECT_EQ(platform_model::readMachineId(path), QStringLiteral("4f1c2b7e9a0d4e3f8b6a5c4d3e2f1a0b"));
    EXPECT_EQ(platform_model::SystemPlatformInfo(path).deviceInfo().systemGuid,
              QStringLiteral("4f1c2b7e9a0d4e3f8b6a5c4d3e2f1a0b"));
    // An unreadable path gives an empty string instead of an error, and that is what lets start-up
    // go on without a machine id.
    EXPECT_EQ(platform_model::readMachineId(QStringLiteral("/nonexistent/machine-id")), QString());
    platform_model::SystemPlatformInfo missing(QStringLiteral("/nonexistent/machine-id"));
    EXPECT_EQ(missing.deviceInfo().systemGuid, QString());
}

TEST_F(PlatformFFITest, AFailingStartStepIsLoggedAndSkipsTheRest) {
    LogCapture capture;
    harness::FilteredLookup lookup;
    // Lets one symbol's lookup fail while the others still reach the recording core, so the
    // failure comes in the middle of the sequence.
    lookup.hide("wire_main_device_name");
    PlatformFFI ffi(0, lookup.lookup(), platform);
    // The failure is caught inside init(), so the task still ends normally and the log is the only
    // sign of it.
    harness::runTask(ffi.init(QStringLiteral("main")));
    // Steps done before the failure are not undone. The device id has been handed over, the name
    // fails, and the home directory and main_init are never reached.
    EXPECT_EQ(journal.calls.back(), "main_device_id(guid-1234)");
    auto errors = capture.lines("quillmar::native_model", vorn_common::log::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "initialize failed: Failed to lookup symbol 'wire_main_device_name'");
}

TEST_F(PlatformFFITest, WithoutTheFrameReaderInitStopsAndGetRgbaAnswersNull) {
    harness::FilteredLookup lookup;
    lookup.hide(QUILLMAR_SYMBOL_GET_RGBA);
    PlatformFFI ffi(0, lookup.lookup(), platform);
    EXPECT_FALSE(ffi.getRgba(QUuid::createUuid(), 0, 16).has_value());  // before init
    harness::runTask(ffi.init(QStringLiteral("main")));
    // The frame reader is looked up before the first call to the core, so a failure there leaves
    // the journal empty.
    EXPECT_TRUE(journal.calls.empty());
    EXPECT_FALSE(ffi.hasBridge());
    // Without a bridge the two accessors differ: getRgba() answers with an empty optional, while
    // ffiBind() throws. Callers of ffiBind() have to check hasBridge() first.
    EXPECT_THROW(ffi.ffiBind(), std::logic_error);
}

TEST_F(PlatformFFITest, GetRgbaPassesTheSessionIdAsItsTextAndViewsTheCoresMemory) {
    PlatformFFI ffi(0, harness::inProcessCore(), platform);
    harness::runTask(ffi.init(QStringLiteral("main")));
    const QUuid id = QUuid::fromString(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
    // The size is asked from the core first and passed on, and it becomes the length of the view,
    // 16 bytes here.
    auto view = ffi.getRgba(id, 0, ffi.getRgbaSize(id, 0));
    ASSERT_TRUE(view.has_value());
    // The text has no braces, although QUuid::toString() adds them by default.
    EXPECT_EQ(journal.rgbaSessionId, "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(view->data(), journal.frame.data());  // no copy
    EXPECT_EQ(view->size(), 16u);
    EXPECT_EQ(ffi.translate(QStringLiteral("Close"), QStringLiteral("en_US")), QStringLiteral("Close@en_US"));
}

QJsonObject eventNamed(const char* name) { return QJsonObject{{QStringLiteral("name"), QString::fromLatin1(name)}}; }

// A handler that appends its label (and the event's name) to a log.
native_model::EventHandler recorder(std::vector<std::string>& log, std::string label) {
    // The log is held by reference and must outlive the registered handler's calls, while the
    // label is copied. An event without a name gives an empty text after the colon, as in
    // "fallback:".
    return [&log, label](const QJsonObject& event) -> QCoro::Task<void> {
        log.push_back(label + ":" + event.value(QStringLiteral("name")).toString().toStdString());
        co_return;
    };
}

bool handled(PlatformFFI& ffi, const QJsonObject& event) {
    bool result = false;
    // Everything is passed as a parameter rather than captured: parameters live in the coroutine
    // frame, captures in the closure object, which can go before the coroutine ends.
    harness::runTask([](PlatformFFI& f, QJsonObject e, bool& out) -> QCoro::Task<void> {
        out = co_await f.tryHandle(e);
    }(ffi, event, result));
    return result;
}

TEST_F(PlatformFFITest, HandlersOfOneEventRunInRegistrationOrder) {
    PlatformFFI ffi(0, harness::inProcessCore(), platform);
    std::vector<std::string> log;
    // "b" is registered before "a", so that registration order differs from alphabetical order.
    EXPECT_TRUE(ffi.registerEventHandler("load_recent_peers", "b", recorder(log, "b")));
    EXPECT_TRUE(ffi.registerEventHandler("load_recent_peers", "a", recorder(log, "a")));
    EXPECT_TRUE(ffi.registerEventHandler("theme", "theme", recorder(log, "t")));
    EXPECT_TRUE(handled(ffi, eventNamed("load_recent_peers")));
    EXPECT_EQ(log, (std::vector<std::string>{"b:load_recent_peers", "a:load_recent_peers"}));
    // False means that no handler took the event, whether its name is unknown or, as in the next
    // case, absent.
    EXPECT_FALSE(handled(ffi, eventNamed("unknown")));
    EXPECT_FALSE(handled(ffi, QJsonObject{{QStringLiteral("id"), 1}}));
}

TEST_F(PlatformFFITest, ASecondRegistrationOfANameIsRefusedUnlessItReplacesInPlace) {
    PlatformFFI ffi(0, harness::inProcessCore(), platform);
    std::vector<std::string> log;
    ffi.registerEventHandler("e", "first", recorder(log, "first"));
    ffi.registerEventHandler("e", "second", recorder(log, "second"));
    // A refused registration leaves the first handler in force, so "again" never appears in the
    // log.
    EXPECT_FALSE(ffi.registerEventHandler("e", "first", recorder(log, "again")));
    EXPECT_TRUE(handled(ffi, eventNamed("e")));
    EXPECT_EQ(log, (std::vector<std::string>{"first:e", "second:e"}));
    log.clear();
    // With the last argument true the new handler takes over the old one's place: it still runs
    // before "second" instead of moving to the end.
    EXPECT_TRUE(ffi.registerEventHandler("e", "first", recorder(log, "replaced"), true));
    EXPECT_TRUE(handled(ffi, eventNamed("e")));
    EXPECT_EQ(log, (std::vector<std::string>{"replaced:e", "second:e"}));
}

TEST_F(PlatformFFITest, GlobalEventsGoToTheirHandlersOrToTheLastFallback) {
    LogCapture capture;
    PlatformFFI ffi(0, harness::inProcessCore(), platform);
    harness::runTask(ffi.init(QStringLiteral("main")));
    std::vector<std::string> log;
    ffi.registerEventHandler("download-new-version", "download-new-version", recorder(log, "handler"));
    ffi.setEventCallback(recorder(log, "old fallback"));
    // There is one fallback at a time; setting another replaces it, so "old fallback" must not
    // appear.
    ffi.setEventCallback(recorder(log, "fallback"));
    // init() opens this stream, so it has to run before the sink can be fetched.
    auto& sink = journal.globalStreams.at(0).sink;
    sink.add(R"({"name":"download-new-version","id":"1"})");
    sink.add(R"({"name":"add_connection"})");
    sink.add("not json");
    sink.add("[1,2]");
    // An object without a name is still a valid event and goes to the fallback. The two items
    // before it are not JSON objects: they are logged as decode failures and reach nobody.
    sink.add(R"({"id":"no name"})");
    // Five items give three entries. Waiting for them before unregistering matters, because items
    // are handled later than they are added and the first one still needs its handler.
    ASSERT_TRUE(waitUntil([&] { return log.size() == 3; }));
    ffi.unregisterEventHandler("download-new-version", "download-new-version");
    sink.add(R"({"name":"download-new-version"})");
    ASSERT_TRUE(waitUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log, (std::vector<std::string>{"handler:download-new-version", "fallback:add_connection",
                                             "fallback:", "fallback:download-new-version"}));
    int decodeFailures = 0;
    for (const auto& line : capture.lines("quillmar::native_model"))
        if (line.starts_with("json.decode fail(): ")) ++decodeFailures;
    EXPECT_EQ(decodeFailures, 2);
}

TEST_F(PlatformFFITest, TheHandlingOfSuccessiveItemsMayInterleaveButOneItemsHandlersRunInTurn) {
    PlatformFFI ffi(0, harness::inProcessCore(), platform);
    harness::runTask(ffi.init(QStringLiteral("main")));
    std::vector<std::string> log;
    async::Promise<void> gate;
    // This handler uses its captures again after the suspension, so the closure must stay alive
    // until the gate is resolved.
    ffi.registerEventHandler("slow", "first", [&](const QJsonObject&) -> QCoro::Task<void> {
        log.push_back("slow first starts");
        co_await gate.future();
        log.push_back("slow first ends");
    });
    ffi.registerEventHandler("slow", "second", recorder(log, "second"));
    ffi.registerEventHandler("fast", "fast", recorder(log, "fast"));
    auto& sink = journal.globalStreams.at(0).sink;
    sink.add(R"({"name":"slow"})");
    sink.add(R"({"name":"fast"})");
    // The first "slow" handler is now parked at the gate. "fast" has overtaken it, but "second"
    // has not run, since handlers of one event are awaited one after another.
    ASSERT_TRUE(waitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"slow first starts", "fast:fast"}));
    gate.resolve();
    // Checked without waiting: resolving the gate resumes the handler at once, and "second"
    // follows within the same call.
    EXPECT_EQ(log, (std::vector<std::string>{"slow first starts", "fast:fast", "slow first ends", "second:slow"}));
}

TEST_F(PlatformFFITest, AnEventWithoutHandlerOrFallbackIsDropped) {
    PlatformFFI ffi(0, harness::inProcessCore(), platform);
    harness::runTask(ffi.init(QStringLiteral("main")));
    std::vector<std::string> log;
    ffi.registerEventHandler("x", "x", recorder(log, "x"));
    journal.globalStreams.at(0).sink.add(R"({"name":"y"})");
    // Sent after "y" as a marker: once it is logged, the dropped event has had its turn and left
    // no entry.
    journal.globalStreams.at(0).sink.add(R"({"name":"x"})");
    ASSERT_TRUE(waitUntil([&] { return log.size() == 1; }));
    EXPECT_EQ(log, std::vector<std::string>{"x:x"});
}

TEST_F(PlatformFFITest, InvokeMethodDoesNothingOnTheDesktop) {
    PlatformFFI ffi(0, harness::inProcessCore(), platform);
    auto answer = ffi.invokeMethod(QStringLiteral("anything"));
    // The answer is there at once, without running the event loop, and it is false.
    ASSERT_TRUE(answer.isReady());
    EXPECT_FALSE(answer.result());
    // The version can be asked without init() having run.
    EXPECT_EQ(ffi.getVersion().result(), QStringLiteral("9.9.9"));
}

}  // namespace
