// The real libquillmar_core.so through its C ABI, loaded the way the host loads it: every
// operation of the table answers, streams start at their first listen, the trace keeps secrets
// out, the host, the core and the App report one version, and the plugins' native callbacks are
// answered through their handles.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/version.h"
#include "libs/quillmar_wire/wire_abi.h"
#include "tests/ui/support/bridge_harness.h"
#include "ui/generated_bridge/operation_exercise.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/platform_model/platform_info.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;

// Each test runs in a process of its own: the environment is set before the core is loaded.
class CoreAbi : public ::testing::Test {
  protected:
    // The order matters: the real HOME is saved first, then the variables are replaced, and only
    // then is the library loaded, so its code never runs with the developer's own paths. A fatal
    // failure in SetUp makes googletest skip the test body, so the tests can use the handle
    // without a null check.
    void SetUp() override {
        harness::ensureQtApp();
        ASSERT_TRUE(root.isValid());
        home = root.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home));
        tracePath = root.filePath(QStringLiteral("trace.jsonl"));
        // Must come before HOME is overwritten below; the test about the user's files compares
        // against this path.
        realHome = QString::fromLocal8Bit(std::getenv("HOME"));
        setenv("HOME", QFile::encodeName(home).constData(), 1);
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(root.path()).constData(), 1);
        setenv("QUILLMAR_CORE_TRACE", QFile::encodeName(tracePath).constData(), 1);
        // RTLD_NOW resolves the library's function references here, so a missing one fails in
        // SetUp with a dlerror text and not in the middle of a test. RTLD_LOCAL keeps its symbols
        // out of the global scope, so they are reached through dlsym on this handle.
        handle = dlopen(QUILLMAR_CORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
    }

    // The lambda holds a copy of the handle and not the fixture. A name the library does not
    // export gives null.
    bridge::SymbolLookup library() {
        void* h = handle;
        return [h](const char* name) { return dlsym(h, name); };
    }

    // The operations of the trace lines written so far.
    std::vector<std::string> tracedOperations() {
        // Reads the file anew at each call, so two calls around an action show what that action
        // traced. A trace that does not exist yet counts as no operations.
        std::vector<std::string> ops;
        QFile file(tracePath);
        if (!file.open(QIODevice::ReadOnly)) return ops;
        while (!file.atEnd()) {
            // With exceptions turned off, a malformed line parses to a discarded value, which is
            // no object and is skipped below.
            auto line = nlohmann::json::parse(file.readLine().toStdString(), nullptr, false);
            if (line.is_object()) ops.push_back(line.value("op", ""));
        }
        return ops;
    }

    // An unopenable trace gives an empty string, in which no secret would ever be found; a test
    // for absence has to check first that the text is not empty.
    QString traceText() {
        QFile file(tracePath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Home, trace and fixture lie under this directory, which is removed with the test object.
    QTemporaryDir root;
    QString home, tracePath, realHome;
    void* handle = nullptr;
};

// Finds the direct children by scanning /proc for processes whose parent is this one;
// grandchildren are not seen.
std::vector<int> childProcesses() {
    std::vector<int> children;
    const QString self = QString::number(getpid());
    for (const auto& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Directories that are no process have no stat file, and a process may end between the
        // listing and this open.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (comm) state ppid ...": the parent follows the closing parenthesis.
        QString text = QString::fromUtf8(stat.readAll());
        // The command name may itself hold spaces and parentheses, hence the last one is searched
        // for. From "42 (a) b) S 7 1" the text after it, less the space, is "S 7 1", so fields[0]
        // is the state "S" and fields[1] the parent "7".
        QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        // A process that ended before its stat was read leaves a single empty field, which the
        // size check turns away.
        if (fields.size() > 1 && fields[1] == self) children.push_back(entry.toInt());
    }
    return children;
}

TEST_F(CoreAbi, EveryAsyncAndSyncOperationAnswersWithinOneSecond) {
    bridge::QuillmarImpl impl(library(), 0);
    int answered = 0;
    for (const auto& op : bridge::operationExercises()) {
        // A stream has a listen in place of a single reply; the next test covers those.
        if (op.mode == "stream") continue;
        QElapsedTimer timer;
        // Started before the call, so an operation that blocks inside it is charged for that time
        // too.
        timer.start();
        bridge::ExerciseCall call = op.call(impl);
        ASSERT_TRUE(call.reply.has_value()) << op.name;
        EXPECT_TRUE(harness::waitUntil([&] { return call.reply->isReady(); }, 1000)) << op.name << " did not answer";
        // The wait above counts only from its own start; a call that blocked for 1500 ms and then
        // was ready at once would pass there and fail here.
        EXPECT_LE(timer.elapsed(), 1000) << op.name;
        ++answered;
    }
    // Pins the size of the table without its streams, so that an empty or shortened table cannot
    // pass. It changes whenever such an operation is added or removed.
    EXPECT_EQ(answered, 282);
    // Nothing is left pending on the window's ports.
    EXPECT_TRUE(harness::waitUntil([] { return bridge::PortRegistry::process().openPortCount(0) == 0; }, 1000));
}

TEST_F(CoreAbi, EveryStreamCallsTheCoreAtItsFirstListenAndClosesItsPortOnCancel) {
    bridge::QuillmarImpl impl(library(), 0);
    auto& ports = bridge::PortRegistry::process();
    int streams = 0;
    for (const auto& op : bridge::operationExercises()) {
        if (op.mode != "stream") continue;
        ++streams;
        // Taken before the stream object is made, so a core call made by its creation alone would
        // show as an extra line.
        const size_t before = tracedOperations().size();
        bridge::ExerciseCall call = op.call(impl);
        // Lets queued events run, so that a call merely postponed to the event loop is caught as
        // well.
        harness::drainEvents(20);
        EXPECT_EQ(tracedOperations().size(), before) << op.name << " called the core before its listen";
        // Measured after the stream was created and before its listen: the cancel has to bring the
        // count back to exactly this.
        const int portsBefore = ports.openPortCount(0);
        auto subscription = call.listen([] {});
        auto ops = tracedOperations();
        // Fatal, since back() below needs a line to be there. The line must already be written
        // when listen returns, as nothing waits in between.
        ASSERT_EQ(ops.size(), before + 1) << op.name;
        EXPECT_EQ(ops.back(), std::string(op.name));
        subscription.cancel();
        // Checked straight after the cancel, with no events drained: the port has to close within
        // the call.
        EXPECT_EQ(ports.openPortCount(0), portsBefore) << op.name;
    }
    EXPECT_EQ(streams, 3);
}

TEST_F(CoreAbi, NoOperationTouchesTheUsersFilesOrLeavesAProcessBehind) {
    auto existsInRealHome = [&](const char* name) { return QFileInfo::exists(realHome + QLatin1Char('/') + name); };
    // The developer may already have such directories, so the test compares their presence before
    // and after and does not demand that they be absent.
    const bool hadLibrary = existsInRealHome("Library"), hadDocuments = existsInRealHome("Documents");
    const auto childrenBefore = childProcesses();
    {
        bridge::QuillmarImpl impl(library(), 0);
        for (const auto& op : bridge::operationExercises()) {
            bridge::ExerciseCall call = op.call(impl);
            // Replies are waited for but their result is ignored, as answering in time is another
            // test's matter. A stream has no reply and is opened and cancelled at once.
            if (call.reply)
                harness::waitUntil([&] { return call.reply->isReady(); }, 1000);
            else
                call.listen([] {}).cancel();
        }
        harness::drainEvents(100);
    }
    // The bridge object is gone by now, its scope having ended. Process ids are compared, so a
    // child that stayed behind makes the lists differ.
    EXPECT_EQ(childProcesses(), childrenBefore);
    EXPECT_EQ(existsInRealHome("Library"), hadLibrary);
    EXPECT_EQ(existsInRealHome("Documents"), hadDocuments);
}

TEST_F(CoreAbi, HostCoreAndAppReportOneVersion) {
    bridge::QuillmarImpl impl(library(), 0);
    EXPECT_EQ(harness::await(impl.mainGetVersion()), QStringLiteral(QUILLMAR_VERSION));
    EXPECT_EQ(platform_model::SystemPlatformInfo().version(), QStringLiteral(QUILLMAR_VERSION));
    QProcess host;
    // The child inherits this process's environment, with the temporary HOME set in SetUp; the
    // offscreen platform lets it start without a display.
    host.setProcessEnvironment([] {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }());
    host.start(QStringLiteral(QUILLMAR_HOST_PROGRAM), {QStringLiteral("--version")});
    // The exit code and the output mean something only once the program has ended, so a timeout
    // stops the test here.
    ASSERT_TRUE(host.waitForFinished(10000));
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(host.readAllStandardOutput()).trimmed(), QStringLiteral(QUILLMAR_VERSION));
}

TEST_F(CoreAbi, TheTraceShowsNoSecretInClearAndOnlyItsOwnerMayReadIt) {
    bridge::QuillmarImpl impl(library(), 0);
    const QString password = QStringLiteral("hunter2"), token = QStringLiteral("tok-77");
    const QUuid session = QUuid::createUuid();
    // An empty string is the success answer. The session is added first because later calls refer
    // to its id, and it already carries the password and the token.
    EXPECT_EQ(impl.sessionAddSync(session, QStringLiteral("123456789"), false, false, false, false, QString(), false,
                                  password, false, token),
              QString());
    std::vector<bridge::Future<void>> pending;
    pending.push_back(impl.mainSetPermanentPassword(password));
    pending.push_back(impl.mainSetOption(QStringLiteral("bot"), password));
    pending.push_back(impl.mainSetLocalOption(QStringLiteral("access_token"), token));
    pending.push_back(impl.sessionLogin(session, QStringLiteral("admin"), password, password, true));
    pending.push_back(impl.mainSetSocks(QStringLiteral("127.0.0.1:1080"), QStringLiteral("user"), password));
    // Here the token sits inside JSON that is passed as one string, so masking by argument name
    // alone would not hide it. The request below does the same with its body and its headers.
    pending.push_back(impl.mainSaveAb(QStringLiteral(R"({"access_token":"tok-77","ab_entries":[]})")));
    pending.push_back(impl.mainHttpRequest(QStringLiteral("http://127.0.0.1/api/login"), QStringLiteral("post"),
                                           QStringLiteral(R"({"username":"u","password":"hunter2"})"),
                                           QStringLiteral(R"({"Authorization":"Bearer tok-77"})")));
    pending.push_back(impl.sessionElevateWithLogon(session, QStringLiteral("admin"), password));
    pending.push_back(impl.sessionInputOsPassword(session, password));
    pending.push_back(impl.sessionInputString(session, password));
    pending.push_back(impl.sessionPeerOption(session, QStringLiteral("os-password"), password));
    auto verify = impl.mainVerify2Fa(QStringLiteral("654321"));
    // Whether the pin is accepted does not matter here, only what the attempt leaves in the trace.
    try {
        impl.mainSetUnlockPin(QStringLiteral("8642"));
    } catch (const bridge::BridgeError&) {
    }
    for (auto& f : pending) harness::waitUntil([&] { return f.isReady(); }, 1000);

    const QString trace = traceText();
    // Without this, the absence checks below would pass on a trace that was never written.
    ASSERT_FALSE(trace.isEmpty());
    for (const auto& secret : {password, token, QStringLiteral("654321"), QStringLiteral("8642")})
        EXPECT_FALSE(trace.contains(secret)) << secret.toStdString();
    // Shows that values were replaced by a mask, and not that the calls went untraced.
    EXPECT_TRUE(trace.contains(QStringLiteral("***")));
    EXPECT_TRUE(trace.contains(QStringLiteral("123456789")));  // what is not secret stays readable
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(tracePath).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CoreAbi, TheAccountRequestsAndTheAddressBookCacheTraceNoHashCodeOrSecret) {
    bridge::QuillmarImpl impl(library(), 0);
    // Each value is distinct, so a failure names the one that leaked.
    const QString hash = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015"),
                  secret = QStringLiteral("JBFHX9CSUMMI2IFV"), tfaCode = QStringLiteral("246810"),
                  emailCode = QStringLiteral("135791"), token = QStringLiteral("tok-3141");
    std::vector<bridge::Future<void>> pending;
    // A hash sync of the personal book, and the two-step logins' bodies.
    pending.push_back(impl.mainHttpRequest(
        QStringLiteral("http://127.0.0.1:1/api/ab/peer/update/g-personal"), QStringLiteral("put"),
        QStringLiteral(R"({"hash":"%1","id":"123456789"})").arg(hash),
        QStringLiteral(R"({"Authorization":"Bearer %1","Content-Type":"application/json"})").arg(token)));
    // Both codes and the secret travel in one body, so hiding only the first match would fail the
    // test.
    pending.push_back(impl.mainHttpRequest(
        QStringLiteral("http://127.0.0.1:1/api/login"), QStringLiteral("post"),
        QStringLiteral(R"({"username":"ann","id":"123456789","type":"email_code","verificationCode":"%1",)"
                       R"("tfaCode":"%2","secret":"%3"})")
            .arg(emailCode, tfaCode, secret),
        QStringLiteral(R"({"Content-Type":"application/json"})")));
    // The cache of the personal book keeps its peers' hashes and the token it was pulled with.
    pending.push_back(impl.mainSaveAb(
        QStringLiteral(R"({"access_token":"%1","ab_entries":[{"guid":"g-personal","name":"My address book",)"
                       R"("tags":[],"peers":[{"id":"123456789","username":"ann","hash":"%2"}],"tag_colors":"{}"}]})")
            .arg(token, hash)));
    for (auto& f : pending) harness::waitUntil([&] { return f.isReady(); }, 1000);

    const QString trace = traceText();
    const auto ops = tracedOperations();
    // Proves that the three calls did reach the trace, so that the missing secrets below mean they
    // were masked.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "main_http_request"), 2);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "main_save_ab"), 1);
    for (const auto& hidden : {hash, secret, tfaCode, emailCode, token})
        EXPECT_FALSE(trace.contains(hidden)) << hidden.toStdString() << " in " << trace.toStdString();
    // What is no secret stays readable.
    EXPECT_TRUE(trace.contains(QStringLiteral("123456789")));
    EXPECT_TRUE(trace.contains(QStringLiteral("My address book")));
}

TEST_F(CoreAbi, ANativeUiHandleIsAnsweredThroughTheExportOnce) {
    // The fixture is read when the core is first used, after the library was loaded.
    const QString fixture = root.filePath(QStringLiteral("fixture.json"));
    QFile file(fixture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"native_ui":[{"after_ms":0,"action":"select_peers","user_data":5}]})");
    file.close();
    setenv("QUILLMAR_CORE_FIXTURE", QFile::encodeName(fixture).constData(), 1);
    // The export is called directly, past the bridge, as a plugin's native code would answer.
    auto invoke = reinterpret_cast<QuillmarNativeUiInvokeFn>(dlsym(handle, QUILLMAR_SYMBOL_NATIVE_UI_INVOKE));
    ASSERT_NE(invoke, nullptr);

    bridge::QuillmarImpl impl(library(), 0);
    // Declared before the subscription because its callback appends here by reference.
    std::vector<nlohmann::json> events;
    auto subscription = impl.startGlobalEventStream(QStringLiteral("main")).listen([&](const QString& event) {
        auto parsed = nlohmann::json::parse(event.toStdString(), nullptr, false);
        if (parsed.value("name", "") == "native_ui") events.push_back(parsed);
    });
    ASSERT_TRUE(harness::waitUntil([&] { return !events.empty(); }, 5000));
    const int64_t cb = events[0]["cb"];
    EXPECT_EQ(events[0]["user_data"], 5);

    // The alias has letters of two bytes each in UTF-8, so the length passed on is a count of
    // bytes and not of characters.
    const std::string peers = R"({"peers":[{"id":"123456789","alias":"Grüße"}]})";
    const auto* bytes = reinterpret_cast<const uint8_t*>(peers.data());
    // Flipping the lowest bit gives a number that is sure to differ from the real handle. This and
    // the next call are refused and must not use the handle up, or the valid answer after them
    // would fail.
    EXPECT_EQ(invoke(cb ^ 1, 0, bytes, peers.size(), 5), 0);  // a handle the core never gave
    EXPECT_EQ(invoke(cb, 0, nullptr, 3, 5), 0);               // no text for its length: refused
    EXPECT_EQ(invoke(cb, 0, bytes, peers.size(), 5), 1);
    EXPECT_EQ(invoke(cb, 0, bytes, peers.size(), 5), 0);  // a selection answers once
    subscription.cancel();

    std::vector<nlohmann::json> answered;
    QFile trace(tracePath);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    while (!trace.atEnd()) {
        auto line = nlohmann::json::parse(trace.readLine().toStdString(), nullptr, false);
        if (line.is_object() && line["op"] == "native_ui_callback") answered.push_back(line["args"]);
    }
    // Of the four calls only the accepted one may leave a line.
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0],
              nlohmann::json({{"action", "select_peers"}, {"code", 0}, {"text", peers}, {"user_data", 5}}));
}

}  // namespace
