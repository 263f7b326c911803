// The per-peer options and toggles of sessions: read right after they are written, persisted per
// peer, falling back to the user's defaults, validated, and the peer's OS password sealed.

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "libs/vorn_common/src/config/names.h"
#include "tests/host/core/session/session_harness.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;
namespace harness = quillmar::testing;

constexpr const char* kPeer = "123456789";

// The session is added but not started: reading and writing options needs no open stream.
class OptionTest : public SessionTest {
  protected:
    void SetUp() override {
        make(onePeer(kPeer, R"({"keyboard_modes": ["legacy", "map"]})"));
        add(session, kPeer);
    }
    // The same home with a new core (another run of the program).
    void restart() {
        // `make` replaces the core but keeps the store and home directory, so what a test reads
        // after this was stored by the earlier core and not merely remembered. The same session id
        // is added again, so calls can go on using `session`.
        make(onePeer(kPeer, R"({"keyboard_modes": ["legacy", "map"]})"));
        add(session, kPeer);
    }
    void setUserDefault(const char* key, const char* value) {
        // User defaults belong to the user and not to one peer. They are read when a peer has no
        // value of its own.
        await(impl->mainSetUserDefaultOption(QString::fromLatin1(key), QString::fromLatin1(value)));
    }
    // The peer's file lies in `peers` beside the main configuration file. Its name spells out the
    // number in `kPeer`, so the two have to change together. A file that cannot be opened gives an
    // empty text.
    std::string peerFile() {
        QFile file(QString::fromStdString(
            (vorn_common::config::config_file_path("", store).parent_path() / "peers" / "123456789.json").string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    QUuid session = QUuid::createUuid();
};

TEST_F(OptionTest, AFlippedToggleReadsBackAtOnceAndIsKeptForThePeer) {
    EXPECT_FALSE(impl->sessionGetToggleOptionSync(session, QStringLiteral("show-remote-cursor")));
    // Flipped and read in the same turn of the event loop, before the write reached the file.
    auto flipped = impl->sessionToggleOption(session, QStringLiteral("show-remote-cursor"));
    EXPECT_TRUE(impl->sessionGetToggleOptionSync(session, QStringLiteral("show-remote-cursor")));
    await(flipped);
    EXPECT_EQ(await(impl->sessionGetToggleOption(session, QStringLiteral("show-remote-cursor"))), true);
    restart();
    EXPECT_TRUE(impl->sessionGetToggleOptionSync(session, QStringLiteral("show-remote-cursor")));
    // A second toggle that was not touched shows that the flip was stored for its own name.
    EXPECT_FALSE(impl->sessionGetToggleOptionSync(session, QStringLiteral("zoom-cursor")));
}

TEST_F(OptionTest, AToggleNotStoredForThePeerTakesItsUserDefault) {
    // The default is named with an underscore and the toggle with a hyphen; both spellings have to
    // lead to the same setting.
    setUserDefault("view_only", "Y");
    setUserDefault("collapse_toolbar", "N");
    EXPECT_TRUE(impl->sessionGetToggleOptionSync(session, QStringLiteral("view-only")));
    EXPECT_EQ(await(impl->sessionGetToggleOption(session, QStringLiteral("collapse_toolbar"))), false);
    // Flipped off, the peer keeps "off" although the default says on.
    await(impl->sessionToggleOption(session, QStringLiteral("view-only")));
    EXPECT_FALSE(impl->sessionGetToggleOptionSync(session, QStringLiteral("view-only")));
    restart();
    EXPECT_FALSE(impl->sessionGetToggleOptionSync(session, QStringLiteral("view-only")));
}

// The two getters differ for an option that is nowhere set: `sessionGetOption` answers no value,
// `sessionGetPeerOption` an empty string.
TEST_F(OptionTest, PeerOptionsAreKeptAndAnUnsetOneFallsBackToTheUserDefault) {
    EXPECT_EQ(await(impl->sessionGetOption(session, QStringLiteral("remote-menubar-drag-x"))), std::nullopt);
    EXPECT_EQ(await(impl->sessionGetPeerOption(session, QStringLiteral("local_dir"))), QString());
    await(impl->sessionPeerOption(session, QStringLiteral("remote-menubar-drag-x"), QStringLiteral("0.25")));
    await(impl->sessionPeerOption(session, QStringLiteral("local_dir"), QStringLiteral("/home/u")));
    setUserDefault("codec-preference", "av1");
    // The peer has no codec preference stored, so the user default answers for it.
    EXPECT_EQ(await(impl->sessionGetOption(session, QStringLiteral("codec-preference"))), QStringLiteral("av1"));
    restart();
    EXPECT_EQ(await(impl->sessionGetOption(session, QStringLiteral("remote-menubar-drag-x"))), QStringLiteral("0.25"));
    EXPECT_EQ(await(impl->sessionGetPeerOption(session, QStringLiteral("local_dir"))), QStringLiteral("/home/u"));
    // The empty value removes the option.
    await(impl->sessionPeerOption(session, QStringLiteral("local_dir"), QString()));
    EXPECT_EQ(await(impl->sessionGetPeerOption(session, QStringLiteral("local_dir"))), QString());
}

TEST_F(OptionTest, ThePeersOsPasswordIsStoredSealed) {
    const QString secret = QStringLiteral("os-secret-91");
    await(impl->sessionPeerOption(session, QStringLiteral("os-username"), QStringLiteral("alice")));
    await(impl->sessionPeerOption(session, QStringLiteral("os-password"), secret));
    // Lets the write reach the file before its contents are read.
    settle();
    std::string stored = peerFile();
    // The user name has to be found first. Without this check a missing or empty file would also
    // pass the next one, as it does not contain the password either.
    ASSERT_NE(stored.find("alice"), std::string::npos);
    EXPECT_EQ(stored.find(secret.toStdString()), std::string::npos);
    restart();
    // The restart makes the new core open the sealed value from the store. Both the session's
    // getter and the one that goes by peer id give back the plain text.
    EXPECT_EQ(await(impl->sessionGetOption(session, QStringLiteral("os-password"))), secret);
    EXPECT_EQ(await(impl->mainGetPeerOption(QString::fromLatin1(kPeer), QStringLiteral("os-password"))), secret);
}

// The fixture lists "legacy" and "map" for this peer. "translate" is therefore unsupported here,
// and storing it is refused, not just reported by the query. Until a mode is set, the getter
// answers no value.
TEST_F(OptionTest, KeyboardModesAreThoseThePeerSupports) {
    EXPECT_EQ(await(impl->sessionGetKeyboardMode(session)), std::nullopt);
    EXPECT_TRUE(impl->sessionIsKeyboardModeSupported(session, QStringLiteral("map")));
    EXPECT_FALSE(impl->sessionIsKeyboardModeSupported(session, QStringLiteral("translate")));
    EXPECT_FALSE(impl->sessionIsKeyboardModeSupported(session, QStringLiteral("other")));
    EXPECT_NE(errorOf(impl->sessionSetKeyboardMode(session, QStringLiteral("translate"))), "");
    await(impl->sessionSetKeyboardMode(session, QStringLiteral("map")));
    EXPECT_EQ(await(impl->sessionGetKeyboardMode(session)), QStringLiteral("map"));
}

TEST_F(OptionTest, TheTrackpadSpeedIsKeptWithinItsRange) {
    EXPECT_EQ(await(impl->sessionGetTrackpadSpeed(session)), std::nullopt);
    setUserDefault("trackpad-speed", "300");
    EXPECT_EQ(await(impl->sessionGetTrackpadSpeed(session)), 300);
    // 9 and 1001 are refused on either side, while 250 is taken. The refused values leave nothing
    // behind that would stand in the way of the later write.
    EXPECT_NE(errorOf(impl->sessionSetTrackpadSpeed(session, 9)), "");
    EXPECT_NE(errorOf(impl->sessionSetTrackpadSpeed(session, 1001)), "");
    await(impl->sessionSetTrackpadSpeed(session, 250));
    EXPECT_EQ(await(impl->sessionGetTrackpadSpeed(session)), 250);
    // A stored text that is no speed counts as none.
    await(impl->sessionPeerOption(session, QStringLiteral("trackpad-speed"), QStringLiteral("fast")));
    // The user default of 300 is still set but does not step in: an unreadable value of the peer's
    // own hides it.
    EXPECT_EQ(await(impl->sessionGetTrackpadSpeed(session)), std::nullopt);
}

// Unlike the settings tested further down, this getter answers no value even when a user default
// exists, so its caller can tell that the peer has none stored.
TEST_F(OptionTest, TheReverseWheelHasNoFallbackOfItsOwn) {
    setUserDefault("reverse_mouse_wheel", "Y");
    EXPECT_EQ(impl->sessionGetReverseMouseWheelSync(session), std::nullopt);
    await(impl->sessionSetReverseMouseWheel(session, QStringLiteral("N")));
    EXPECT_EQ(impl->sessionGetReverseMouseWheelSync(session), QStringLiteral("N"));
    EXPECT_NE(errorOf(impl->sessionSetReverseMouseWheel(session, QStringLiteral("maybe"))), "");
}

// One per-peer view setting: how it is written and read, a value it takes and one it refuses,
// and its user default.
struct SettingCase {
    // Identifies the case in the names of the generated tests and in failure messages.
    std::string label;
    std::string defaultKey, defaultValue;
    // Functions, so that one test body can serve settings with different bridge calls. `get`
    // answers a plain value: where the bridge returns a future, the case awaits it itself.
    std::function<bridge::Future<void>(bridge::QuillmarImpl&, const QUuid&, const QString&)> set;
    std::function<std::optional<QString>(bridge::QuillmarImpl&, const QUuid&)> get;
    // `valid` has to differ from `defaultValue`, or reading it back would not show whether the
    // stored value or the default answered.
    QString valid, invalid;
};

// GoogleTest finds this function by the argument's type and uses it to print the parameter.
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.label; }

class Setting : public OptionTest, public ::testing::WithParamInterface<SettingCase> {};

// For the view style, the getter goes from no value to "adaptive" once the default is set.
// "stretched" is refused, and "original" is stored and read back. It still answers after the
// restart, although the default is stored as well, so the peer's value comes first.
TEST_P(Setting, UnsetItIsTheUserDefaultThenWhatWasStored) {
    const auto& c = GetParam();
    EXPECT_EQ(c.get(*impl, session), std::nullopt);
    setUserDefault(c.defaultKey.c_str(), c.defaultValue.c_str());
    EXPECT_EQ(c.get(*impl, session), QString::fromStdString(c.defaultValue));
    EXPECT_NE(errorOf(c.set(*impl, session, c.invalid)), "");
    EXPECT_EQ(errorOf(c.set(*impl, session, c.valid)), "");
    EXPECT_EQ(c.get(*impl, session), c.valid);
    restart();
    EXPECT_EQ(c.get(*impl, session), c.valid);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Settings, Setting, ::testing::Values(
    SettingCase{.label = "view style", .defaultKey = "view_style", .defaultValue = "adaptive",
                .set = [](auto& impl, auto& s, auto& v) { return impl.sessionSetViewStyle(s, v); },
                .get = [](auto& impl, auto& s) { return harness::await(impl.sessionGetViewStyle(s)); },
                .valid = "original", .invalid = "stretched"},
    SettingCase{.label = "scroll style", .defaultKey = "scroll_style", .defaultValue = "scrollauto",
                .set = [](auto& impl, auto& s, auto& v) { return impl.sessionSetScrollStyle(s, v); },
                .get = [](auto& impl, auto& s) { return harness::await(impl.sessionGetScrollStyle(s)); },
                .valid = "scrollbar", .invalid = "scroll"},
    SettingCase{.label = "image quality", .defaultKey = "image_quality", .defaultValue = "best",
                .set = [](auto& impl, auto& s, auto& v) { return impl.sessionSetImageQuality(s, v); },
                .get = [](auto& impl, auto& s) { return harness::await(impl.sessionGetImageQuality(s)); },
                .valid = "low", .invalid = "medium"},
    SettingCase{.label = "displays as individual windows", .defaultKey = "displays_as_individual_windows",
                .defaultValue = "Y",
                .set = [](auto& impl, auto& s, auto& v) { return impl.sessionSetDisplaysAsIndividualWindows(s, v); },
                .get = [](auto& impl, auto& s) { return impl.sessionGetDisplaysAsIndividualWindows(s); },
                .valid = "N", .invalid = "yes"},
    SettingCase{.label = "use all my displays", .defaultKey = "use_all_my_displays_for_the_remote_session",
                .defaultValue = "N",
                .set = [](auto& impl, auto& s, auto& v) { return impl.sessionSetUseAllMyDisplaysForTheRemoteSession(s, v); },
                .get = [](auto& impl, auto& s) { return impl.sessionGetUseAllMyDisplaysForTheRemoteSession(s); },
                .valid = "Y", .invalid = ""}),
    harness::ByLabel{});
// clang-format on

TEST_F(OptionTest, TheCustomQualityIsAListOfItsWholeNumber) {
    // With neither a peer value nor a default the answer is no value at all, not an empty list.
    EXPECT_EQ(await(impl->sessionGetCustomImageQuality(session)), std::nullopt);
    // The settings store the shortest text of the number; older builds wrote "50.0".
    for (const char* stored : {"50.0", "50", "50.5"}) {
        setUserDefault("custom_image_quality", stored);
        // The fraction is cut off, so "50.5" gives 50 just as "50.0" and "50" do.
        EXPECT_EQ(await(impl->sessionGetCustomImageQuality(session)), QList<qint32>{50}) << stored;
    }
    EXPECT_NE(errorOf(impl->sessionSetCustomImageQuality(session, 9)), "");
    EXPECT_NE(errorOf(impl->sessionSetCustomImageQuality(session, 2001)), "");
    await(impl->sessionSetCustomImageQuality(session, 120));
    // The default "50.5" from the last round is still in place, so 120 also shows that the peer's
    // own value wins.
    EXPECT_EQ(await(impl->sessionGetCustomImageQuality(session)), QList<qint32>{120});
}

TEST_F(OptionTest, TheViewOfAClosingSessionIsKeptAsAPeerUiOption) {
    const QString canvas =
        QStringLiteral(R"({"xCursor":1.5,"yCursor":2.0,"xCanvas":0.0,"yCanvas":0.0,"scale":1.0,"currentDisplay":0})");
    await(impl->sessionSetUiOption(session, QStringLiteral("canvas"), canvas));
    // Written through the session but read by peer id, which no longer depends on the session. The
    // text has to come back exactly as it was, including key order and forms such as 2.0.
    EXPECT_EQ(impl->mainGetPeerUiOptionSync(QString::fromLatin1(kPeer), QStringLiteral("canvas")), canvas);
}

// All the futures are awaited while the list is built, before the loop looks at the first error.
// The message is the same for reading, writing and flipping.
TEST_F(OptionTest, EveryOptionOfAnUnknownSessionIsRefused) {
    QUuid unknown = QUuid::createUuid();
    for (const std::string& error :
         {errorOf(impl->sessionGetOption(unknown, QStringLiteral("x"))),
          errorOf(impl->sessionPeerOption(unknown, QStringLiteral("x"), QStringLiteral("y"))),
          errorOf(impl->sessionToggleOption(unknown, QStringLiteral("i444"))),
          errorOf(impl->sessionGetKeyboardMode(unknown)), errorOf(impl->sessionSetTrackpadSpeed(unknown, 100))})
        EXPECT_NE(error.find("no such session"), std::string::npos) << error;
    // The synchronous getters have no future that could hold an error, so they throw instead.
    EXPECT_THROW(impl->sessionGetToggleOptionSync(unknown, QStringLiteral("i444")), bridge::BridgeError);
    EXPECT_THROW(impl->sessionIsKeyboardModeSupported(unknown, QStringLiteral("map")), bridge::BridgeError);
}

}  // namespace
}  // namespace quillmar::core::testing
