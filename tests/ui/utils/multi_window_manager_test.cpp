/*
 * Drives a QuillmarMultiWindowManager against in-memory fakes and checks which window calls it
 * makes, in what order, and what its window lists hold afterwards. The service calls and the
 * fixture's save callback append text to one event list, so a test can compare a whole sequence at
 * once. start() runs a coroutine until it ends or has to wait; waiting work, such as showing a new
 * window, goes on when the test advances the manual clock. A typical test opens windows, clears
 * the events, then acts and compares.
 */
#include "ui/utils/multi_window_manager.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QStringList>

#include <stdexcept>

#include "tests/support/log_capture.h"
#include "tests/ui/support/fake_shell_core.h"
#include "tests/ui/support/manual_timers.h"
#include "tests/ui/support/run_task.h"

namespace quillmar::utils {
namespace {

// A multi-window service that numbers new windows from 1 and records what it is asked.
class RecordingService : public WindowService {
  public:
    int nextId = 1;
    QStringList events;
    // Keyed by window alone: the peer named in the question is recorded but does not change the
    // answer. A window without an entry answers false.
    QMap<int, bool> hasSessionWith;  // the reply of "active_session" per window
    // A window without an entry replies with JSON null, which still counts as a reply.
    QMap<int, QJsonValue> replies;   // the reply of any other method per window

    int createWindow(const QString& argument) override {
        events << QString("create(%1)=%2").arg(argument).arg(nextId);
        return nextId++;
    }
    void setFrame(int id, const QRectF& f) override {
        events << QString("frame(%1,%2,%3,%4,%5)").arg(id).arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
    }
    void center(int id) override { events << QString("center(%1)").arg(id); }
    void setTitle(int id, const QString& title) override { events << QString("title(%1,%2)").arg(id).arg(title); }
    void show(int id) override { events << QString("show(%1)").arg(id); }
    QList<int> gone;  // windows that do not exist: closing them fails
    void setPreventClose(int id, bool prevent) override {
        // The throw comes before the event is added, so a window listed in gone leaves no
        // preventClose entry. The manager lifts the close prevention before it calls close, so
        // this is where closing such a window breaks off.
        if (gone.contains(id)) throw std::runtime_error("window " + std::to_string(id) + " not found");
        events << QString("preventClose(%1,%2)").arg(id).arg(prevent);
    }
    void close(int id) override { events << QString("close(%1)").arg(id); }
    QCoro::Task<QJsonValue> invokeMethod(int id, QString method, QJsonValue argument) override {
        // A string is recorded as it is and anything else as a compact object. A number or null
        // would therefore show up as {}, which lets the expected texts also tell whether the
        // argument was sent as a string.
        const QString arg = argument.isString()
                                ? argument.toString()
                                : QString::fromUtf8(QJsonDocument(argument.toObject()).toJson(QJsonDocument::Compact));
        // The two-argument arg() fills both places in one pass, so a percent sign inside the
        // method or the JSON is not taken for a placeholder.
        events << QString("%1:%2(%3)").arg(id).arg(method, arg);
        if (method == QLatin1String("active_session")) {
            co_return hasSessionWith.value(id, false);
        }
        co_return replies.value(id);
    }
};

class ManagerTest : public ::testing::Test {
  protected:
    // The host's window service outlives the window's timers, as in the process: a window still
    // to be shown when the test ends is shown as the timers go.
    RecordingService service;
    // Shared by the manager and the slow saves. Time stands still until a test calls advance(), so
    // what happens before and after a wait can be checked separately.
    quillmar::testing::ManualTimers timers;
    quillmar::testing::FakeShellCore core;
    QStringList restored;
    bool slowSaves = false;   // each save takes 10 ms of virtual time
    QList<int> failingSaves;  // windows whose frame cannot be saved
    // Declared last because it is built from the members above and its callbacks use them; members
    // are destroyed in reverse order, so it also goes first.
    QuillmarMultiWindowManager manager{core, service,
                                       [this](WindowType type, int id, const QString& peer) {
                                           restored << QString("%1/%2/%3").arg(windowTypeName(type)).arg(id).arg(peer);
                                       },
                                       [this](WindowType type, int id) -> QCoro::Task<> {
                                           // Recorded before any wait or failure, so the event
                                           // marks the start of a save and appears even when the
                                           // save then fails.
                                           service.events << QString("save(%1,%2)").arg(windowTypeName(type)).arg(id);
                                           if (slowSaves) co_await delay(10, timers);
                                           if (failingSaves.contains(id)) throw std::runtime_error("disk full");
                                       },
                                       timers};

    // Opens a window of its own for each session.
    void openWindows(std::initializer_list<const char*> ids) {
        // With the option at "N" and no inactive window to reuse, each session gets a new window:
        // {"A", "B"} gives windows 1 and 2. The option is removed again afterwards, so the rest of
        // the test runs in tabs mode, which applies when the option is not set.
        core.localOptions.insert("enable-open-new-connections-in-tabs", "N");
        for (const char* id : ids) open(id);
        core.localOptions.remove("enable-open-new-connections-in-tabs");
    }

    void open(const QString& id) {
        ASSERT_TRUE(quillmar::testing::start(manager.newRemoteDesktop(id, false, std::nullopt))->done);
        // The new window is shown in a later timer step. Running it here keeps its show event out
        // of what the test records after clearing the list.
        timers.advance(0);
    }
};

// An absent password or forceRelay is written as null, while the other absent fields are left out
// entirely. The initializer order differs from the key order: in the second case the fourth value,
// false, is isSharedPassword and the sixth, true, is isRDP.
TEST(SessionJson, KeepsTheKeyOrderAndLeavesOutAbsentExtras) {
    EXPECT_EQ(sessionJson(WindowType::RemoteDesktop, {"123", std::nullopt, std::nullopt, {}, {}, {}, {}}),
              QStringLiteral(R"({"type":1,"id":"123","password":null,"forceRelay":null})"));
    EXPECT_EQ(sessionJson(WindowType::PortForward, {"9", true, "pw", false, "uuid", true, "tok"}),
              QStringLiteral(R"({"type":4,"id":"9","password":"pw","forceRelay":true,"switch_uuid":"uuid",)"
                             R"("isRDP":true,"isSharedPassword":false,"connToken":"tok"})"));
}

// The window is framed, centred and titled before it is shown, so it does not appear in a wrong
// place first. The title uses the peer's alias, "Office", in place of the id "123".
TEST_F(ManagerTest, TheFirstSessionCreatesACentredWindowThatShowsAfterTheStep) {
    core.peerOptions.insert({"123", "alias"}, "Office");
    ASSERT_TRUE(quillmar::testing::start(manager.newRemoteDesktop("123", false, "pw"))->done);
    EXPECT_EQ(service.events,
              QStringList({R"(create({"type":1,"id":"123","password":"pw","forceRelay":false})=1)",
                           "frame(1,0,0,1300,740)", "center(1)", "title(1,Office - Remote Desktop - Quillmar)"}));
    timers.advance(0);
    EXPECT_EQ(service.events.last(), QStringLiteral("show(1)"));
    EXPECT_EQ(manager.findWindowsByType(WindowType::RemoteDesktop), std::vector<int>{1});
    EXPECT_TRUE(manager.activeWindows().count(1));
}

// The starting size grows by 20 in both directions with the window id: 1300 by 740 for window 1,
// 1320 by 760 for window 2 and 1340 by 780 here. Without an alias the title falls back to the peer
// id.
TEST_F(ManagerTest, AWindowWithIdThreeStartsAt1340By780) {
    service.nextId = 3;
    ASSERT_TRUE(quillmar::testing::start(manager.newFileTransfer("7", false, std::nullopt))->done);
    EXPECT_EQ(service.events[1], QStringLiteral("frame(3,0,0,1340,780)"));
    EXPECT_EQ(service.events[3], QStringLiteral("title(3,7 - File Transfer - Quillmar)"));
}

TEST_F(ManagerTest, InTabsModeOneWindowGetsTheSessionWithoutBeingAsked) {
    open("A");
    service.events.clear();
    auto outcome = quillmar::testing::start(manager.newRemoteDesktop("B", std::nullopt, std::nullopt));
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(service.events,
              QStringList{R"(1:new_remote_desktop({"type":1,"id":"B","password":null,"forceRelay":null}))"});
    // The fake's answer is JSON null, so has_value() shows that a call was made and says nothing
    // about its content.
    EXPECT_TRUE(outcome->value->reply.has_value());
}

// A second window of the kind is what brings the question in, even in tabs mode. Window 1 answers
// no and window 2 yes, which ends the search, so no new_remote_desktop call follows.
TEST_F(ManagerTest, WithTwoWindowsActiveSessionIsAskedInListOrder) {
    open("A");
    core.localOptions.insert("enable-open-new-connections-in-tabs", "N");
    open("B");
    core.localOptions.remove("enable-open-new-connections-in-tabs");
    service.events.clear();
    service.hasSessionWith[2] = true;
    ASSERT_TRUE(quillmar::testing::start(manager.newRemoteDesktop("B", false, std::nullopt))->done);
    EXPECT_EQ(service.events, QStringList({"1:active_session(B)", "2:active_session(B)"}));
}

TEST_F(ManagerTest, WithTabsOffTheWindowThatHasThePeerAnswersAndNothingElseHappens) {
    core.localOptions.insert("enable-open-new-connections-in-tabs", "N");
    open("A");
    open("B");
    service.events.clear();
    restored.clear();
    service.hasSessionWith[2] = true;
    auto outcome = quillmar::testing::start(manager.newRemoteDesktop("B", false, std::nullopt));
    ASSERT_TRUE(outcome->done);
    // Runs whatever might have been put off to a later step, so the checks below would also catch
    // a delayed show.
    timers.advance(0);
    EXPECT_EQ(service.events, QStringList({"1:active_session(B)", "2:active_session(B)"}));
    EXPECT_FALSE(outcome->value->reply.has_value());
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_EQ(manager.findWindowsByType(WindowType::RemoteDesktop), (std::vector<int>{1, 2}));
}

// Unregistering window 1 makes it inactive but leaves it in the list of its kind, so it is still
// asked about the peer. The session itself skips it and goes to window 2, the first one that is
// active.
TEST_F(ManagerTest, WithoutAWindowThatHasThePeerTabsModeCallsTheFirstActiveWindow) {
    open("A");
    core.localOptions.insert("enable-open-new-connections-in-tabs", "N");
    open("B");
    core.localOptions.remove("enable-open-new-connections-in-tabs");
    ASSERT_TRUE(quillmar::testing::start(manager.unregisterActiveWindow(1))->done);
    service.events.clear();
    ASSERT_TRUE(quillmar::testing::start(manager.newRemoteDesktop("C", false, std::nullopt))->done);
    EXPECT_EQ(service.events,
              QStringList({"1:active_session(C)", "2:active_session(C)",
                           R"(2:new_remote_desktop({"type":1,"id":"C","password":null,"forceRelay":false}))"}));
}

// The inactive window 2 takes the session instead of a new window being created. Its frame is
// restored for the new peer C, and it moves from the inactive set back to the active one.
TEST_F(ManagerTest, WithTabsOffAnInactiveWindowIsReusedAndFramed) {
    core.localOptions.insert("enable-open-new-connections-in-tabs", "N");
    open("A");
    open("B");
    ASSERT_TRUE(quillmar::testing::start(manager.unregisterActiveWindow(2))->done);
    EXPECT_TRUE(manager.inactiveWindows().count(2));
    service.events.clear();
    ASSERT_TRUE(quillmar::testing::start(manager.newRemoteDesktop("C", false, std::nullopt))->done);
    EXPECT_EQ(restored, QStringList{"RemoteDesktop/2/C"});
    EXPECT_EQ(service.events,
              QStringList({"1:active_session(C)", "2:active_session(C)",
                           R"(2:new_remote_desktop({"type":1,"id":"C","password":null,"forceRelay":false}))"}));
    EXPECT_TRUE(manager.activeWindows().count(2));
    EXPECT_FALSE(manager.inactiveWindows().count(2));
}

// Unlike a reused remote desktop window, a reused file transfer window gets a show call after the
// session is sent.
TEST_F(ManagerTest, AWindowReusedForAnotherKindIsShownAndOneWithAScreenRectIsNotFramed) {
    ASSERT_TRUE(quillmar::testing::start(manager.newFileTransfer("A", false, std::nullopt))->done);
    timers.advance(0);
    ASSERT_TRUE(quillmar::testing::start(manager.unregisterActiveWindow(1))->done);
    service.events.clear();
    ASSERT_TRUE(
        quillmar::testing::start(manager.placeSession(false, WindowType::FileTransfer, "new_file_transfer", "B", "{}"))
            ->done);
    EXPECT_EQ(restored, QStringList{"FileTransfer/1/B"});
    EXPECT_EQ(service.events, QStringList({"1:new_file_transfer({})", "show(1)"}));

    // The window has to become inactive again before it can be reused. The restored count staying
    // at 1 proves that the given rectangle suppressed the frame callback.
    ASSERT_TRUE(quillmar::testing::start(manager.unregisterActiveWindow(1))->done);
    ASSERT_TRUE(quillmar::testing::start(manager.placeSession(false, WindowType::FileTransfer, "new_file_transfer", "C",
                                                              "{}", QRectF(0, 0, 10, 10)))
                    ->done);
    EXPECT_EQ(restored.size(), 1);
}

// With a rectangle given, both the default frame and the centring are skipped and the title alone
// is set. The show call is missing from the list because the clock is not advanced.
TEST_F(ManagerTest, ANewWindowForAScreenRectIsNotFramed) {
    ASSERT_TRUE(quillmar::testing::start(manager.placeSession(false, WindowType::RemoteDesktop, "new_remote_desktop",
                                                              "B", "{}", QRectF(0, 0, 10, 10)))
                    ->done);
    EXPECT_EQ(service.events, QStringList({"create({})=1", "title(1,B - Remote Desktop - Quillmar)"}));
}

// An empty reply, as opposed to a null one, means that no window was called. The main window
// counts as a kind of its own, with the fixed id 0.
TEST_F(ManagerTest, ACallToAKindWithoutWindowsSendsNothing) {
    auto unknown = quillmar::testing::start(manager.call(WindowType::Unknown, "x", QJsonValue()));
    auto none = quillmar::testing::start(manager.call(WindowType::PortForward, "x", QJsonValue()));
    EXPECT_FALSE(unknown->value->reply.has_value());
    EXPECT_FALSE(none->value->reply.has_value());
    EXPECT_TRUE(service.events.isEmpty());
    EXPECT_EQ(manager.findWindowsByType(WindowType::Main), std::vector<int>{0});
}

TEST_F(ManagerTest, ListenersRunInOrderOnEveryMove) {
    QStringList order;
    auto listener = [&order](QString name) -> QuillmarMultiWindowManager::Listener {
        // This lambda is not a coroutine itself: it notes the name when called and returns the
        // task of an inner lambda that captures nothing. The coroutine therefore never reaches
        // into a closure that may already be gone.
        return [&order, name]() -> QCoro::Task<> {
            order << name;
            return []() -> QCoro::Task<> { co_return; }();
        };
    };
    manager.registerActiveWindowListener(listener("first"));
    manager.registerActiveWindowListener(listener("second"));
    ASSERT_TRUE(quillmar::testing::start(manager.registerActiveWindow(0))->done);
    ASSERT_TRUE(quillmar::testing::start(manager.unregisterActiveWindow(0))->done);
    EXPECT_EQ(order, QStringList({"first", "second", "first", "second"}));
    // The main window never becomes a reusable session window.
    EXPECT_FALSE(manager.inactiveWindows().count(0));
}

// Window 1 is left out because it is the one asking, and window 3 because it is no longer active,
// so only window 2 is called. Its reply text is handed on unchanged.
TEST_F(ManagerTest, CoordinatesOfTheOtherShownRemoteWindows) {
    core.localOptions.insert("enable-open-new-connections-in-tabs", "N");
    open("A");
    open("B");
    open("C");
    ASSERT_TRUE(quillmar::testing::start(manager.unregisterActiveWindow(3))->done);
    service.replies[2] = QStringLiteral(R"({"w":2})");
    service.events.clear();
    auto coords = quillmar::testing::start(manager.getOtherRemoteWindowCoords(1));
    EXPECT_EQ(service.events, QStringList{"2:remote_window_coords()"});
    EXPECT_EQ(*coords->value, QStringList{R"({"w":2})"});
}

// The main window, id 0, is asked with the caller's id sent as the string "4". Its reply is a JSON
// array whose entries are themselves JSON texts. An entry that does not parse fails the whole
// call, while an empty array is a valid, empty result.
TEST_F(ManagerTest, CoordinatesFromTheMainWindowMustBeAListOfObjectTexts) {
    service.replies[0] = QStringLiteral(R"(["{\"w\":1.0}"])");
    auto good = quillmar::testing::start(manager.getOtherRemoteWindowCoordsFromMain(4));
    EXPECT_EQ(service.events, QStringList{"0:remote_window_coords(4)"});
    ASSERT_TRUE(good->value);
    // The texts as sent: "1.0" stays a number with a fraction.
    EXPECT_EQ(*good->value, QStringList{R"({"w":1.0})"});

    service.replies[0] = QStringLiteral(R"(["not json"])");
    EXPECT_TRUE(quillmar::testing::start(manager.getOtherRemoteWindowCoordsFromMain(4))->error);
    service.replies[0] = QStringLiteral("[]");
    EXPECT_TRUE(quillmar::testing::start(manager.getOtherRemoteWindowCoordsFromMain(4))->value->isEmpty());
}

TEST_F(ManagerTest, ClosingAllWithoutSessionWindowsDoesNothing) {
    auto outcome = quillmar::testing::start(manager.closeAllSubWindows());
    EXPECT_TRUE(outcome->done);
    EXPECT_TRUE(service.events.isEmpty());
}

TEST_F(ManagerTest, EachWindowIsSavedJustBeforeItClosesInListOrder) {
    openWindows({"A", "B"});
    ASSERT_TRUE(quillmar::testing::start(manager.newFileTransfer("F", false, std::nullopt))->done);
    service.events.clear();
    quillmar::testing::LogCapture log;
    ASSERT_TRUE(quillmar::testing::start(manager.closeAllSubWindows())->done);
    // The saves complete at once here, so one kind ends before the next begins.
    EXPECT_EQ(service.events,
              QStringList({"save(RemoteDesktop,1)", "preventClose(1,0)", "close(1)", "save(RemoteDesktop,2)",
                           "preventClose(2,0)", "close(2)", "save(FileTransfer,3)", "preventClose(3,0)", "close(3)"}));
    EXPECT_EQ(log.lines("ui::multi_window"),
              (std::vector<std::string>{"closing multi window, type: WindowType.RemoteDesktop id: 1",
                                        "closing multi window, type: WindowType.RemoteDesktop id: 2",
                                        "closing multi window, type: WindowType.FileTransfer id: 3"}));
    EXPECT_TRUE(manager.findWindowsByType(WindowType::RemoteDesktop).empty());
    EXPECT_TRUE(manager.findWindowsByType(WindowType::FileTransfer).empty());
    EXPECT_TRUE(manager.activeWindows().empty());
}

// With each save taking 10 ms, both kinds start at once. At 10 ms windows 1 and 3 close and the
// save of window 2 begins, so the call is still unfinished; at 20 ms window 2 closes and the call
// ends. Within a kind, the next save waits for the previous window to close.
TEST_F(ManagerTest, TheKindsCloseSideBySide) {
    openWindows({"A", "B"});
    ASSERT_TRUE(quillmar::testing::start(manager.newFileTransfer("F", false, std::nullopt))->done);
    // Flushes the pending show of window 3, which would otherwise land among the events when the
    // clock advances below.
    timers.advance(0);
    service.events.clear();
    slowSaves = true;
    auto outcome = quillmar::testing::start(manager.closeAllSubWindows());
    EXPECT_EQ(service.events, QStringList({"save(RemoteDesktop,1)", "save(FileTransfer,3)"}));
    timers.advance(10);
    EXPECT_FALSE(outcome->done);
    timers.advance(10);
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(service.events,
              QStringList({"save(RemoteDesktop,1)", "save(FileTransfer,3)", "preventClose(1,0)", "close(1)",
                           "save(RemoteDesktop,2)", "preventClose(3,0)", "close(3)", "preventClose(2,0)", "close(2)"}));
}

// Window 1 is saved but cannot be closed, so window 2 is not even saved. The remote desktop list
// keeps both ids and window 2 stays active, while the file transfer kind closes normally and the
// whole call still finishes.
TEST_F(ManagerTest, AFailedCloseStopsItsKindOnly) {
    openWindows({"A", "B"});
    ASSERT_TRUE(quillmar::testing::start(manager.newFileTransfer("F", false, std::nullopt))->done);
    service.gone = {1};
    service.events.clear();
    ASSERT_TRUE(quillmar::testing::start(manager.closeAllSubWindows())->done);
    EXPECT_EQ(service.events,
              QStringList({"save(RemoteDesktop,1)", "save(FileTransfer,3)", "preventClose(3,0)", "close(3)"}));
    EXPECT_EQ(manager.findWindowsByType(WindowType::RemoteDesktop), (std::vector<int>{1, 2}));
    EXPECT_TRUE(manager.activeWindows().count(2));
    EXPECT_TRUE(manager.findWindowsByType(WindowType::FileTransfer).empty());
}

// A failed save, unlike a failed close, does not stop its kind: the error text goes to the log and
// both windows are closed and removed from the lists.
TEST_F(ManagerTest, AFrameThatCannotBeSavedIsLoggedAndItsWindowStillCloses) {
    openWindows({"A", "B"});
    failingSaves = {1};
    service.events.clear();
    quillmar::testing::LogCapture log;
    ASSERT_TRUE(quillmar::testing::start(manager.closeAllSubWindows())->done);
    EXPECT_EQ(service.events, QStringList({"save(RemoteDesktop,1)", "preventClose(1,0)", "close(1)",
                                           "save(RemoteDesktop,2)", "preventClose(2,0)", "close(2)"}));
    EXPECT_TRUE(log.any_contains("Failed to save the frame of window 1 of WindowType.RemoteDesktop: disk full"));
    EXPECT_TRUE(manager.findWindowsByType(WindowType::RemoteDesktop).empty());
    EXPECT_TRUE(manager.activeWindows().empty());
}

TEST_F(ManagerTest, ClearingAKindEmptiesOnlyASessionKind) {
    openWindows({"A"});
    manager.clearWindowType(WindowType::Main);
    manager.clearWindowType(WindowType::Unknown);
    EXPECT_EQ(manager.findWindowsByType(WindowType::RemoteDesktop), std::vector<int>{1});
    EXPECT_EQ(manager.findWindowsByType(WindowType::Main), std::vector<int>{0});
    manager.clearWindowType(WindowType::RemoteDesktop);
    EXPECT_TRUE(manager.findWindowsByType(WindowType::RemoteDesktop).empty());
}

// A new window is created although tabs mode is on and window 1 is active; adding the session
// there would undo the move. The argument names the source window and the session to take over,
// and carries no password or forceRelay.
TEST_F(ManagerTest, AMovedTabGetsAWindowOfItsOwn) {
    openWindows({"A"});
    service.events.clear();
    ASSERT_TRUE(quillmar::testing::start(manager.moveTabToNewWindow(1, "A", "0b1c", WindowType::RemoteDesktop))->done);
    // value(0) yields an empty string when nothing was recorded, so a missing event fails the
    // comparison instead of indexing past the end of the list.
    EXPECT_EQ(service.events.value(0),
              QStringLiteral(R"(create({"type":1,"id":"A","tab_window_id":1,"session_id":"0b1c"})=2)"));
    service.events.clear();
    ASSERT_TRUE(quillmar::testing::start(manager.moveTabToNewWindow(1, "C", "s", WindowType::ViewCamera))->done);
    EXPECT_EQ(service.events.value(0),
              QStringLiteral(R"(create({"type":3,"id":"C","tab_window_id":1,"session_id":"s"})=3)"));
    EXPECT_EQ(manager.findWindowsByType(WindowType::ViewCamera), std::vector<int>{3});
}

// Tabs move only for the remote desktop and camera kinds. For these two the task still completes
// without an error being expected, and no window is created.
TEST_F(ManagerTest, AMovedTabOfAnotherKindOpensNothing) {
    ASSERT_TRUE(quillmar::testing::start(manager.moveTabToNewWindow(1, "A", "s", WindowType::FileTransfer))->done);
    ASSERT_TRUE(quillmar::testing::start(manager.moveTabToNewWindow(1, "A", "s", WindowType::PortForward))->done);
    EXPECT_TRUE(service.events.isEmpty());
}

// Display -1 stands for all displays, so a count of 3 expands to the list [0,1,2]. With a single
// window of the kind, the search for an existing display session is skipped.
TEST_F(ManagerTest, AMonitorSessionBesideOneWindowAsksNobodyAndOpensAWindow) {
    openWindows({"A"});
    service.events.clear();
    ASSERT_TRUE(quillmar::testing::start(manager.openMonitorSession(1, "A", -1, 3, std::nullopt, 1))->done);
    EXPECT_EQ(service.events.value(0),
              QStringLiteral(R"(create({"type":1,"id":"A","tab_window_id":1,"display":-1,"displays":[0,1,2]})=2)"));
    EXPECT_EQ(service.events.value(1), QStringLiteral("frame(2,0,0,1320,760)"));
}

// Window 1 is asked too, although the session comes from it; its null reply counts as no. Window 2
// answers true, so window 3 is not asked and nothing is created.
TEST_F(ManagerTest, AMonitorSessionAsksTheWindowsOfItsKindInOrderAndTheFirstYesEndsIt) {
    openWindows({"A", "B", "C"});
    service.events.clear();
    service.replies[2] = true;
    ASSERT_TRUE(quillmar::testing::start(manager.openMonitorSession(1, "A", 1, 2, std::nullopt, 1))->done);
    EXPECT_EQ(service.events, QStringList({R"(1:active_display_session({"id":"A","display":1}))",
                                           R"(2:active_display_session({"id":"A","display":1}))"}));
}

TEST_F(ManagerTest, AMonitorSessionOnAScreenIsNotFramedAndCarriesTheRectangle) {
    openWindows({"A", "B"});
    service.events.clear();
    // The rectangle is built from two corners, so its right and bottom edges are 3200 and 1024,
    // which is what the JSON carries rather than a width and height. A single display, 1, becomes
    // the one-entry list [1].
    ASSERT_TRUE(quillmar::testing::start(
                    manager.openMonitorSession(2, "A", 1, 2, QRectF(QPointF(1920, 0), QPointF(3200, 1024)), 3))
                    ->done);
    // Window type 3 is a camera: no camera window is there to ask.
    EXPECT_EQ(service.events.value(0),
              QStringLiteral(R"(create({"type":3,"id":"A","tab_window_id":2,"display":1,"displays":[1],)"
                             R"("screen_rect":{"l":1920.0,"t":0.0,"r":3200.0,"b":1024.0}})=3)"));
    EXPECT_FALSE(service.events.value(1).startsWith("frame"));
    EXPECT_EQ(manager.findWindowsByType(WindowType::ViewCamera), std::vector<int>{3});
}

}  // namespace
}  // namespace quillmar::utils
