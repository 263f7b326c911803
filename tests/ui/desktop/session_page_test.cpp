// The remote-desktop and camera session pages: their layers in each phase, the pointer over the
// view, the focus, the back request, the wake lock, what they paint, and how they end their
// session when they go, also when their window goes during one of their waits.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>

#include <ostream>
#include <string>

#include "tests/ui/desktop/session_pages_support.h"
#include "tests/ui/support/canvas_point.h"
#include "ui/common/shared_state.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/widgets/overlay_panels.h"
#include "ui/common/widgets/remote_input.h"
#include "ui/common/widgets/toolbar.h"
#include "ui/common/window_session_shell.h"
#include "ui/desktop/pages/remote_page.h"
#include "ui/desktop/pages/view_camera_page.h"
#include "ui/desktop/widgets/remote_toolbar.h"
#include "ui/desktop/widgets/remote_toolbar_state.h"
#include "ui/common/widgets/session_chat_window_model.h"
#include "ui/models/canvas_model.h"
#include "ui/models/chat_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/input_model.h"
#include "ui/utils/instance_registry.h"

namespace {

using namespace quillmar;
using desktop::ConnectionTabPage;
using desktop::RemotePage;
using desktop::SessionPageBase;
using desktop::ViewCameraPage;
using quillmar::testing::SessionPageTest;

using RemotePageTest = SessionPageTest;

TEST_F(RemotePageTest, HasOneOverlayInEveryPhaseAndLaysTheToolbarBetween) {
    RemotePage* page = openPage<RemotePage>("456");
    QWidget* toolbar = page->toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->objectName(), QStringLiteral("remoteToolbar"));
    // Climbs to the ancestor that is a direct child of the page, because stacking order exists
    // between siblings alone. Qt draws later children over earlier ones, and raise() and lower()
    // reorder the list, so a larger index means a layer further up. The widget must lie inside the
    // page, as the loop has no other end.
    const auto index = [page](QWidget* child) {
        QWidget* layer = child;
        while (layer->parentWidget() != page) layer = layer->parentWidget();
        return page->children().indexOf(layer);
    };
    ASSERT_EQ(page->phase(), SessionPageBase::Phase::waitingPeerInfo);
    // Counted again in each phase, so that a change of phase which adds its own overlay without
    // removing the one before shows up as 2.
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("blockableOverlay")).size(), 1);
    EXPECT_GT(index(page->overlay()), index(toolbar)) << "the overlay covers the toolbar";

    peerInfoArrives();
    ASSERT_EQ(page->phase(), SessionPageBase::Phase::waitingFirstImage);
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("blockableOverlay")).size(), 1);
    EXPECT_LT(index(page->overlay()), index(toolbar)) << "the toolbar lies over the overlay";

    frameArrives(qRgb(180, 60, 180));
    ASSERT_EQ(page->phase(), SessionPageBase::Phase::running);
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("blockableOverlay")).size(), 1);
    // The toolbar is a separate layer above the overlay here, while the widget that takes the keys
    // sits inside the overlay.
    EXPECT_TRUE(page->overlay()->isAncestorOf(page->focusNode())) << "the overlay wraps the body";
    EXPECT_LT(index(page->overlay()), index(toolbar));
    // The state must name the widget that is in place now; a state still bound to an earlier
    // phase's overlay would block the wrong one.
    EXPECT_EQ(page->overlayState().view(), page->overlay());
}

TEST_F(RemotePageTest, RunningAgainRenewsTheOverlayUnlessPrivacyModeWasJustAsked) {
    RemotePage* page = openPage<RemotePage>("456");
    peerInfoArrives();
    frameArrives(qRgb(180, 60, 180));
    ASSERT_EQ(page->phase(), SessionPageBase::Phase::running);
    // Kept as an address for telling the state objects apart: the same address means the overlay
    // was kept, another one that it was renewed.
    const widgets::BlockableOverlayState* first = &page->overlayState();
    // A second peer information followed by a frame takes the running page through its phases
    // again, as a reconnect does.
    const auto reconnect = [this] {
        peerInfoArrives();
        frameArrives(qRgb(180, 60, 180));
    };
    // Stamps the request with the test clock. After 3000 ms the difference is exactly 3000 and
    // still counts as just asked; one more millisecond makes it 3001 and the overlay is renewed.
    // The limit itself therefore belongs to the kept side.
    instance->component<toolbar::ToolbarWindowState>().togglePrivacyModeTimeMs = timers.nowMs();
    timers.advance(3000);
    reconnect();
    ASSERT_EQ(page->phase(), SessionPageBase::Phase::running);
    EXPECT_EQ(&page->overlayState(), first) << "kept within 3 s of a privacy-mode request";
    timers.advance(1);
    reconnect();
    EXPECT_NE(&page->overlayState(), first);
    // After the renewal the new state must be bound to the overlay now shown, and the former
    // widget must be gone.
    EXPECT_EQ(page->overlayState().view(), page->overlay());
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("blockableOverlay")).size(), 1);
}

TEST_F(RemotePageTest, PaintsTheFrameWhereTheCanvasMapsIt) {
    RemotePage* page = openPage<RemotePage>("456");
    peerInfoArrives();
    frameArrives(qRgb(180, 60, 180));
    timers.advance(100);
    settle();
    const QImage painted = page->grab().toImage();
    const model::CanvasModel& canvas = *page->ffi().canvasModel;
    // The frame is 40 x 30, so (20, 15) is its middle. The canvas offset and scale turn that into
    // a point of the paint widget, and mapTo() carries it into the page's coordinates, which are
    // those of the grab.
    const QPoint centre =
        page->findChild<QWidget*>(QStringLiteral("imagePaint"))
            ->mapTo(page, quillmar::testing::canvasPoint(canvas.x, canvas.y, canvas.scale, QPoint(20, 15)));
    // The grabbed image counts device pixels while the point is in logical ones. At a ratio of 2
    // the point (100, 80) is read at (200, 160); without the factor the test would look at the
    // wrong spot on a scaled screen.
    EXPECT_EQ(QColor(painted.pixel(centre * painted.devicePixelRatio())), QColor(180, 60, 180));
    // Outside the picture the view is black.
    EXPECT_EQ(QColor(painted.pixel(2, painted.height() - 2)), QColor(Qt::black));
}

TEST_F(RemotePageTest, TheViewFollowsThePagesSizeBothWays) {
    RemotePage* page = openPage<RemotePage>("456");
    peerInfoArrives();
    frameArrives(qRgb(180, 60, 180));
    ASSERT_EQ(page->phase(), SessionPageBase::Phase::running);
    QWidget* view = page->findChild<QWidget*>(QStringLiteral("sessionView"));
    ASSERT_NE(view, nullptr);
    // Grows from 300 x 200 to 500 x 400 and then shrinks to 120 x 90, because a layer that can
    // grow may still be held open by a minimum size when the page gets smaller.
    for (const QSize size : {QSize(300, 200), QSize(500, 400), QSize(120, 90)}) {
        page->resize(size);
        settle();
        EXPECT_EQ(view->size(), size);
    }
}

struct PressCase {
    std::string name;
    // The layer of the session view pressed, by object name.
    QString layer;
};

// GoogleTest finds this through the argument's namespace and uses it to print the parameter.
// Without it a failure would show the struct as raw bytes, so it has to stay in the namespace of
// PressCase.
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class RemotePagePress : public SessionPageTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(RemotePagePress, GivesThePageTheFocus) {
    // Set before the page opens, since the quality monitor's layer has to be visible and have an
    // area for its case; the asserts below check both.
    script.toggles["show-quality-monitor"] = true;
    RemotePage* page = openPage<RemotePage>("456");
    peerInfoArrives();
    frameArrives(qRgb(180, 60, 180));
    QWidget* layer = page->findChild<QWidget*>(GetParam().layer);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->isVisible());
    ASSERT_FALSE(layer->rect().isEmpty());
    // QTest delivers events straight to the widget it is given, without looking for what lies on
    // top. Taking the deepest child at the centre picks the widget a real press would reach.
    QWidget* target = layer->childAt(layer->rect().center());
    ASSERT_NE(target, nullptr);
    // In an inactive window setFocus() merely notes the widget for later, and hasFocus() stays
    // false. The window is therefore made active before the focus is moved about.
    root.activateWindow();
    QApplication::setActiveWindow(&root);
    QTest::mouseMove(target, target->rect().center());
    settle();
    // Takes the focus away from the page first, so that the check after the press can't pass on
    // focus the page already had. The root widget owns the field.
    auto* other = new QLineEdit(&root);
    other->show();
    other->setFocus();
    settle();
    ASSERT_FALSE(page->focusNode()->hasFocus());
    // The focus is checked between press and release, so the press alone has to bring it, not a
    // completed click.
    QTest::mousePress(target, Qt::LeftButton, {}, target->rect().center());
    settle();
    EXPECT_TRUE(page->focusNode()->hasFocus());
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->rect().center());
}

INSTANTIATE_TEST_SUITE_P(Layers, RemotePagePress,
                         ::testing::Values(PressCase{.name = "image", .layer = QStringLiteral("imagePaint")},
                                           PressCase{.name = "quality_monitor",
                                                     .layer = QStringLiteral("qualityMonitorRegion")}),
                         [](const auto& info) { return info.param.name; });

// The toolbar's listener of the pointer over the picture: one at a time, cleared only by its own key.
TEST_F(RemotePageTest, ASecondHoverListenerReplacesTheFirstAndOnlyItsOwnKeyClearsIt) {
    RemotePage* page = openPage<RemotePage>("456");
    peerInfoArrives();
    frameArrives(qRgb(180, 60, 180));
    QWidget* region = nullptr;
    // The region that hears the pointer is nested below the paint widget and is known by its type.
    // The loop runs on after a match, so the last one found is used.
    for (QWidget* w : page->findChild<QWidget*>(QStringLiteral("imagePaint"))->findChildren<QWidget*>())
        if (dynamic_cast<widgets::RawPointerMouseRegion*>(w)) region = w;
    ASSERT_NE(region, nullptr);
    // Sends the enter event directly to the region, which makes it independent of where the real
    // cursor is. It can be repeated without a leave in between, so each call is one more report to
    // the listener in place.
    const auto enter = [&] {
        const QPointF at(5, 5);
        QEnterEvent event(at, region->mapToGlobal(at), region->mapToGlobal(at));
        QCoreApplication::sendEvent(region, &event);
        settle();
    };
    QStringList heard;
    page->setImageHoverListener("first", [&](bool inside) { heard << QStringLiteral("first %1").arg(inside); });
    page->setImageHoverListener("second", [&](bool inside) { heard << QStringLiteral("second %1").arg(inside); });
    enter();
    // The bool is formatted as a number, so "second 1" stands for the pointer being inside.
    // Nothing from "first" may appear, as setting the second listener took its place.
    EXPECT_EQ(heard, QStringList{"second 1"});
    // The key of a listener that was already replaced must change nothing. This lets an older
    // owner clean up late without cutting off the newer one, and the next enter adds another
    // "second 1".
    page->clearImageHoverListener("first");
    enter();
    EXPECT_EQ(heard, (QStringList{"second 1", "second 1"}));
    page->clearImageHoverListener("second");
    enter();
    // The list stays at its two entries: with its own key the second listener is gone, and the
    // first one does not come back.
    EXPECT_EQ(heard.size(), 2);
}

TEST_F(RemotePageTest, ThePointerOverTheViewStopsSystemKeysAndLeavingReleasesThem) {
    RemotePage* page = openPage<RemotePage>("456");
    QWidget* view = page->findChild<QWidget*>(QStringLiteral("sessionView"));
    ASSERT_NE(view, nullptr);
    // No peer information has arrived yet, so the view has to react to the pointer while the page
    // is still waiting.
    QEnterEvent enter(QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)), view->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(view, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    settle();
    const auto calls = script.callsOf("host_stop_system_key_propagate");
    // Exactly one call for each event, in order. A leave without its "false" would keep the
    // system's own shortcuts from working after the pointer has gone.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"true"});
    EXPECT_EQ(calls[1].args, std::vector<std::string>{"false"});
}

TEST_F(RemotePageTest, ABackRequestAsksBeforeClosing) {
    RemotePage* page = openPage<RemotePage>("456");
    // Clears dialogs that opening the page may have shown, so that a tag found later can come from
    // the back request alone.
    common::sessionDialogs(page->ffi()).dismissAll();
    settle();
    page->backRequest();
    settle();
    EXPECT_FALSE(common::sessionDialogs(page->ffi()).tags().isEmpty());
    // The request must stop at the question: the session stays open and the page visible until
    // someone answers.
    EXPECT_EQ(countFor("session_close", page->sessionId()), 0);
    EXPECT_TRUE(page->isVisible());
}

TEST_F(RemotePageTest, FollowsItsWindowsFocusAndMinimising) {
    RemotePage* page = openPage<RemotePage>("456");
    state_model::StateGlobal& state = common::ShellWindow::of(*instance).stateGlobal();
    const host_api::WindowId id = instance->windowId();
    host.emitEvent(id, host_api::WindowEvent::Focus);
    EXPECT_TRUE(state.isFocused.value());
    host.emitEvent(id, host_api::WindowEvent::Blur);
    EXPECT_FALSE(state.isFocused.value());
    // The minimise steps below would prove nothing for a page whose wake lock was switched off
    // from the start.
    ASSERT_TRUE(page->wakeLockEnabled());
    // Minimising lets go of the lock, and both Unmaximize and Maximize take it back, as either can
    // be the event that brings the window into view again.
    host.emitEvent(id, host_api::WindowEvent::Minimize);
    EXPECT_FALSE(wakeLock.held());
    host.emitEvent(id, host_api::WindowEvent::Unmaximize);
    EXPECT_TRUE(wakeLock.held());
    // Minimised a second time so that Maximize starts from a released lock; otherwise the last
    // check would merely see what Unmaximize had done.
    host.emitEvent(id, host_api::WindowEvent::Minimize);
    host.emitEvent(id, host_api::WindowEvent::Maximize);
    EXPECT_TRUE(wakeLock.held());
    // The last focus event was a blur, so the value is false here. A listener left behind would
    // set it to true on the next Focus, or run on the deleted page.
    delete page;
    host.emitEvent(id, host_api::WindowEvent::Focus);
    EXPECT_FALSE(state.isFocused.value()) << "the page's listener went with it";
}

TEST_F(RemotePageTest, EachPageHoldsOneWakeLockSwitch) {
    RemotePage* first = openPage<RemotePage>("456");
    RemotePage* second = openPage<RemotePage>("789");
    // Both pages share the fixture's one lock, and each turns on a switch of its own. The lock is
    // held while at least one switch is on, so deleting the first page takes the count from 2 to 1
    // without letting the screen sleep.
    EXPECT_EQ(wakeLock.switches_on(), 2);
    delete first;
    drain();
    EXPECT_EQ(wakeLock.switches_on(), 1);
    EXPECT_TRUE(wakeLock.held());
    delete second;
    drain();
    EXPECT_FALSE(wakeLock.held());
}

TEST_F(RemotePageTest, StartsTheSessionAndSyncsThePlugins) {
    RemotePage* page = openPage<RemotePage>("456");
    EXPECT_EQ(script.count("session_add_sync"), 1);
    EXPECT_EQ(script.callsOf("plugin_sync_ui").size(), 1u);
    EXPECT_EQ(script.callsOf("plugin_sync_ui").at(0).args, std::vector<std::string>{"remote"});
    EXPECT_TRUE(instance->component<utils::InstanceRegistry>().isRegistered("456"));
    delete page;
    // The registration ends after the page's pending waits, not in the delete itself, so they have
    // to run out before the check.
    drain();
    EXPECT_FALSE(instance->component<utils::InstanceRegistry>().isRegistered("456"));
}

struct DisposeCase {
    std::string name;
    bool camera;
};

void PrintTo(const DisposeCase& c, std::ostream* os) { *os << c.name; }

// Runs each test for a remote and a camera page. Both helpers read the same parameter, so the page
// opened and the list of sessions to keep always match.
class SessionPageDispose : public SessionPageTest, public ::testing::WithParamInterface<DisposeCase> {
  protected:
    SessionPageBase* open(const QString& id) {
        if (GetParam().camera) return openPage<ViewCameraPage>(id);
        return openPage<RemotePage>(id);
    }
    // Each kind of page has its own component for this. Marking a session in the other kind's
    // component would not reach the page, and its session would be closed.
    desktop::CloseSessionOnDispose& sessions() {
        if (GetParam().camera) return instance->component<desktop::ViewCameraCloseSessionOnDispose>();
        return instance->component<desktop::RemoteCloseSessionOnDispose>();
    }
};

TEST_P(SessionPageDispose, AHandedOverSessionStaysOpenAndTheNextDisposeCloses) {
    SessionPageBase* page = open("456");
    const QUuid first = page->sessionId();
    // Opening the page may already have sent such calls, so the number is taken here and the
    // disposal must add none.
    const int leavesBefore = script.count("session_enter_or_leave");
    // Has to come before the delete, which reads the mark to decide whether the session is closed.
    sessions().keepSession("456");
    delete page;
    drain();
    EXPECT_EQ(countFor("session_close", first), 0);
    EXPECT_EQ(script.count("session_enter_or_leave"), leavesBefore) << "no leave for a handed-over session";
    // The mark is used up by one disposal. If it stayed, the next page for "456" would leave its
    // session open too, which the second half of the test checks.
    EXPECT_FALSE(sessions().contains("456"));
    EXPECT_TRUE(
        logs.any_contains((GetParam().camera ? "VIEW CAMERA PAGE dispose session " : "REMOTE PAGE dispose session ") +
                          first.toString(QUuid::WithoutBraces).toStdString() + " 456"));

    SessionPageBase* again = open("456");
    const QUuid second = again->sessionId();
    delete again;
    drain();
    EXPECT_EQ(countFor("session_close", second), 1);
}

// A page handed over to another window keeps its session, but no key of it stays down at the peer.
TEST_P(SessionPageDispose, LetsGoOfTheKeysItsSessionHolds) {
    SessionPageBase* page = open("456");
    if (GetParam().camera) {
        delete page;
        drain();
        EXPECT_EQ(script.count("session_input_key"), 0) << "a camera session sends no keys";
        return;
    }
    // Sends a key down without its up, so the session holds the key when the page goes.
    page->ffi().inputModel->inputKey(QStringLiteral("VK_F5"), true, false);
    ASSERT_EQ(script.count("session_input_key"), 1);
    // With the session kept open nothing else would end the key at the peer: the disposal must
    // send the up itself. It is the second call, with the same key name and "false" for down.
    sessions().keepSession("456");
    delete page;
    drain();
    const auto keys = script.callsOf("session_input_key");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].args.at(1), "VK_F5");
    EXPECT_EQ(keys[1].args.at(2), "false");
}

TEST_P(SessionPageDispose, AWindowClosedDuringTheDisposeStillClosesTheSessionOnce) {
    SessionPageBase* page = open("456");
    const QUuid sessionId = page->sessionId();
    delete page;
    // The textures' pause is pending; the window goes meanwhile.
    closeWindow();
    // Runs the timers past the end of the pause. The session must be closed exactly once, although
    // both the disposal and the end of the window had cause to do it.
    drain();
    EXPECT_EQ(countFor("session_close", sessionId), 1);
    // What would have followed the pause touches nothing of the gone window.
    EXPECT_TRUE(instance->component<utils::InstanceRegistry>().isRegistered("456"));
}

// Reconnecting to a peer while its previous page still closes: the old page's end must not take
// the new page's session tag or shared states (the new session's peer info reads them).
TEST_P(SessionPageDispose, APageOpenedBeforeThePreviousOneFinishedClosingKeepsItsState) {
    // Deleted without a drain, so the first page's closing is still waiting when the second page
    // registers the same peer id.
    delete open("456");
    SessionPageBase* again = open("456");
    drain();
    EXPECT_TRUE(instance->component<utils::InstanceRegistry>().isRegistered("456"));
    // find() throws when no such state exists, so not throwing is the proof that the old page's
    // end left it in place.
    EXPECT_NO_THROW(shared_state::PrivacyModeState::find(*instance, "456"));
    EXPECT_NO_THROW(shared_state::CurrentDisplayState::find(*instance, "456"));
    delete again;
    drain();
    // Once the last page for the peer has finished closing, the shared state is removed, which
    // shows that it was not merely leaked above.
    EXPECT_THROW(shared_state::PrivacyModeState::find(*instance, "456"), utils::InstanceNotFound);
}

TEST_P(SessionPageDispose, APageThatGoesWithItsWindowClosesItsSessionOnce) {
    SessionPageBase* page = open("456");
    const QUuid sessionId = page->sessionId();
    // The reverse of the order above: the window goes first and the page is deleted afterwards, so
    // the page must not close the session a second time.
    closeWindow();
    delete page;
    drain();
    EXPECT_EQ(countFor("session_close", sessionId), 1);
}

TEST_P(SessionPageDispose, AHandedOverSessionStaysOpenWhenTheWindowGoes) {
    SessionPageBase* page = open("456");
    const QUuid sessionId = page->sessionId();
    // The mark has to hold against both ways a session can end, the page's disposal and the
    // shutdown of its window.
    sessions().keepSession("456");
    delete page;
    closeWindow();
    drain();
    EXPECT_EQ(countFor("session_close", sessionId), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SessionPageDispose,
                         ::testing::Values(DisposeCase{.name = "remote", .camera = false},
                                           DisposeCase{.name = "camera", .camera = true}),
                         [](const auto& info) { return info.param.name; });

// Both kinds of page alike.
class SessionPageKinds : public SessionPageDispose {};

TEST_P(SessionPageKinds, BindTheSessionsChatToTheOverlayOfEveryPhase) {
    SessionPageBase* page = open("456");
    model::ChatModel& chat = *page->ffi().chatModel;
    // Finds out whether the chat listens to the overlay in place: blocking leaves its focus as it
    // was, and unblocking drops it. A chat bound to another state would stay at true. The state is
    // fetched anew on each call, so the same steps serve every phase.
    const auto unblockingDropsTheChatFocus = [&] {
        widgets::BlockableOverlayState& state = page->overlayState();
        EXPECT_EQ(page->chatWindow().overlayState(), &state);
        chat.windowHasFocus.set(true);
        state.setMiddleBlocked(true);
        EXPECT_TRUE(chat.windowHasFocus.value());
        state.setMiddleBlocked(false);
        EXPECT_FALSE(chat.windowHasFocus.value());
    };
    EXPECT_TRUE(chat.windowHasFocus.value());
    unblockingDropsTheChatFocus();
    // Running replaces this state, so the chat has to be bound again; the asserted inequality
    // makes sure the second round really tests a new object.
    const widgets::BlockableOverlayState* first = &page->overlayState();

    peerInfoArrives();
    frameArrives(qRgb(180, 60, 180));
    ASSERT_EQ(page->phase(), SessionPageBase::Phase::running);
    ASSERT_NE(&page->overlayState(), first) << "renewed";
    unblockingDropsTheChatFocus();
}

TEST_P(SessionPageKinds, FollowTheirWindowIntoAndOutOfFullScreen) {
    open("456");
    state_model::StateGlobal& state = common::ShellWindow::of(*instance).stateGlobal();
    const host_api::WindowId id = instance->windowId();
    // The tab bar's visibility is the opposite of full screen, and both values have to return on
    // leaving.
    host.emitEvent(id, host_api::WindowEvent::EnterFullScreen);
    EXPECT_TRUE(state.fullscreen.value());
    EXPECT_FALSE(state.showTabBar.value());
    host.emitEvent(id, host_api::WindowEvent::LeaveFullScreen);
    EXPECT_FALSE(state.fullscreen.value());
    EXPECT_TRUE(state.showTabBar.value());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SessionPageKinds,
                         ::testing::Values(DisposeCase{.name = "remote", .camera = false},
                                           DisposeCase{.name = "camera", .camera = true}),
                         [](const auto& info) { return info.param.name; });

using ConnectionTabPageWaits = SessionPageTest;

TEST_F(ConnectionTabPageWaits, AWindowClosedDuringTheCloseLoopIsLeftAlone) {
    ConnectionTabPage* window = openRemote();
    const QUuid sessionId = window->page("456")->sessionId();
    // Starts the close loop and leaves it at one of its waits, so the window can go while it is
    // still under way.
    window->controller().closeBy(QStringLiteral("456"));
    settle();
    // The hides so far are the mark to compare with. The host's record of hidden windows is
    // emptied next, and the drain after the shutdown must add no further hide, while the session
    // is still closed once.
    const size_t hides = host.hides.size();
    host.hidden.clear();
    closeWindow();
    drain();
    EXPECT_EQ(host.hides.size(), hides) << "no try after the window went";
    EXPECT_EQ(countFor("session_close", sessionId), 1);
}

using ViewCameraPageTest = SessionPageTest;

TEST_F(ViewCameraPageTest, PaintsTheCameraPictureAndHasNoKeyScope) {
    ViewCameraPage* page = openPage<ViewCameraPage>("456");
    // A camera page takes the focus itself, whereas the remote page hands it to a widget inside
    // its overlay.
    EXPECT_EQ(page->focusNode(), page);
    peerInfoArrives();
    frameArrives(qRgb(60, 200, 60));
    timers.advance(100);
    settle();
    ASSERT_EQ(page->phase(), SessionPageBase::Phase::running);
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("blockableOverlay")).size(), 1);
    const QImage painted = page->grab().toImage();
    const model::CanvasModel& canvas = *page->ffi().canvasModel;
    // The middle of the 40 x 30 frame again, taken through the canvas offset and scale into the
    // page's coordinates.
    const QPoint centre =
        page->findChild<QWidget*>(QStringLiteral("imagePaint"))
            ->mapTo(page, quillmar::testing::canvasPoint(canvas.x, canvas.y, canvas.scale, QPoint(20, 15)));
    EXPECT_EQ(QColor(painted.pixel(centre * painted.devicePixelRatio())), QColor(60, 200, 60));
}

}  // namespace
