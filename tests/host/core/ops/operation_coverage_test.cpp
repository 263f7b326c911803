// Every operation of the real libquillmar_core.so is carried out by the core, except the ones
// listed here that wait for more of the simulated peer: they alone may still answer "not
// implemented", and they must (so the list shrinks as they become real; it is empty now, and an
// operation added without its implementation fails the test). A session started for a
// peer of the fixture delivers its events.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "libs/quillmar_wire/wire_abi.h"
#include "tests/ui/support/bridge_harness.h"
#include "ui/generated_bridge/operation_exercise.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/generated_bridge/quillmar_impl.h"

namespace {

using namespace quillmar;

// The operations that need more of the simulated peer (none left today).
const std::set<std::string> kStillNotImplemented = {};

bool stillNotImplemented(const std::string& op) { return kStillNotImplemented.contains(op); }

// The errors the core answered, seen on their way to the user interface: error replies of async
// calls, failed synchronous returns.
std::mutex g_mutex;
std::vector<std::string> g_errors;
QuillmarPostFn g_uiPost = nullptr;
QuillmarRegisterPostFn g_register = nullptr;
QuillmarFreeSyncReturnFn g_free = nullptr;

std::string text(const QuillmarValue* v) {
    return v && v->type == QUILLMAR_VALUE_STRING
               ? std::string(v->value.as_string.ptr, static_cast<size_t>(v->value.as_string.len))
               : std::string();
}

bool inspectingPost(int64_t port, const QuillmarValue* message) {
    if (message->type == QUILLMAR_VALUE_ARRAY && message->value.as_array.len >= 3) {
        const QuillmarValue* action = message->value.as_array.values[0];
        if (action->type == QUILLMAR_VALUE_INT64 && action->value.as_int64 == 1) {
            std::lock_guard lock(g_mutex);
            g_errors.push_back(text(message->value.as_array.values[1]) + " " + text(message->value.as_array.values[2]));
        }
    }
    return g_uiPost(port, message);
}

void inspectingRegister(QuillmarPostFn post) {
    g_uiPost = post;
    g_register(&inspectingPost);
}

void inspectingFree(WireSyncReturn value) {
    if (value->type == QUILLMAR_VALUE_ARRAY && value->value.as_array.len == 2) {
        const QuillmarValue* ok = value->value.as_array.values[1];
        if (ok->type == QUILLMAR_VALUE_BOOL && !ok->value.as_bool) {
            std::lock_guard lock(g_mutex);
            g_errors.push_back("SYNC " + text(value->value.as_array.values[0]));
        }
    }
    g_free(value);
}

bool answeredNotImplemented(const std::vector<std::string>& errors) {
    for (const auto& e : errors)
        if (e.starts_with("NOT_IMPLEMENTED ") || e.find("is not implemented by this core") != std::string::npos)
            return true;
    return false;
}

TEST(OperationCoverage, OnlyTheListedOperationsStillAnswerNotImplemented) {
    quillmar::testing::ensureQtApp();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("home"))));
    setenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))).constData(), 1);
    setenv("QUILLMAR_SERVICE_PROGRAM", QFile::encodeName(root.filePath(QStringLiteral("no-service"))).constData(), 1);
    QFile fixture(root.filePath(QStringLiteral("fixture.json")));
    ASSERT_TRUE(fixture.open(QIODevice::WriteOnly));
    fixture.write(R"({"peers": {"123456789": {}}})");
    fixture.close();
    setenv("QUILLMAR_CORE_FIXTURE", QFile::encodeName(fixture.fileName()).constData(), 1);
    void* handle = dlopen(QUILLMAR_CORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    g_register = reinterpret_cast<QuillmarRegisterPostFn>(dlsym(handle, QUILLMAR_SYMBOL_REGISTER_POST));
    g_free = reinterpret_cast<QuillmarFreeSyncReturnFn>(dlsym(handle, QUILLMAR_SYMBOL_FREE_SYNC_RETURN));
    ASSERT_TRUE(g_register && g_free);
    bridge::SymbolLookup lookup = [handle](const char* name) -> void* {
        if (std::string_view(name) == QUILLMAR_SYMBOL_REGISTER_POST)
            return reinterpret_cast<void*>(&inspectingRegister);
        if (std::string_view(name) == QUILLMAR_SYMBOL_FREE_SYNC_RETURN) return reinterpret_cast<void*>(&inspectingFree);
        return dlsym(handle, name);
    };

    bridge::QuillmarImpl impl(lookup, 0);
    std::vector<std::string> unexpected, stale;
    int listedSeen = 0;
    for (const auto& op : bridge::operationExercises()) {
        if (op.mode == "stream") continue;  // the global stream is real; the session streams need a peer
        {
            std::lock_guard lock(g_mutex);
            g_errors.clear();
        }
        bridge::ExerciseCall call = op.call(impl);
        ASSERT_TRUE(quillmar::testing::waitUntil([&] { return call.reply->isReady(); }, 3000)) << op.name;
        std::vector<std::string> errors;
        {
            std::lock_guard lock(g_mutex);
            errors = g_errors;
        }
        const std::string name(op.name);
        const bool listed = stillNotImplemented(name);
        listedSeen += listed;
        if (answeredNotImplemented(errors) && !listed) unexpected.push_back(name);
        if (!answeredNotImplemented(errors) && listed) stale.push_back(name);
    }
    EXPECT_TRUE(unexpected.empty()) << "answer \"not implemented\" but are not listed: "
                                    << ::testing::PrintToString(unexpected);
    EXPECT_TRUE(stale.empty()) << "listed but implemented now, take them off the list: "
                               << ::testing::PrintToString(stale);
    EXPECT_EQ(listedSeen, static_cast<int>(kStillNotImplemented.size()));

    // A session with the fixture's peer: its stream brings events, not an error.
    const QUuid session = QUuid::createUuid();
    EXPECT_EQ(impl.sessionAddSync(session, QStringLiteral("123456789"), false, false, false, false, QString(), false,
                                  QString(), false, std::nullopt),
              QString());
    std::vector<QString> events;
    bool failed = false;
    auto subscription = impl.sessionStart(session, QStringLiteral("123456789"))
                            .listen(
                                [&](const bridge::EventToUI& item) {
                                    if (item.isEvent()) events.push_back(item.text());
                                },
                                [&](std::exception_ptr) { failed = true; });
    ASSERT_TRUE(quillmar::testing::waitUntil([&] { return !events.empty() || failed; }, 3000));
    EXPECT_FALSE(failed);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.front().contains(QStringLiteral("connection_ready"))) << events.front().toStdString();
    auto closed = impl.sessionClose(session);
    quillmar::testing::waitUntil([&] { return closed.isReady(); }, 3000);
}

}  // namespace
