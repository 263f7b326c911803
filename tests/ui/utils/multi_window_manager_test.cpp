#include "ui/utils/multi_window_manager.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QStringList>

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
    QMap<int, bool> hasSessionWith;  // the reply of "active_session" per window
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
    QCoro::Task<QJsonValue> invokeMethod(int id, QString method, QJsonValue argument) override {
        const QString arg = argument.isString()
                                ? argument.toString()
                                : QString::fromUtf8(QJsonDocument(argument.toObject()).toJson(QJsonDocument::Compact));
        events << QString("%1:%2(%3)").arg(id).arg(method, arg);
        if (method == QLatin1String("active_session")) {
            co_return hasSessionWith.value(id, false);
        }
        co_return replies.value(id);
    }
};

class ManagerTest : public ::testing::Test {
  protected:
    quillmar::testing::ManualTimers timers;
    quillmar::testing::FakeShellCore core;
    RecordingService service;
    QStringList restored;
    QuillmarMultiWindowManager manager{core, service,
                                       [this](WindowType type, int id, const QString& peer) {
                                           restored << QString("%1/%2/%3").arg(windowTypeName(type)).arg(id).arg(peer);
                                       },
                                       timers};

    void open(const QString& id) {
        ASSERT_TRUE(quillmar::testing::start(manager.newRemoteDesktop(id, false, std::nullopt))->done);
        timers.advance(0);
    }
};

TEST(SessionJson, KeepsTheKeyOrderAndLeavesOutAbsentExtras) {
    EXPECT_EQ(sessionJson(WindowType::RemoteDesktop, {"123", std::nullopt, std::nullopt, {}, {}, {}, {}}),
              QStringLiteral(R"({"type":1,"id":"123","password":null,"forceRelay":null})"));
    EXPECT_EQ(sessionJson(WindowType::PortForward, {"9", true, "pw", false, "uuid", true, "tok"}),
              QStringLiteral(R"({"type":4,"id":"9","password":"pw","forceRelay":true,"switch_uuid":"uuid",)"
                             R"("isRDP":true,"isSharedPassword":false,"connToken":"tok"})"));
}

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
    EXPECT_TRUE(outcome->value->reply.has_value());
}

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
    timers.advance(0);
    EXPECT_EQ(service.events, QStringList({"1:active_session(B)", "2:active_session(B)"}));
    EXPECT_FALSE(outcome->value->reply.has_value());
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_EQ(manager.findWindowsByType(WindowType::RemoteDesktop), (std::vector<int>{1, 2}));
}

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

    ASSERT_TRUE(quillmar::testing::start(manager.unregisterActiveWindow(1))->done);
    ASSERT_TRUE(quillmar::testing::start(manager.placeSession(false, WindowType::FileTransfer, "new_file_transfer", "C",
                                                              "{}", QRectF(0, 0, 10, 10)))
                    ->done);
    EXPECT_EQ(restored.size(), 1);
}

TEST_F(ManagerTest, ANewWindowForAScreenRectIsNotFramed) {
    ASSERT_TRUE(quillmar::testing::start(manager.placeSession(false, WindowType::RemoteDesktop, "new_remote_desktop",
                                                              "B", "{}", QRectF(0, 0, 10, 10)))
                    ->done);
    EXPECT_EQ(service.events, QStringList({"create({})=1", "title(1,B - Remote Desktop - Quillmar)"}));
}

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

}  // namespace
}  // namespace quillmar::utils
