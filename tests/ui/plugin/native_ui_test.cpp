// The plugins' requests to the user interface ("native_ui" events) and the answers that go back
// through the core's opaque handles, with the core's entry point stood in by a recorder.

#include "ui/plugin/native_ui_handler.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/runtime/exported_symbols.h"
#include "libs/quillmar_wire/wire_abi.h"
#include "tests/support/labelled_rows.h"
#include "tests/ui/models/support/session_fixture.h"
#include "ui/plugin/plugin_ui_manager.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;

using ::quillmar::testing::PrintTo;

// What the stand-in of the core's entry point was asked: the handles it holds answer once.
struct Invocation {
    int64_t handle;
    int32_t code;
    std::string text;
    uint64_t length;
    int64_t userData;
};
// The entry point is a plain function pointer and can carry no state of its own, so what it
// records lives in globals. They outlast a single test, which is why the fixture empties them each
// time.
std::vector<Invocation> g_invocations;
std::set<int64_t> g_heldHandles;

// Erasing the handle is both the check and the use of it: a held handle gives 1 and is gone, so a
// second call with the same number gives 0 and records nothing. The text is copied by its length,
// because the caller's buffer need not live on or end in a zero byte.
int32_t recordingInvoke(int64_t handle, int32_t code, const uint8_t* text, uint64_t length, int64_t userData) {
    if (!g_heldHandles.erase(handle)) return 0;
    g_invocations.push_back(Invocation{.handle = handle,
                                       .code = code,
                                       .text = std::string(reinterpret_cast<const char*>(text), length),
                                       .length = length,
                                       .userData = userData});
    return 1;
}

// The returned lookup holds the flag by value, so it can outlive this call. With false it answers
// a null pointer for the one name, which is how a core lacking that symbol looks to the code that
// asks.
bridge::SymbolLookup coreWithInvoke(bool withEntryPoint) {
    return [withEntryPoint](const char* name) -> void* {
        if (std::string(name) == QUILLMAR_SYMBOL_NATIVE_UI_INVOKE)
            return withEntryPoint ? reinterpret_cast<void*>(&recordingInvoke) : nullptr;
        // Each other name still resolves to the real exported symbol, so only the callback path is
        // replaced.
        return core::findExportedSymbol(name);
    };
}

// An event as the global stream delivers it: parsed from its JSON text.
QJsonObject parsed(const std::string& text) {
    // Text that is not valid JSON gives an empty object here and no error, so a typing slip in a
    // test's event shows up as an event without a name.
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// A 63-bit handle, which a double cannot hold exactly.
constexpr int64_t kBigHandle = 0x5DEECE66D1234567;

class NativeUiTest : public harness::SessionTest {
  public:
    // The flag has to be a constructor argument because the base class receives the lookup while
    // it is being built; a test body would be too late to change it.
    explicit NativeUiTest(bool withEntryPoint = true)
        : SessionTest(harness::kRemoteWindowStart, true, nullptr, coreWithInvoke(withEntryPoint)) {
        g_invocations.clear();
        g_heldHandles.clear();
    }

    // The handler is looked up through the instance at each call, so neither this nor entries()
    // may be used once a test has reset `instance`.
    plugin::NativeUiHandler& handler() { return plugin::NativeUiHandler::of(*instance); }
    plugin::PluginUiManager& entries() { return plugin::PluginUiManager::of(*instance); }
    // Chooses `chosen` (none: cancels) whenever a selection is asked for.
    void pickerAnswers(std::optional<QList<model::Peer>> chosen) {
        // This picker calls `done` before it returns. The answer is therefore recorded by the time
        // onEvent() comes back, and tests can read g_invocations right away.
        handler().setPeerPicker([this, chosen](UiInstance&, std::function<void(QList<model::Peer>)> done) {
            ++pickerRuns;
            // Cancelling has no signal of its own: it reaches the handler as an empty list, just
            // like a selection of nobody.
            done(chosen.value_or(QList<model::Peer>{}));
        });
    }
    int pickerRuns = 0;
};

struct UnhandledRow {
    const char* label;
    std::string event;
    const char* logged;  // none: nothing is logged
};

class NativeUiUnhandled : public NativeUiTest, public ::testing::WithParamInterface<UnhandledRow> {};

// clang-format off
const UnhandledRow kUnhandledRows[] = {
    {.label = "another name", .event = R"({"name":"other","action":"select_peers","cb":5})", .logged = nullptr},
    {.label = "an unknown action", .event = R"({"name":"native_ui","action":"open_window","cb":5})", .logged = nullptr},
    {.label = "select_peers without cb", .event = R"({"name":"native_ui","action":"select_peers","user_data":3})",
     .logged = "native_ui select_peers without an integer \"cb\""},
    {.label = "select_peers with a text cb", .event = R"({"name":"native_ui","action":"select_peers","cb":"5"})",
     .logged = "native_ui select_peers without an integer \"cb\""},
    {.label = "select_peers with a fractional cb", .event = R"({"name":"native_ui","action":"select_peers","cb":0.5})",
     .logged = "native_ui select_peers without an integer \"cb\""},
    {.label = "register_ui_entry without on_tap_cb",
     .event = R"({"name":"native_ui","action":"register_ui_entry","title":"T"})",
     .logged = "native_ui register_ui_entry without an integer \"on_tap_cb\""},
};
// clang-format on

TEST_P(NativeUiUnhandled, IsReportedAndDoesNothing) {
    // A working picker and a held handle 5 are in place so that an event taken by mistake would
    // leave a trace, either in pickerRuns or in g_invocations.
    pickerAnswers(QList<model::Peer>{});
    g_heldHandles = {5};
    EXPECT_FALSE(handler().onEvent(parsed(GetParam().event)));
    settle();
    EXPECT_EQ(pickerRuns, 0);
    EXPECT_TRUE(g_invocations.empty());
    EXPECT_TRUE(entries().entries().empty());
    // A row without a log text demands that no line mentions native_ui at all: events for others
    // and unknown actions are passed over in silence, while a known action with a bad callback
    // number is reported.
    if (GetParam().logged) {
        EXPECT_TRUE(loggedPart(GetParam().logged)) << GetParam().logged;
    } else {
        EXPECT_FALSE(loggedPart("native_ui"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, NativeUiUnhandled, ::testing::ValuesIn(kUnhandledRows), harness::ByLabel{});

model::Peer peer(const char* id, const char* alias) { return model::Peer{.id = id, .alias = alias, .tags = {}}; }

struct SelectRow {
    const char* label;
    std::optional<QList<model::Peer>> chosen;  // none: the user cancels
    // Spliced into the event as raw text, so it must bring its own leading comma, as in
    // `,"user_data":77`. Without the member the answer is expected to carry 0.
    std::string userData;                      // the event's "user_data" member, "" for none
    int64_t expectedUserData;
};

class NativeUiSelectPeers : public NativeUiTest, public ::testing::WithParamInterface<SelectRow> {};

// clang-format off
const SelectRow kSelectRows[] = {
    {.label = "two peers chosen", .chosen = QList<model::Peer>{peer("111", "home"), peer("222", "")},
     .userData = R"(,"user_data":77)", .expectedUserData = 77},
    {.label = "a peer whose alias is not ASCII", .chosen = QList<model::Peer>{peer("333", "Gr\u00FC\u00DFe")},
     .userData = "", .expectedUserData = 0},
    {.label = "cancelled", .chosen = std::nullopt, .userData = R"(,"user_data":-4)", .expectedUserData = -4},
};
// clang-format on

TEST_P(NativeUiSelectPeers, AnswersTheChosenFullFormsThroughTheHandle) {
    pickerAnswers(GetParam().chosen);
    // Doubles near this size are 1024 apart. A handle that passed through one would lose its last
    // 359 and miss the held entry, so the answer would never be recorded.
    g_heldHandles = {kBigHandle};
    // The number is written out as decimal digits by hand, which puts the exact value in the text
    // whatever the JSON library does with large numbers.
    const std::string text =
        R"({"name":"native_ui","action":"select_peers","cb":)" + std::to_string(kBigHandle) + GetParam().userData + "}";
    EXPECT_TRUE(handler().onEvent(parsed(text)));
    EXPECT_EQ(pickerRuns, 1);
    // Stops the test here on failure, since front() of an empty vector is undefined.
    ASSERT_EQ(g_invocations.size(), 1U);
    const Invocation& call = g_invocations.front();
    EXPECT_EQ(call.handle, kBigHandle);
    // The code is 0 for a cancelled selection too; only the empty peer list tells the two apart.
    EXPECT_EQ(call.code, 0);
    EXPECT_EQ(call.userData, GetParam().expectedUserData);
    EXPECT_EQ(call.length, call.text.size());
    // The ordered variant keeps members in the order they were added, which matters because the
    // texts are compared byte for byte. For the cancelled row the expected text is {"peers":[]}.
    nlohmann::ordered_json expected = {{"peers", nlohmann::ordered_json::array()}};
    for (const model::Peer& p : GetParam().chosen.value_or(QList<model::Peer>{}))
        expected["peers"].push_back(p.toJson());
    EXPECT_EQ(call.text, expected.dump());
    EXPECT_EQ(nlohmann::json::parse(call.text)["peers"].size(),
              GetParam().chosen.value_or(QList<model::Peer>{}).size());
}

INSTANTIATE_TEST_SUITE_P(Rows, NativeUiSelectPeers, ::testing::ValuesIn(kSelectRows), harness::ByLabel{});

// "Grüße" has five characters but seven UTF-8 bytes, since ü and ß take two each. A length counted
// in characters would cut off the end of the text.
TEST_F(NativeUiTest, TheChosenPeersTextIsUtf8WithItsByteLength) {
    pickerAnswers(QList<model::Peer>{peer("333", "Gr\u00FC\u00DFe")});
    g_heldHandles = {9};
    ASSERT_TRUE(handler().onEvent(parsed(R"({"name":"native_ui","action":"select_peers","cb":9})")));
    ASSERT_EQ(g_invocations.size(), 1U);
    // The literal is split before the last letter because a hex escape takes in each hex digit
    // that follows, and "e" is one.
    EXPECT_NE(g_invocations.front().text.find("\"alias\":\"Gr\xC3\xBC\xC3\x9F"
                                              "e\""),
              std::string::npos);
    EXPECT_EQ(g_invocations.front().length, g_invocations.front().text.size());
}

TEST_F(NativeUiTest, AnUnknownHandleIsLoggedAndNothingElseHappens) {
    pickerAnswers(QList<model::Peer>{peer("111", "")});
    // With no handle held the recorder returns 0, which is how the core says it does not know the
    // callback.
    g_heldHandles = {};
    // Still true: the event was understood, and only delivering the answer failed.
    EXPECT_TRUE(handler().onEvent(parsed(R"({"name":"native_ui","action":"select_peers","cb":41})")));
    settle();
    EXPECT_TRUE(g_invocations.empty());
    EXPECT_TRUE(loggedPart("the core holds no native callback 41"));
    EXPECT_TRUE(entries().entries().empty());
}

TEST_F(NativeUiTest, ASelectionAfterTheWindowClosedAnswersNothing) {
    std::function<void(QList<model::Peer>)> pending;
    // The picker keeps `done` without calling it, like a dialog that is still open when onEvent()
    // returns.
    handler().setPeerPicker([&pending](UiInstance&, std::function<void(QList<model::Peer>)> done) { pending = done; });
    g_heldHandles = {8};
    ASSERT_TRUE(handler().onEvent(parsed(R"({"name":"native_ui","action":"select_peers","cb":8})")));
    ASSERT_TRUE(pending);
    // Handle 8 is still held, so a late call would be recorded if one were made. The callback has
    // to notice for itself that its instance is gone.
    ffi.reset();
    instance.reset();
    pending(QList<model::Peer>{peer("111", "")});
    EXPECT_TRUE(g_invocations.empty());
}

TEST_F(NativeUiTest, RegisteredEntriesKeepTheLastOfATitleInItsPlace) {
    for (const char* text :
         {R"({"name":"native_ui","action":"register_ui_entry","on_tap_cb":1,"title":"A"})",
          R"({"name":"native_ui","action":"register_ui_entry","on_tap_cb":2,"title":"B","user_data":5})",
          R"({"name":"native_ui","action":"register_ui_entry","on_tap_cb":3,"title":"A","user_data":6})",
          R"({"name":"native_ui","action":"register_ui_entry","on_tap_cb":4})"}) {
        EXPECT_TRUE(handler().onEvent(parsed(text))) << text;
    }
    // Four events leave three entries. The second "A" overwrites the first at index 0, with
    // callback 3 and user data 6, instead of moving behind "B". The event without a title is kept
    // under the empty title.
    const auto& held = entries().entries();
    ASSERT_EQ(held.size(), 3U);
    EXPECT_EQ(held[0].title, "A");
    EXPECT_EQ(held[0].onTapCb, 3);
    EXPECT_EQ(held[0].userData, 6);
    EXPECT_EQ(held[1].title, "B");
    EXPECT_EQ(held[1].userData, 5);
    EXPECT_EQ(held[2].title, "");
    EXPECT_EQ(held[2].userData, 0);
    // One notification for each registration, the replacing one included.
    EXPECT_EQ(entries().notifications(), 4);
    EXPECT_TRUE(g_invocations.empty()) << "registering taps nothing";
}

TEST_F(NativeUiTest, ATapCallsTheEntrysHandleWithItsUserData) {
    g_heldHandles = {kBigHandle};
    ASSERT_TRUE(handler().onEvent(parsed(R"({"name":"native_ui","action":"register_ui_entry","on_tap_cb":)" +
                                         std::to_string(kBigHandle) + R"(,"title":"Open","user_data":12})")));
    plugin::tapEntry(*instance, entries().entries().front());
    ASSERT_EQ(g_invocations.size(), 1U);
    EXPECT_EQ(g_invocations.front().handle, kBigHandle);
    // A tap sends code 0 like a selection does, but with empty text in place of JSON.
    EXPECT_EQ(g_invocations.front().code, 0);
    EXPECT_EQ(g_invocations.front().text, "");
    EXPECT_EQ(g_invocations.front().length, 0U);
    EXPECT_EQ(g_invocations.front().userData, 12);
}

class NativeUiWithoutEntryPoint : public NativeUiTest {
  public:
    // TEST_F builds its fixture without arguments, so passing false takes a class of its own.
    NativeUiWithoutEntryPoint() : NativeUiTest(false) {}
};

TEST_F(NativeUiWithoutEntryPoint, ACoreWithoutTheEntryPointIsLogged) {
    pickerAnswers(QList<model::Peer>{});
    // The handle is held, so the missing symbol is the only thing that can keep the answer from
    // being recorded.
    g_heldHandles = {5};
    EXPECT_TRUE(handler().onEvent(parsed(R"({"name":"native_ui","action":"select_peers","cb":5})")));
    EXPECT_TRUE(g_invocations.empty());
    EXPECT_TRUE(loggedPart("native callback 5 not run"));
}

}  // namespace
