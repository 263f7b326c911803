// The remote-desktop and camera tab windows: what they read from a start object, the calls other
// windows make to them, their tab menus, labels and tooltips, the close button and the closing of
// an empty window.

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QJsonArray>
#include <QToolTip>

#include <ostream>

#include "tests/ui/desktop/session_pages_support.h"
#include "ui/common/shared_state.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/overlay.h"
#include "ui/desktop/pages/session_launch.h"
#include "ui/desktop/widgets/remote_toolbar_state.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/desktop/widgets/tab_strip.h"
#include "ui/desktop/widgets/tabbar_widget.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/remote_window_coords.h"
#include "ui/models/state_model.h"

namespace {

using namespace quillmar;
using desktop::ConnectionTabPage;
using desktop::SessionTabWindow;
using desktop::ViewCameraTabPage;
using quillmar::testing::SessionPagesTest;

// One row of the fingerprint table. It keeps a length instead of the input text, because digits()
// can produce the same input again when the row is checked.
struct FingerprintCase {
    std::string name;
    int length;
    QString shown;  // none: the fingerprint itself
};

// Builds a text that runs from a to z and then starts over, so neighbouring characters always
// differ and a character lost or doubled at a line break changes the result. Index 25 is z and
// index 26 is a again. A length of 0 gives an empty string.
QString digits(int length) {
    QString text;
    for (int i = 0; i < length; ++i) text.append(QChar(u'a' + i % 26));
    return text;
}

// Up to 40 characters stay on one line, and an empty text becomes N/A. Past 40, the first line
// holds indexes 0 to 38 and the second starts at index 40. For 79 characters that is 39 letters
// ending in m, then 39 letters starting with o, so the n at index 39 is absent from the expected
// text.
TEST(FingerprintLines, SplitsPastFortyLeavingTheFortiethOut) {
    // clang-format off
    const std::vector<FingerprintCase> cases = {
        {.name = "empty",    .length = 0,   .shown = QStringLiteral("N/A")},
        {.name = "forty",    .length = 40,  .shown = digits(40)},
        {.name = "79",       .length = 79,  .shown = digits(39) + "\n" + digits(79).mid(40)},
        {.name = "hundred",  .length = 100, .shown = digits(39) + "\n" + digits(100).mid(40)},
    };
    // clang-format on
    for (const FingerprintCase& c : cases) EXPECT_EQ(desktop::fingerprintLines(digits(c.length)), c.shown) << c.name;
}

// Two strings choose the text: the security word, and a suffix that is empty for a direct
// connection and "_relay" for a relayed one.
TEST(ConnectionKindText, NamesEachOfTheFourKinds) {
    EXPECT_EQ(desktop::connectionKindText("secure", ""), "Direct and encrypted connection");
    EXPECT_EQ(desktop::connectionKindText("secure", "_relay"), "Relayed and encrypted connection");
    EXPECT_EQ(desktop::connectionKindText("insecure", ""), "Direct and unencrypted connection");
    EXPECT_EQ(desktop::connectionKindText("insecure", "_relay"), "Relayed and unencrypted connection");
    // The icon path is made of the same two strings joined, so "insecure" and "_relay" give
    // insecure_relay.svg. Changing either word therefore changes which icon file is asked for as
    // well.
    EXPECT_EQ(desktop::connectionIconAsset("insecure", "_relay"), "assets/insecure_relay.svg");
}

// At this level a malformed session ID comes back as an error result. The new_remote_desktop call
// tested further down is expected to throw for the same mistake.
TEST(ParseSessionLaunch, RejectsANonUuidSessionIdAndLowerCasesAValidOne) {
    const auto bad = desktop::parseSessionLaunch(QJsonObject{{"id", "1"}, {"session_id", "not-a-uuid"}},
                                                 desktop::LaunchKeys::remoteDesktop);
    ASSERT_FALSE(bad.ok());
    // The error has to quote the rejected value, so that whoever reads it can tell which ID was
    // refused.
    EXPECT_NE(bad.error().text.find("not-a-uuid"), std::string::npos);
    const QString upper = QStringLiteral("6F1C2B4A-3D5E-4F60-8A9B-0C1D2E3F4A5B");
    const auto good = desktop::parseSessionLaunch(QJsonObject{{"id", "1"}, {"session_id", upper}},
                                                  desktop::LaunchKeys::remoteDesktop);
    ASSERT_TRUE(good.ok());
    // QUuid prints its hex digits in lower case, so an ID sent in upper case will not match its
    // own text form unless both are lowered first.
    EXPECT_EQ(good->sessionId->toString(QUuid::WithoutBraces), upper.toLower());
}

TEST(ParseSessionLaunch, EachKindReadsItsOwnKeys) {
    // One map carries the keys of both kinds, so the test shows that a kind ignores a key
    // belonging to the other even when it is present: switch_uuid is read for remote desktop alone
    // and connToken for the camera alone.
    const QJsonObject map{{"id", "1"}, {"switch_uuid", "s"}, {"connToken", "t"}, {"displays", QJsonArray({1, 2})}};
    const auto remote = desktop::parseSessionLaunch(map, desktop::LaunchKeys::remoteDesktop);
    const auto camera = desktop::parseSessionLaunch(map, desktop::LaunchKeys::viewCamera);
    EXPECT_EQ(remote->switchUuid, QString("s"));
    EXPECT_FALSE(remote->connToken);
    EXPECT_EQ(camera->connToken, QString("t"));
    EXPECT_FALSE(camera->switchUuid);
    EXPECT_EQ(camera->displays, (QList<int>{1, 2}));
}

using ConnectionTabPageTest = SessionPagesTest;

// An empty peer ID opens the window with no tab. The two list calls then answer an empty string
// and not null, so a caller can split the reply without a special case.
TEST_F(ConnectionTabPageTest, AWindowWithoutTabsAnswersEmptyListsAndRaisesNothing) {
    ConnectionTabPage* window = openRemote(QString());
    EXPECT_EQ(window->controller().length(), 0);
    EXPECT_EQ(call(*window, "get_remote_list"), QJsonValue(QString()));
    EXPECT_EQ(call(*window, "get_session_id_list"), QJsonValue(QString()));
    // Opening the window may itself call the host. Clearing the record here means that whatever is
    // found below was caused by active_session.
    host.calls.clear();
    EXPECT_EQ(call(*window, "active_session", "456"), QJsonValue(false));
    // The streamed message is evaluated only when the expectation fails, so front() is not reached
    // while the list is empty.
    EXPECT_TRUE(host.calls.empty()) << host.calls.front().method.toStdString();
    // The count made at the start holds until a call that updates it.
    EXPECT_EQ(shared_state::RemoteCountState::find(*instance).value(), 1);
    // This call has nothing to do with tabs, but it writes the current number of them into the
    // remote count. With no tab open, the 1 from the start becomes 0.
    call(*window, "disable_grab_keyboard");
    EXPECT_EQ(shared_state::RemoteCountState::find(*instance).value(), 0);
}

TEST_F(ConnectionTabPageTest, ActiveSessionOfATabSelectsItAndRaisesTheWindow) {
    ConnectionTabPage* window = openRemote();
    // Forgets the host calls made while opening, so the "show" checked below can only come from
    // active_session.
    host.calls.clear();
    EXPECT_EQ(call(*window, "active_session", "456"), QJsonValue(true));
    ASSERT_FALSE(host.calls.empty());
    // The show request has to be the last host call, whatever other calls precede it.
    EXPECT_EQ(host.calls.back().method, "show");
    EXPECT_EQ(call(*window, "get_remote_list"), QJsonValue("456"));
    const QString sessionId = window->page("456")->sessionId().toString(QUuid::WithoutBraces);
    // Each entry of this list is the peer ID, a comma and the session ID without braces. Several
    // entries are joined with semicolons, as the table of window calls below shows.
    EXPECT_EQ(call(*window, "get_session_id_list"), QJsonValue("456," + sessionId));
}

TEST_F(ConnectionTabPageTest, WindowCallsOfFullScreenCoordinatesAndDestroy) {
    ConnectionTabPage* window = openRemote();
    state_model::StateGlobal& state = common::ShellWindow::of(*instance).stateGlobal();
    call(*window, "set_fullscreen", "true");
    EXPECT_TRUE(state.fullscreen.value());
    // The argument is a string, and just "true" turns full screen on. Any other word tried here,
    // such as "yes", turns it off, so it also ends the full screen set two lines above.
    call(*window, "set_fullscreen", "yes");
    EXPECT_FALSE(state.fullscreen.value());
    // Without the peer's displays there are no coordinates to give.
    EXPECT_TRUE(call(*window, "remote_window_coords").isNull());
    peerInfoArrives();
    // Without a recorded frame the host has no geometry to give for this window. The peer's
    // displays are known by now, so the null reply can only be due to the missing frame, which the
    // log line confirms.
    host.frames.erase(instance->windowId());
    EXPECT_TRUE(call(*window, "remote_window_coords").isNull());
    EXPECT_TRUE(logs.any_contains("Failed to get frame of window " + std::to_string(instance->windowId()) +
                                  ", it may be hidden"));
    host.frames[instance->windowId()] = QRectF(10, 20, 800, 600);
    // With both the displays and the frame known, the reply is a JSON text. It is parsed back
    // here, so the test depends on the frame surviving the round trip and not on how the text is
    // laid out.
    const QJsonValue coords = call(*window, "remote_window_coords");
    ASSERT_TRUE(coords.isString());
    EXPECT_EQ(model::RemoteWindowCoords::fromJson(coords.toString()).windowRect, QRectF(10, 20, 800, 600));
    // Removing every tab at once is no tab closing by itself: the window stays.
    call(*window, "onDestroy");
    // The same span of timer time is enough for the window to hide in the test where the last tab
    // closes by itself, so an empty hide list here means that no hiding was started.
    timers.advance(3000);
    settle();
    EXPECT_EQ(window->controller().length(), 0);
    EXPECT_TRUE(host.hides.empty());
    EXPECT_EQ(shared_state::RemoteCountState::find(*instance).value(), 0);
}

TEST_F(ConnectionTabPageTest, CachedSessionDataKeepsOrHandsOverTheTab) {
    ConnectionTabPage* window = openRemote();
    const QUuid sessionId = window->page("456")->sessionId();
    // With close set to false the call only hands out the data, and the tab stays where it is.
    EXPECT_TRUE(call(*window, "get_cached_session_data", json({{"id", "456"}, {"close", false}})).isString());
    EXPECT_EQ(window->controller().length(), 1);
    // A peer without a tab gets a null reply and a log line. The request to close must not touch
    // the tab of another peer, so the count stays at 1.
    EXPECT_TRUE(call(*window, "get_cached_session_data", json({{"id", "789"}, {"close", true}})).isNull());
    EXPECT_EQ(window->controller().length(), 1);
    EXPECT_TRUE(logs.any_contains("Failed to get cached session data: "));

    // With close set to true the reply still carries the data, and the tab goes away afterwards.
    // The length is therefore read only once the timers have advanced.
    EXPECT_TRUE(call(*window, "get_cached_session_data", json({{"id", "456"}, {"close", true}})).isString());
    timers.advance(1000);
    settle();
    EXPECT_EQ(window->controller().length(), 0);
    // The session goes on in the window that asked.
    EXPECT_EQ(countFor("session_close", sessionId), 0);
    // The peer's entry has to leave this set as well. It decides about closing the session when
    // the page is disposed of, and here the session must outlive its page.
    EXPECT_FALSE(instance->component<desktop::RemoteCloseSessionOnDispose>().contains("456"));
}

TEST_F(ConnectionTabPageTest, NewRemoteDesktopRejectsABadSessionIdAndLowerCasesAGoodOne) {
    ConnectionTabPage* window = openRemote(QString());
    // A malformed session ID stops the call before a tab is added, so the length stays at 0 and no
    // half-opened session is left behind.
    EXPECT_THROW(call(*window, "new_remote_desktop", json({{"id", "456"}, {"session_id", "x"}})),
                 std::invalid_argument);
    EXPECT_EQ(window->controller().length(), 0);
    const QString upper = QStringLiteral("6F1C2B4A-3D5E-4F60-8A9B-0C1D2E3F4A5B");
    call(*window, "new_remote_desktop", json({{"id", "456"}, {"session_id", upper}}));
    ASSERT_EQ(window->controller().length(), 1);
    // The list repeats the ID in lower case although it arrived in upper case, so callers must
    // compare session IDs in the lowered form.
    EXPECT_EQ(call(*window, "get_session_id_list"), QJsonValue("456," + upper.toLower()));
    EXPECT_EQ(shared_state::RemoteCountState::find(*instance).value(), 1);
    // A second call for the same peer selects its tab.
    call(*window, "new_remote_desktop", json({{"id", "456"}}));
    EXPECT_EQ(window->controller().length(), 1);
}

TEST_F(ConnectionTabPageTest, CallsAreLoggedWithTheirSecretsMasked) {
    ConnectionTabPage* window = openRemote(QString());
    call(*window, "new_remote_desktop", json({{"id", "456"}, {"password", "hunter2"}, {"connToken", "tok-99"}}));
    // The two values must not appear anywhere in the log, which also covers lines written by code
    // other than the call logger.
    EXPECT_FALSE(logs.any_contains("hunter2"));
    EXPECT_FALSE(logs.any_contains("tok-99"));
    // QJsonObject keeps its members sorted by key, so connToken comes first, ahead of id and
    // password, whatever order the caller used. The expected beginning of the line relies on that.
    EXPECT_TRUE(logs.any_contains(R"([Remote Page] call new_remote_desktop with args {"connToken":"***")"));
    EXPECT_TRUE(logs.any_contains(R"("password":"***")"));
}

TEST_F(ConnectionTabPageTest, TheLastTabClosingHidesTheWindowOnceAndStops) {
    ConnectionTabPage* window = openRemote();
    call(*window, "new_remote_desktop", json({{"id", "789"}}));
    // Closes one of two tabs and lets plenty of time pass. The window must survive this, since a
    // tab still needs it.
    window->controller().closeBy(QStringLiteral("456"));
    timers.advance(3000);
    settle();
    EXPECT_TRUE(host.hides.empty()) << "one tab is left";
    window->controller().closeBy(QStringLiteral("789"));
    settle();
    // The hiding waits on timers, so time has to move before it can be seen. Advancing this far
    // also gives a loop that failed to stop the chance to hide the window a second time, which the
    // one-element list below would reveal.
    timers.advance(3000);
    settle();
    EXPECT_EQ(host.hides, std::vector<host_api::WindowId>{instance->windowId()});
    EXPECT_EQ(shared_state::RemoteCountState::find(*instance).value(), 0);
}

TEST_F(ConnectionTabPageTest, TheCloseLoopOfAHiddenWindowEndsAtOnce) {
    ConnectionTabPage* window = openRemote();
    // Marks the window as hidden for the host before its only tab closes. There is nothing left to
    // hide then, so no hide request may follow, however long the timers run.
    host.hidden.insert(instance->windowId());
    window->controller().closeBy(QStringLiteral("456"));
    timers.advance(3000);
    settle();
    EXPECT_TRUE(host.hides.empty());
}

TEST_F(ConnectionTabPageTest, OneTabClosesWithoutAskingEvenWhenConfirmationIsOn) {
    // The option asks for a confirmation before tabs close, but it takes effect from the second
    // tab on. With a single tab the close button answers true straight away and no dialog opens.
    script.localOptions["enable-confirm-closing-tabs"] = "Y";
    ConnectionTabPage* window = openRemote();
    auto answer = quillmar::testing::start(window->handleWindowCloseButton());
    settle();
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(answer->value.value(), std::optional<bool>(true));
    EXPECT_EQ(window->controller().length(), 0);
    EXPECT_TRUE(common::ShellWindow::of(*instance).dialogs().tags().isEmpty());
}

TEST_F(ConnectionTabPageTest, TwoTabsAskFirstAndStayOnCancel) {
    script.localOptions["enable-confirm-closing-tabs"] = "Y";
    ConnectionTabPage* window = openRemote();
    call(*window, "new_remote_desktop", json({{"id", "789"}}));
    // The close button's handler is a task that stays unfinished while its question is open. That
    // is why it is started here and checked twice, before and after the dialog goes away.
    auto answer = quillmar::testing::start(window->handleWindowCloseButton());
    settle();
    EXPECT_FALSE(answer->done);
    ASSERT_FALSE(common::ShellWindow::of(*instance).dialogs().tags().isEmpty());
    // Dismissing the dialog counts as a refusal: the task ends with false and both tabs are kept.
    common::ShellWindow::of(*instance).dialogs().dismissAll();
    settle();
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(answer->value.value(), std::optional<bool>(false));
    EXPECT_EQ(window->controller().length(), 2);
}

TEST_F(ConnectionTabPageTest, EachTabShowsADesktopIconFilledOnlyWhileSelected) {
    ConnectionTabPage* window = openRemote();
    call(*window, "new_remote_desktop", json({{"id", "789"}}));
    settle();
    // Finds a tab by its object name, which is "tab:" followed by the peer ID. A missing tab or
    // icon gives a null image, which the assertions below report, so a renamed widget fails the
    // test instead of crashing it.
    const auto iconOf = [window](const char* key) {
        auto* tab = window->findChild<desktop::TabView*>(QStringLiteral("tab:") + key);
        auto* icon = tab ? tab->findChild<QLabel*>(QStringLiteral("tabIcon")) : nullptr;
        return icon ? icon->pixmap().toImage() : QImage();
    };
    // Counts the pixels that are not fully transparent. Colour is ignored, so the comparison
    // depends on the shape drawn and not on the theme.
    const auto painted = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        return count;
    };
    // The tab opened last is the selected one. Its index is 1, so 789 should carry the filled icon
    // and 456 the outline.
    ASSERT_EQ(window->controller().state.value().selected, 1);
    const QImage selected = iconOf("789");
    const QImage unselected = iconOf("456");
    ASSERT_FALSE(selected.isNull());
    ASSERT_FALSE(unselected.isNull());
    // The filled screen covers more pixels than its outline.
    EXPECT_GT(painted(unselected), 0);
    EXPECT_GT(painted(selected), painted(unselected));
}

// One row of the tab menu table: what the peer reports, whether a second tab is open, and the menu
// texts in order, with "-" standing for a divider.
struct MenuCase {
    std::string name;
    std::string extra;  // members of the peer's information
    bool secondTab;
    QStringList entries;
};

TEST_F(ConnectionTabPageTest, TheTabMenuOffersWhatThePeerAllows) {
    // clang-format off
    const std::vector<MenuCase> cases = {
        {.name = "linux_one_tab", .extra = "", .secondTab = false,
         .entries = {"Hide Toolbar", "Restart remote device", "Insert Lock", "Insert Ctrl + Alt + Del", "-",
                     "Copy Fingerprint", "Close"}},
        {.name = "linux_two_tabs", .extra = "", .secondTab = true,
         .entries = {"Hide Toolbar", "Move tab to new window", "Restart remote device", "Insert Lock",
                     "Insert Ctrl + Alt + Del", "-", "Copy Fingerprint", "Close"}},
        {.name = "windows_two_tabs", .extra = R"("platform":"Windows")", .secondTab = true,
         .entries = {"Hide Toolbar", "Move tab to new window", "Restart remote device", "Insert Lock", "-",
                     "Copy Fingerprint", "Close"}},
        {.name = "windows_with_sas", .extra = R"("platform":"Windows","sas_enabled":"true")", .secondTab = false,
         .entries = {"Hide Toolbar", "Restart remote device", "Insert Lock", "Insert Ctrl + Alt + Del", "-",
                     "Copy Fingerprint", "Close"}},
        {.name = "android", .extra = R"("platform":"Android")", .secondTab = false,
         .entries = {"Hide Toolbar", "Insert Lock", "-", "Copy Fingerprint", "Close"}},
    };
    // clang-format on
    for (const MenuCase& c : cases) {
        // Each row gets a window and a peer ID of its own, so state kept under the peer ID cannot
        // carry over from the row before.
        ConnectionTabPage* window = openRemote(QStringLiteral("m_") + QString::fromStdString(c.name));
        const QString key = window->controller().state.value().tabs.front().key;
        // The peer's information decides three entries. Restarting is missing for Android alone.
        // The Ctrl + Alt + Del entry is there in the linux rows, missing for Android, and present
        // for Windows only when sas_enabled is "true".
        peerInfoArrives(c.extra);
        // A second tab adds the entry that moves a tab to a new window. With one tab the move
        // would just trade one window for another.
        if (c.secondTab) call(*window, "new_remote_desktop", json({{"id", "other"}}));
        EXPECT_EQ(entryTexts(window->tabMenuEntries(key, {})), c.entries) << c.name;
        // The window goes before the next row opens its own, and settling lets work that is still
        // queued finish first.
        delete window;
        settle();
    }
}

TEST_F(ConnectionTabPageTest, AViewOnlySessionHasNoKeyEntries) {
    ConnectionTabPage* window = openRemote();
    peerInfoArrives();
    // The flag is set directly on the model, and the next call to tabMenuEntries already reflects
    // it. Compared with the linux_one_tab row, the two Insert entries are gone while restarting
    // remains, as it sends no keys.
    window->page("456")->ffi().ffiModel->viewOnly = true;
    EXPECT_EQ(entryTexts(window->tabMenuEntries("456", {})),
              (QStringList{"Hide Toolbar", "Restart remote device", "-", "Copy Fingerprint", "Close"}));
    // The first entry follows the toolbar's state.
    window->page("456")->barState().show.set(false);
    EXPECT_EQ(entryTexts(window->tabMenuEntries("456", {})).front(), "Show Toolbar");
}

TEST_F(ConnectionTabPageTest, TheLabelShowsThePeerNameLiterallyAndTheTooltipEscaped) {
    // The peer ID is markup on purpose. It serves as the tab's key, as part of its object name and
    // as its label, so all three must cope with the characters of a tag.
    ConnectionTabPage* window = openRemote(QStringLiteral("<b>x</b>"));
    auto* tab = window->findChild<desktop::TabView*>(QStringLiteral("tab:<b>x</b>"));
    ASSERT_NE(tab, nullptr);
    auto* label = tab->findChild<QLabel*>(QStringLiteral("tabLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Drawn as text, the tags take room of their own.
    EXPECT_GT(label->sizeHint().width(), 4 * label->fontMetrics().horizontalAdvance(QStringLiteral("x")));

    // The fingerprint gets markup too, since it reaches the tooltip by another route than the peer
    // name does.
    shared_state::FingerprintState::find(*instance, "<b>x</b>").set(QStringLiteral("<i>fp</i>"));
    shared_state::ConnectionType& type = shared_state::ConnectionTypeState::find(*instance, "<b>x</b>");
    type.setSecure(true);
    type.setDirect(false);
    settle();
    // connectionTooltip returns the plain text, with its tags untouched. Escaping happens only
    // when the tooltip is shown, so another user of this text must escape it for itself if it goes
    // into a rich text widget.
    EXPECT_EQ(window->connectionTooltip("<b>x</b>"), "Relayed and encrypted connection\nFingerprint:\n<i>fp</i>");
    auto* icon = tab->findChild<QLabel*>(QStringLiteral("connectionIcon"));
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->property("asset").toString(), ":/assets/secure_relay.svg");
    // The tab answers the tooltip event and not the icon, so the icon's centre is translated into
    // the tab's coordinates. sendEvent delivers at once, which lets the event live on the stack
    // and the tooltip be read on the next line.
    const QPoint at = icon->mapTo(tab, icon->rect().center());
    QHelpEvent help(QEvent::ToolTip, at, tab->mapToGlobal(at));
    QCoreApplication::sendEvent(tab, &help);
    EXPECT_TRUE(QToolTip::text().contains("&lt;i&gt;fp&lt;/i&gt;")) << QToolTip::text().toStdString();
    // QToolTip is shared by the whole application, so the text is taken down here and not left for
    // the tests that follow.
    QToolTip::hideText();
}

// One window call with its argument, its expected reply and its side effects. The defaults
// describe the plainest call: no argument, a null reply, no raising, and the remote count updated.
struct MethodRow {
    std::string name;
    QString method;
    QJsonValue argument{};
    // The reply; "{456}" and "{789}" stand for the session IDs of those tabs.
    QJsonValue reply{};
    // True when the call must bring the window to the front, which the test recognises by a "show"
    // among the host calls.
    bool raises = false;
    // The four calls that only read or select leave the remote count as it was.
    bool updatesCount = true;
};

struct WindowKind {
    std::string name;
    bool camera;
};

// Lets the test framework print the kind's name where it would otherwise dump the bytes of the
// struct.
void PrintTo(const WindowKind& c, std::ostream* os) { *os << c.name; }

// The fixture already brings a ::testing::Test base, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second such base.
class SessionTabWindowMethods : public SessionPagesTest, public ::testing::WithParamInterface<WindowKind> {};

// Every row of the window calls both session windows answer alike, over two tabs, the second
// one's peer information in.
TEST_P(SessionTabWindowMethods, AnswerEachCallOfTheTable) {
    const bool camera = GetParam().camera;
    SessionTabWindow* window =
        camera ? static_cast<SessionTabWindow*>(openWindow<ViewCameraTabPage>({{"id", "456"}})) : openRemote();
    // Each kind has its own call for opening a tab. After it both windows hold 456 and 789, which
    // lets the rows below serve for either of them.
    call(*window, camera ? "new_view_camera" : "new_remote_desktop", json({{"id", "789"}}));
    peerInfoArrives();
    ASSERT_EQ(window->controller().length(), 2);
    // Session IDs are made while the window runs, so the table cannot contain them and they are
    // looked up for each row.
    const auto sessionOf = [window](const char* key) {
        return window->page(key)->sessionId().toString(QUuid::WithoutBraces);
    };
    // clang-format off
    const std::vector<MethodRow> rows = {
        {.name = "remote list", .method = "get_remote_list", .reply = "456,789", .updatesCount = false},
        {.name = "session id list", .method = "get_session_id_list", .reply = "456,{456};789,{789}",
         .updatesCount = false},
        {.name = "active session", .method = "active_session", .argument = "456", .reply = true, .raises = true,
         .updatesCount = false},
        {.name = "active session without a tab", .method = "active_session", .argument = "123", .reply = false,
         .updatesCount = false},
        {.name = "active display session", .method = "active_display_session",
         .argument = json({{"id", "789"}, {"display", 0}}), .reply = true, .raises = true, .updatesCount = false},
        {.name = "another display", .method = "active_display_session",
         .argument = json({{"id", "789"}, {"display", 1}}), .reply = false, .updatesCount = false},
        {.name = "grab keyboard", .method = "disable_grab_keyboard", .reply = QJsonValue()},
        {.name = "rebuild", .method = "rebuild", .reply = QJsonValue()},
        {.name = "any other", .method = "no_such_call", .argument = "x", .reply = QJsonValue()},
    };
    // clang-format on
    utils::Observable<int>& count = shared_state::RemoteCountState::find(*instance);
    for (const MethodRow& row : rows) {
        // The count starts from 7, a value that two open tabs cannot produce. Afterwards 2 means
        // the call updated the count, and 7 means it left it alone.
        count.set(7);
        host.calls.clear();
        QJsonValue reply = row.reply;
        // Only string replies have placeholders to fill in. Without this check a boolean or null
        // reply would turn into an empty string, because toString() gives that for any other type.
        if (reply.isString())
            reply = reply.toString().replace("{456}", sessionOf("456")).replace("{789}", sessionOf("789"));
        EXPECT_EQ(call(*window, row.method, row.argument), reply) << row.name;
        settle();
        bool raised = false;
        // Looks through all the host calls, since a show request may come with others around it.
        for (const auto& c : host.calls) raised = raised || c.method == "show";
        EXPECT_EQ(raised, row.raises) << row.name;
        EXPECT_EQ(count.value(), row.updatesCount ? 2 : 7) << row.name;
        EXPECT_EQ(window->controller().length(), 2) << row.name;
    }
    // This line comes from the "rebuild" row, so it must be looked for after the loop. The log
    // also has to identify the window it was written for.
    EXPECT_TRUE(logs.any_contains("=====Global State Rebuild (win-" + std::to_string(instance->windowId()) + ")====="));
    // A call that nobody handles is still logged with its arguments, under the prefix of its
    // window kind, and answers null.
    EXPECT_TRUE(logs.any_contains(std::string(camera ? "[View Camera Page]" : "[Remote Page]") +
                                  " call no_such_call with args x from window 0"));
}

// The names become part of the test names, ending in /remote and /camera. They must therefore be
// unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, SessionTabWindowMethods,
                         ::testing::Values(WindowKind{.name = "remote", .camera = false},
                                           WindowKind{.name = "camera", .camera = true}),
                         [](const auto& info) { return info.param.name; });

using ViewCameraTabPageTest = SessionPagesTest;

// The four and five in the name count the divider as well. A camera tab has neither the restart
// entry nor the key entries of a remote desktop tab, even with the same peer information.
TEST_F(ViewCameraTabPageTest, TheMenuHasFourEntriesWithOneTabAndFiveWithTwo) {
    auto* window = openWindow<ViewCameraTabPage>(QJsonObject{{"id", "456"}});
    peerInfoArrives();
    EXPECT_EQ(entryTexts(window->tabMenuEntries("456", {})),
              (QStringList{"Hide Toolbar", "-", "Copy Fingerprint", "Close"}));
    call(*window, "new_view_camera", json({{"id", "789"}}));
    EXPECT_EQ(entryTexts(window->tabMenuEntries("456", {})),
              (QStringList{"Hide Toolbar", "Move tab to new window", "-", "Copy Fingerprint", "Close"}));
}

TEST_F(ViewCameraTabPageTest, CallsAreLoggedUnderItsPrefixWithTheTokenMasked) {
    // An empty start object opens the window without a tab, so the single tab found below was made
    // by new_view_camera.
    auto* window = openWindow<ViewCameraTabPage>(QJsonObject{});
    call(*window, "new_view_camera", json({{"id", "456"}, {"connToken", "tok-77"}, {"password", "pw-1"}}));
    EXPECT_FALSE(logs.any_contains("tok-77"));
    EXPECT_FALSE(logs.any_contains("pw-1"));
    EXPECT_TRUE(logs.any_contains(R"([View Camera Page] call new_view_camera with args {"connToken":"***")"));
    ASSERT_EQ(window->controller().length(), 1);
    // The page has to know that it shows a camera. Without this check a tab opened as a remote
    // desktop session would pass the length test too.
    EXPECT_TRUE(window->page("456")->isViewCamera());
    // The camera session carries the token to the core.
    EXPECT_EQ(script.count("session_add_sync"), 1);
}

}  // namespace
