// The bridge runtime against a test implementation of the core interface, reached through the
// generated wire_* functions of the core linked into this program.

#include "ui/generated_bridge/quillmar_impl.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QUuid>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/runtime/records.h"
#include "ui/generated_bridge/port_registry.h"
#include "tests/ui/support/bridge_harness.h"

// Drives QuillmarImpl from end to end inside one process: a call becomes wire_* records, the
// linked core unpacks them and calls TestCore, and the answer comes back as a sync result, a
// future or a stream. TestCore notes what it got in the fixture's Received and parks replies and
// sinks there, so that a test decides when and with what the core answers. Two interceptors can
// stand between bridge and core to note raw pointers and lengths in g_raw before they forward the
// call. Messages posted by the core arrive only on a later event turn, so tests wait with await,
// waitUntil or drainEvents before they check for them.
extern "C" WireSyncReturn wire_session_add_sync(wire_uint_8_list*, wire_uint_8_list*, bool, bool, bool, bool,
                                                wire_uint_8_list*, bool, wire_uint_8_list*, bool, wire_uint_8_list*);
extern "C" void wire_query_onlines(int64_t, wire_StringList*);

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
using bridge::BridgeError;
using bridge::EventToUI;
using bridge::QuillmarImpl;
using harness::await;
using harness::waitUntil;

// What the core received, in the core's own types.
struct Received {
    // Entries are the operation name, a space and one text argument, in call order. Only some of
    // the overrides add one.
    std::vector<std::string> calls;
    // The "unset" start values here and below tell a call that never arrived from one that
    // delivered a null token, an empty password or an empty list, which are the very values the
    // tests expect.
    std::optional<std::string> connToken = std::string("unset");
    std::string password = "unset";
    std::string id;
    core::SessionId sessionId;
    std::vector<std::string> onlineIds{"unset"};
    // A reply kept here leaves its call pending until the test answers it. New ones go to the
    // back, so the front is the oldest.
    std::deque<core::Reply<std::string>> optionReplies;
    // Tests hold references to elements of these vectors. Starting another stream may reallocate
    // the vector and leave such a reference dangling, so copy the sink if more streams will
    // follow.
    std::vector<core::StreamSink<std::string>> globalStreams;
    std::vector<core::StreamSink<core::SessionStreamItem>> sessionStreams;
};

// Overrides just the operations the tests need. The others fall through to UnimplementedCore,
// whose error answer is itself tested. What it records lives outside the object, because the
// installation owns the core while the test still has to read the results.
class TestCore : public core::UnimplementedCore {
  public:
    explicit TestCore(Received& received) : r(received) {}

    core::SyncResult<std::string> mainGetLocalOption(std::string key) override {
        r.calls.push_back("main_get_local_option " + key);
        // The key "fail" selects the error path, and its payload "x" is the exact text that
        // BridgeError::message() has to carry.
        if (key == "fail") return vorn_common::Error{vorn_common::ErrorKind::Other, "x"};
        return "v:" + key;
    }
    core::SyncResult<bool> isIncomingOnly() override { return true; }
    void mainGetOption(core::Reply<std::string> reply, std::string key) override {
        r.calls.push_back("main_get_option " + key);
        // Stored without an answer, so the caller's future stays pending until the test uses the
        // reply.
        r.optionReplies.push_back(std::move(reply));
    }
    void cmGetClickTime(core::Reply<double> reply) override {
        // Sends the raw message [0, 5]: a success whose payload is an integer although the
        // operation is declared to give a double. reply.ok could not produce this, since the value
        // would be a double by then.
        reply.answerWith(core::Value::list({core::Value{int64_t{0}}, core::Value{int64_t{5}}}));
    }
    void mainGetMouseTime(core::Reply<double> reply) override { reply.ok(1.5); }
    core::SyncResult<std::string> sessionAddSync(core::SessionId sessionId, std::string id, bool, bool, bool, bool,
                                                 std::string, bool, std::string password, bool,
                                                 std::optional<std::string> connToken) override {
        r.sessionId = sessionId;
        r.id = id;
        r.password = password;
        r.connToken = connToken;
        return std::string();
    }
    void queryOnlines(core::Reply<void> reply, std::vector<std::string> ids) override {
        r.onlineIds = ids;
        reply.ok();
    }
    void startGlobalEventStream(core::StreamSink<std::string> sink, std::string appType) override {
        r.calls.push_back("start_global_event_stream " + appType);
        r.globalStreams.push_back(sink);
    }
    void sessionStart(core::StreamSink<core::SessionStreamItem> sink, core::SessionId, std::string id) override {
        r.calls.push_back("session_start " + id);
        r.sessionStreams.push_back(sink);
    }

    Received& r;
};

// The raw records of the last session_add_sync, seen before the core unpacks them.
struct RawAdd {
    // The start values are the opposite of what the tests expect, so a check cannot pass on a
    // default. The object is global because the interceptors are handed over as plain function
    // addresses and cannot capture anything. It keeps its values between tests, so a test must
    // make its own intercepted call before reading it.
    bool seen = false;
    std::vector<uint8_t> sessionId;
    int32_t idLen = -1;
    bool passwordNull = true;
    int32_t passwordLen = -1;
    bool connTokenNull = false;
    bool onlineListNull = true;
    int32_t onlineListLen = -1;
} g_raw;

// The bridge calls this through a void pointer, so no compiler check ties the two signatures
// together: the parameters must stay identical to those of wire_session_add_sync.
WireSyncReturn interceptAdd(wire_uint_8_list* sessionId, wire_uint_8_list* id, bool a, bool b, bool c, bool d,
                            wire_uint_8_list* switchUuid, bool e, wire_uint_8_list* password, bool f,
                            wire_uint_8_list* connToken) {
    g_raw.seen = true;
    // The bytes are copied and the lengths read before forwarding, because the core frees the
    // records during the call and the pointers are dead afterwards.
    g_raw.sessionId.assign(sessionId->ptr, sessionId->ptr + sessionId->len);
    g_raw.idLen = id->len;
    g_raw.passwordNull = password == nullptr;
    // A length of -1 stands for a null record, which keeps it apart from a present record of
    // length 0.
    g_raw.passwordLen = password ? password->len : -1;
    g_raw.connTokenNull = connToken == nullptr;
    return wire_session_add_sync(sessionId, id, a, b, c, d, switchUuid, e, password, f, connToken);
}

// Looks at the list before forwarding for the same reason as interceptAdd: the record belongs to
// the core once the real function has been called.
void interceptOnlines(int64_t port, wire_StringList* ids) {
    g_raw.onlineListNull = ids == nullptr;
    g_raw.onlineListLen = ids ? ids->len : -1;
    wire_query_onlines(port, ids);
}

class BridgeTest : public ::testing::Test {
  protected:
    // Runs before each test body, so the bridges created there find a Qt application for their
    // event delivery.
    void SetUp() override { harness::ensureQtApp(); }

    // Gives a lookup that swaps two symbols for the interceptors and passes every other name on to
    // the linked core. The base lookup is captured by value, since the returned function outlives
    // this call.
    bridge::SymbolLookup intercepting() {
        auto base = harness::inProcessCore();
        return [base](const char* name) -> void* {
            if (std::strcmp(name, "wire_session_add_sync") == 0) return reinterpret_cast<void*>(&interceptAdd);
            if (std::strcmp(name, "wire_query_onlines") == 0) return reinterpret_cast<void*>(&interceptOnlines);
            return base(name);
        };
    }

    // Must stay above the installation: TestCore keeps a reference to it, and members are
    // destroyed in reverse order, so the core goes first.
    Received received;
    harness::CoreInstallation installation{std::make_unique<TestCore>(received)};
};

TEST_F(BridgeTest, EncodesTextsOptionalTextsAndSessionIdsAsTheRecordsTheCoreReads) {
    QuillmarImpl impl(intercepting(), 0);
    // The digits rise in text order so that a byte swap shows. A plain memory copy of a QUuid on a
    // little-endian machine would begin 33 22 11 00 instead of 00 11 22 33.
    const QUuid sessionId = QUuid::fromString(QStringLiteral("00112233-4455-6677-8899-aabbccddeeff"));
    impl.sessionAddSync(sessionId, QStringLiteral("é"), false, false, false, false, QString(), false, QString(), false,
                        std::nullopt);
    ASSERT_TRUE(g_raw.seen);
    EXPECT_EQ(g_raw.sessionId, (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa,
                                                     0xbb, 0xcc, 0xdd, 0xee, 0xff}));
    EXPECT_EQ(g_raw.idLen, 2);  // UTF-8 bytes, not characters
    // The password was passed as a default QString, yet it travels as a present record of length
    // 0. Only std::nullopt becomes a null pointer, as the token shows below.
    EXPECT_FALSE(g_raw.passwordNull);
    EXPECT_EQ(g_raw.passwordLen, 0);
    EXPECT_TRUE(g_raw.connTokenNull);
    // The core unpacked the same values.
    EXPECT_EQ(received.id, "\xc3\xa9");
    EXPECT_EQ(received.password, "");
    EXPECT_EQ(received.connToken, std::nullopt);
    EXPECT_EQ(received.sessionId.text(), "00112233-4455-6677-8899-aabbccddeeff");
}

TEST_F(BridgeTest, AnEmptyListOfTextsIsARecordOfNoEntries) {
    QuillmarImpl impl(intercepting(), 0);
    await(impl.queryOnlines(QStringList()));
    // No entries still means a real record with length 0, not a null pointer. The core then
    // replaces the {"unset"} start value with an empty vector.
    EXPECT_FALSE(g_raw.onlineListNull);
    EXPECT_EQ(g_raw.onlineListLen, 0);
    EXPECT_TRUE(received.onlineIds.empty());
}

TEST_F(BridgeTest, ArgumentRecordsAndSyncResultsAreFreedExactlyOnce) {
    // The counts are compared with a baseline and not with zero, because they cover the whole
    // process. A leaked record would leave the later count above it.
    const int64_t records = core::liveRecordCount();
    const int64_t results = core::liveSyncReturnCount();
    QuillmarImpl impl(harness::inProcessCore(), 0);
    EXPECT_EQ(impl.mainGetLocalOption(QStringLiteral("a")), QStringLiteral("v:a"));
    // The result has to be freed on this path too, although the call leaves by exception.
    EXPECT_THROW(impl.mainGetLocalOption(QStringLiteral("fail")), BridgeError);
    await(impl.queryOnlines(QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(core::liveRecordCount(), records);
    EXPECT_EQ(core::liveSyncReturnCount(), results);
}

// A call made after its window closed still hands its arguments to the core, which frees them: a
// text and a list of texts leave no record behind.
TEST_F(BridgeTest, AnAsyncCallOfAClosedWindowLeavesNoArgumentRecords) {
    // The port registry is shared by the whole process, so closing a window uses an id that no
    // other test in this file takes.
    constexpr int64_t kClosedWindow = 7;
    QuillmarImpl impl(harness::inProcessCore(), kClosedWindow);
    bridge::PortRegistry::process().closeWindow(kClosedWindow);
    const int64_t records = core::liveRecordCount();
    auto option = impl.mainGetOption(QStringLiteral("k"));
    auto onlines = impl.queryOnlines(QStringList{QStringLiteral("1"), QStringLiteral("2")});
    // Ready without any event turn, because a call for a closed window fails its future at once
    // and does not wait for a reply.
    EXPECT_TRUE(option.isReady());
    EXPECT_TRUE(onlines.isReady());
    // The arguments arrived intact even though nobody can receive the answer.
    EXPECT_EQ(received.onlineIds, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(core::liveRecordCount(), records);
    received.optionReplies.clear();
}

TEST_F(BridgeTest, SyncFailureRaisesTheCorePayloadAsMessage) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    try {
        impl.mainGetLocalOption(QStringLiteral("fail"));
        // By default FAIL records the failure and returns from the test instead of throwing, so
        // the handler below does not swallow it.
        FAIL() << "no error";
    } catch (const BridgeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("x"));
        EXPECT_EQ(e.code(), BridgeError::kSyncErrorCode);
    }
    // The bridge stays usable after a failed sync call.
    EXPECT_TRUE(impl.isIncomingOnly());
}

TEST_F(BridgeTest, AnOperationTheCoreDoesNotImplementAnswersAnErrorNamingIt) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    try {
        // The sync path reports the missing operation through the returned error, the async path
        // below through an error reply with a code of its own.
        impl.isOutgoingOnly();
        FAIL() << "no error";
    } catch (const BridgeError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("is_outgoing_only"))) << e.what();
    }
    try {
        await(impl.mainGetMyId());
        FAIL() << "no error";
    } catch (const BridgeError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("NOT_IMPLEMENTED"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("main_get_my_id"))) << e.what();
    }
}

// One raw reply message and the outcome it must lead to. The label serves as the test's name.
struct ReplyCase {
    const char* label;
    core::Value message;
    const char* expectedError;  // what() of the failure; null for success "ok"
};

class AsyncReplies : public BridgeTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(AsyncReplies, TheReplyTransformDecidesTheOutcome) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    auto future = impl.mainGetOption(QStringLiteral("k"));
    // The core has to have parked the reply before the test can answer it by hand.
    ASSERT_TRUE(waitUntil([&] { return received.optionReplies.size() == 1; }));
    received.optionReplies.front().answerWith(GetParam().message);
    ASSERT_TRUE(waitUntil([&] { return future.isReady(); }));
    if (!GetParam().expectedError) {
        EXPECT_EQ(future.result(), QStringLiteral("ok"));
        return;
    }
    try {
        future.result();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // Caught as std::exception and compared by text, because the cases need not share one
        // exception type: a bad payload is a type error, while an error reply is a bridge error.
        EXPECT_STREQ(e.what(), GetParam().expectedError);
    }
}

using V = core::Value;
// The first list element is the action: 0 carries a result, 1 an error as code, message and
// further items, 2 the end of a stream. Any other number is unsupported and the text repeats the
// whole list, so [7, "a", true] gives action=7 raw=[7, a, true]. For the error case what() is the
// message "boom", not the code "C".
INSTANTIATE_TEST_SUITE_P(
    Bridge, AsyncReplies,
    ::testing::Values(ReplyCase{"success", V::list({V{int64_t{0}}, V{std::string("ok")}}), nullptr},
                      ReplyCase{"error", V::list({V{int64_t{1}}, V{std::string("C")}, V{std::string("boom")}, V{}}),
                                "boom"},
                      ReplyCase{"end", V::list({V{int64_t{2}}}), "end of stream"},
                      ReplyCase{"unsupported", V::list({V{int64_t{3}}}), "Unsupported message, action=3 raw=[3]"},
                      ReplyCase{"unsupported with items", V::list({V{int64_t{7}}, V{std::string("a")}, V{true}}),
                                "Unsupported message, action=7 raw=[7, a, true]"},
                      ReplyCase{"wrong payload type", V::list({V{int64_t{0}}, V{int64_t{4}}}),
                                "type 'int' is not a subtype of type 'String'"}),
    harness::ByLabel());

TEST_F(BridgeTest, ResultDecodersCheckTheirTypes) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    // 1.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(await(impl.mainGetMouseTime()), 1.5);
    // f64 accepts a floating-point number only: the integer 5 fails the call.
    EXPECT_THROW(await(impl.cmGetClickTime()), bridge::WireTypeError);
}

TEST_F(BridgeTest, RepliesAreNeverDeliveredInsideTheCallThatPostedThem) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    // The test core answers inside the wire_* call; the future still settles only on a later turn.
    auto future = impl.mainGetMouseTime();
    // TestCore has already called reply.ok(1.5) by now, but no event has been processed since, so
    // the answer is still queued.
    EXPECT_FALSE(future.isReady());
    EXPECT_EQ(await(future), 1.5);
}

TEST_F(BridgeTest, AMissingSymbolFailsOnlyItsOperationAtTheCallAndIsLookedUpAgain) {
    harness::FilteredLookup lookup;
    lookup.hide("wire_main_get_option");
    QuillmarImpl impl(lookup.lookup(), 0);
    // A missing symbol throws from the call itself, before any future is returned, so no await is
    // needed.
    EXPECT_THROW(impl.mainGetOption(QStringLiteral("k")), bridge::SymbolLookupError);
    EXPECT_THROW(impl.mainGetOption(QStringLiteral("k")), bridge::SymbolLookupError);
    // One lookup for each failed call: a failure is not remembered, which lets a symbol that turns
    // up later still be found.
    EXPECT_EQ(lookup.lookups("wire_main_get_option"), 2);
    // Other operations still work.
    EXPECT_EQ(impl.mainGetLocalOption(QStringLiteral("a")), QStringLiteral("v:a"));
    lookup.allow("wire_main_get_option");
    auto future = impl.mainGetOption(QStringLiteral("k"));
    ASSERT_TRUE(waitUntil([&] { return received.optionReplies.size() == 1; }));
    received.optionReplies.front().ok(std::string("now"));
    EXPECT_EQ(await(future), QStringLiteral("now"));
    // Bound for good: no further lookups.
    impl.mainGetOption(QStringLiteral("k"));
    // Two failed lookups and one successful make 3. The call just above used the stored address
    // and added none.
    EXPECT_EQ(lookup.lookups("wire_main_get_option"), 3);
}

TEST_F(BridgeTest, AMissingSyncSymbolIsABridgeErrorWithTheAbortCode) {
    harness::FilteredLookup lookup;
    lookup.hide("wire_main_get_local_option");
    QuillmarImpl impl(lookup.lookup(), 0);
    try {
        impl.mainGetLocalOption(QStringLiteral("a"));
        FAIL() << "no error";
    } catch (const BridgeError& e) {
        // A sync operation reports the missing symbol as a BridgeError, so callers tell it from a
        // failure inside the core by this code and not by kSyncErrorCode.
        EXPECT_EQ(e.code(), BridgeError::kAbortCode);
    }
}

TEST_F(BridgeTest, OneBridgePerWindow) {
    QuillmarImpl first(harness::inProcessCore(), 1);
    // The window id is claimed at construction and is taken while the first bridge lives. Tests
    // can reuse id 0 because each bridge gives its id up when it is destroyed.
    EXPECT_THROW(QuillmarImpl(harness::inProcessCore(), 1), std::runtime_error);
    QuillmarImpl other(harness::inProcessCore(), 2);
    EXPECT_EQ(other.mainGetLocalOption(QStringLiteral("b")), QStringLiteral("v:b"));
}

// A holder of the bridge finishing what it began after the window closed: the call reaches the
// core, its future has failed as closed, and the core's late answer goes nowhere.
TEST_F(BridgeTest, ACallAfterItsWindowClosedStillReachesTheCore) {
    constexpr int64_t kWindow = 41;
    QuillmarImpl impl(harness::inProcessCore(), kWindow);
    bridge::PortRegistry::process().closeWindow(kWindow);
    auto future = impl.mainGetOption(QStringLiteral("late"));
    EXPECT_EQ(received.calls, std::vector<std::string>{"main_get_option late"});
    // Checked before the core answers, so the failure comes from the closed window and not from
    // any reply.
    ASSERT_TRUE(future.isReady());
    try {
        future.result();
        FAIL() << "no error";
    } catch (const BridgeError& e) {
        EXPECT_EQ(e.code(), BridgeError::kClosedCode);
    }
    ASSERT_EQ(received.optionReplies.size(), 1u);
    // Answering is still allowed when the port is gone; the future above keeps its closed error.
    received.optionReplies.front().ok(std::string("answer"));
    received.optionReplies.clear();
    // The late call must not leave a port open for a window that nobody will close again.
    EXPECT_EQ(bridge::PortRegistry::process().openPortCount(kWindow), 0);
}

TEST_F(BridgeTest, ABridgeWithoutTheRegistrationSymbolFailsAtConstruction) {
    harness::FilteredLookup lookup;
    lookup.hide(QUILLMAR_SYMBOL_REGISTER_POST);
    // Unlike an operation's symbol, which is looked up when the operation is called, this one is
    // needed by the constructor.
    EXPECT_THROW(QuillmarImpl(lookup.lookup(), 0), bridge::SymbolLookupError);
    // The failed bridge did not keep its window.
    lookup.allow(QUILLMAR_SYMBOL_REGISTER_POST);
    EXPECT_NO_THROW(QuillmarImpl(lookup.lookup(), 0));
}

// Filled by the stream callbacks through captured references, so it must outlive the subscription
// that uses it.
struct StreamLog {
    std::vector<QString> items;
    std::vector<std::string> errors;
    bool done = false;
};

TEST_F(BridgeTest, AStreamCallsTheCoreAtItsFirstListenAndDeliversInOrder) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    auto stream = impl.startGlobalEventStream(QStringLiteral("main"));
    // Processing events first shows that the core call is not merely postponed: without a listener
    // it does not happen.
    harness::drainEvents();
    EXPECT_TRUE(received.globalStreams.empty());
    // The number is given when the stream is created, not when it is listened to, since the name
    // is already complete here.
    EXPECT_EQ(stream.debugName(), QStringLiteral("start_global_event_stream_0"));
    StreamLog log;
    auto sub = stream.listen([&](const QString& item) { log.items.push_back(item); }, {}, [&] { log.done = true; });
    // listen calls the core before it returns, so the sink is there without waiting.
    ASSERT_EQ(received.globalStreams.size(), 1u);
    EXPECT_EQ(received.calls.back(), "start_global_event_stream main");
    auto& sink = received.globalStreams[0];
    EXPECT_TRUE(sink.add("a"));
    EXPECT_TRUE(sink.add("b"));
    sink.end();
    ASSERT_TRUE(waitUntil([&] { return log.done; }));
    EXPECT_EQ(log.items, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    // The end message also ends the subscription; no cancel is needed.
    EXPECT_FALSE(sub.isActive());
    // The next stream of the operation counts on.
    EXPECT_EQ(impl.startGlobalEventStream(QStringLiteral("x")).debugName(),
              QStringLiteral("start_global_event_stream_1"));
}

TEST_F(BridgeTest, AnErrorEndsAStreamAfterDeliveringItAndLaterMessagesAreNotRead) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    StreamLog log;
    auto sub = impl.startGlobalEventStream(QStringLiteral("main"))
                   .listen([&](const QString& item) { log.items.push_back(item); }, harness::appendErrorTo(log.errors),
                           [&] { log.done = true; });
    auto& sink = received.globalStreams.at(0);
    sink.add("first");
    // An error in its raw form. postRaw is used here to choose the exact list, and only the
    // message "broken" reaches the listener, not the code "E".
    sink.postRaw(V::list({V{int64_t{1}}, V{std::string("E")}, V{std::string("broken")}, V{}}));
    sink.postRaw(V::list({V{int64_t{0}}, V{std::string("after")}}));
    ASSERT_TRUE(waitUntil([&] { return log.done; }));
    // Gives the message queued after the error a chance to arrive, so that its absence from the
    // items means something.
    harness::drainEvents();
    EXPECT_EQ(log.items, std::vector<QString>{QStringLiteral("first")});
    EXPECT_EQ(log.errors, std::vector<std::string>{"broken"});
    // The port was closed with the error, and a false result from add is how the core finds out.
    EXPECT_FALSE(sink.add("later"));
}

TEST_F(BridgeTest, CancellingAStreamClosesItsPortWithoutTellingTheCore) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    StreamLog log;
    auto sub = impl.startGlobalEventStream(QStringLiteral("main"))
                   .listen([&](const QString& item) { log.items.push_back(item); }, {}, [&] { log.done = true; });
    auto& sink = received.globalStreams.at(0);
    sink.add("queued before cancel");
    // The item above is queued but not yet delivered. Cancelling discards it as well, and the done
    // callback stays silent because a cancel is not an end.
    sub.cancel();
    harness::drainEvents();
    EXPECT_TRUE(log.items.empty());
    EXPECT_FALSE(log.done);
    // The core gets no message about the cancel; it notices when its next add returns false.
    EXPECT_FALSE(sink.add("x"));
    EXPECT_TRUE(sink.closed());
}

TEST_F(BridgeTest, SessionItemsDecodeToTheirVariantsAndAnUnknownTagIsUnreachable) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    std::vector<EventToUI> items;
    std::vector<std::string> errors;
    bool done = false;
    auto sub = impl.sessionStart(QUuid::createUuid(), QStringLiteral("peer"))
                   .listen([&](const EventToUI& item) { items.push_back(item); }, harness::appendErrorTo(errors),
                           [&] { done = true; });
    auto& sink = received.sessionStreams.at(0);
    sink.add(core::SessionStreamItem::event("close"));
    sink.add(core::SessionStreamItem::rgba(1));
    sink.add(core::SessionStreamItem::texture(2, true));
    // Action 0 with the item [3, 0]: the envelope is a valid success, but 3 is not the tag of a
    // known variant. The decoder therefore fails with "unreachable", and that error also ends the
    // stream.
    sink.postRaw(V::list({V{int64_t{0}}, V::list({V{int64_t{3}}, V{int64_t{0}}})}));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], EventToUI::event(QStringLiteral("close")));
    EXPECT_EQ(items[1], EventToUI::rgba(1));
    EXPECT_EQ(items[2], EventToUI::texture(2, true));
    // Shows that equality looks at the payload. If it compared only the variant, the checks above
    // would prove little.
    EXPECT_NE(items[1], EventToUI::rgba(2));
    EXPECT_EQ(errors, std::vector<std::string>{"unreachable"});
}

// Reads a stream to its end from a coroutine; an error ends the reading with its text.
QCoro::Task<void> readAll(bridge::StreamReader<QString>* reader, std::vector<QString>* items, std::string* error,
                          bool* finished = nullptr) {
    // The coroutine holds plain pointers, so the reader and the output variables must stay alive
    // until the task has finished.
    try {
        for (;;) {
            // An empty optional marks the end of the stream, while a stream error comes out of
            // next() as an exception.
            std::optional<QString> item = co_await reader->next();
            if (!item) break;
            items->push_back(*item);
        }
    } catch (const std::exception& e) {
        *error = e.what();
    }
    // Outside the try block, so it is set after an error as well as after a normal end.
    if (finished) *finished = true;
}

TEST_F(BridgeTest, ACoroutineReadsAStreamItemByItemUntilItsEnd) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    bridge::StreamReader<QString> reader(impl.startGlobalEventStream(QStringLiteral("main")));
    // Constructing the reader already listens to the stream, which is why a sink exists before
    // anything has been read.
    auto& sink = received.globalStreams.at(0);
    sink.add("early");  // delivered before anyone asks: kept for the reader
    harness::drainEvents();
    std::vector<QString> items;
    std::string error = "none";
    bool finished = false;
    auto task = readAll(&reader, &items, &error, &finished);
    // The coroutine runs at once up to its first real wait, so the buffered item is taken without
    // an event turn. It then stays suspended in next() until "late" arrives.
    EXPECT_EQ(items, std::vector<QString>{QStringLiteral("early")});
    sink.add("late");
    ASSERT_TRUE(waitUntil([&] { return items.size() == 2; }));
    EXPECT_FALSE(finished);
    sink.end();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(items, (std::vector<QString>{QStringLiteral("early"), QStringLiteral("late")}));
    // readAll writes the error only when it catches one, so the start value proves that the stream
    // ended normally.
    EXPECT_EQ(error, "none");
}

TEST_F(BridgeTest, AStreamErrorReachesTheReadingCoroutineAfterTheItemsBeforeIt) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    bridge::StreamReader<QString> reader(impl.startGlobalEventStream(QStringLiteral("main")));
    auto& sink = received.globalStreams.at(0);
    sink.add("first");
    sink.postRaw(V::list({V{int64_t{1}}, V{std::string("E")}, V{std::string("broken")}, V{}}));
    std::vector<QString> items;
    std::string error;
    // Both messages were posted before reading began, so the item must be handed out before the
    // error is raised.
    harness::runTask(readAll(&reader, &items, &error));
    EXPECT_EQ(items, std::vector<QString>{QStringLiteral("first")});
    EXPECT_EQ(error, "broken");
}

TEST_F(BridgeTest, ADroppedReaderClosesItsStreamsPort) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    {
        bridge::StreamReader<QString> reader(impl.startGlobalEventStream(QStringLiteral("main")));
        // True while the reader lives. Leaving the scope destroys it, and the same sink then
        // refuses the next item.
        EXPECT_TRUE(received.globalStreams.at(0).add("x"));
    }
    EXPECT_FALSE(received.globalStreams.at(0).add("y"));
}

TEST_F(BridgeTest, AStreamWhoseSymbolIsMissingFailsAtItsFirstListen) {
    harness::FilteredLookup lookup;
    lookup.hide("wire_start_global_event_stream");
    QuillmarImpl impl(lookup.lookup(), 0);
    auto stream = impl.startGlobalEventStream(QStringLiteral("main"));
    // Creating the stream does not touch the symbol; the lookup waits for listen.
    EXPECT_EQ(lookup.lookups("wire_start_global_event_stream"), 0);
    std::vector<std::string> errors;
    bool done = false;
    // listen does not throw for the missing symbol. The failure goes to the error callback and is
    // followed by done, like any other stream error.
    auto sub = stream.listen([](const QString&) {}, harness::appendErrorTo(errors), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(errors, std::vector<std::string>{"Failed to lookup symbol 'wire_start_global_event_stream'"});
}

TEST_F(BridgeTest, RepliesPostedFromAnotherThreadArriveOnTheGuiThreadInPostingOrder) {
    QuillmarImpl impl(harness::inProcessCore(), 0);
    std::vector<QString> items;
    bool onGuiThread = true;
    auto sub = impl.startGlobalEventStream(QStringLiteral("main")).listen([&](const QString& item) {
        // Combined with the earlier value, so a single delivery on the wrong thread keeps the flag
        // false.
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        items.push_back(item);
    });
    // A copy of the sink, which the poster thread uses by reference; the join below ends that use
    // before the copy goes out of scope.
    auto sink = received.globalStreams.at(0);
    auto future = impl.mainGetOption(QStringLiteral("k"));
    ASSERT_EQ(received.optionReplies.size(), 1u);
    auto reply = std::move(received.optionReplies.front());
    std::thread poster([&sink, reply = std::move(reply)]() mutable {
        for (int i = 0; i < 100; ++i) sink.add(std::to_string(i));
        reply.ok(std::string("from a thread"));
    });
    // The GUI thread processes nothing until all 100 items and the reply have been posted, so the
    // order seen later is that of the queue and not of lucky timing.
    poster.join();
    EXPECT_EQ(await(future), QStringLiteral("from a thread"));
    ASSERT_TRUE(waitUntil([&] { return items.size() == 100; }));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(items[static_cast<size_t>(i)], QString::number(i));
    EXPECT_TRUE(onGuiThread);
}

TEST_F(BridgeTest, FixedArgumentsAreSentWhateverTheCallerPasses) {
    struct FixedCore : core::UnimplementedCore {
        std::string name;
        void cmGetConfig(core::Reply<std::string> reply, std::string n) override {
            name = n;
            reply.ok(std::string("true"));
        }
    };
    auto fixed = std::make_unique<FixedCore>();
    auto* raw = fixed.get();
    // Installed on top of the fixture's core and removed first, because a local is destroyed
    // before the fixture's members. The raw pointer is valid only while this installation lives.
    harness::CoreInstallation install(std::move(fixed));
    QuillmarImpl impl(harness::inProcessCore(), 0);
    EXPECT_EQ(await(impl.cmGetConfig(QStringLiteral("other"))), QStringLiteral("true"));
    // The caller passed "other", but the bridge sends its own constant for this argument.
    EXPECT_EQ(raw->name, "hide_cm");
}

}  // namespace
