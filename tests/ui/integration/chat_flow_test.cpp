// Chat and voice calls of a remote session on the real core, as a user drives them from the
// remote window's toolbar: a typed message reaches the simulated peer, whose user answers it in
// the floating chat window, and a voice call goes from waiting to running to closed as the peer's
// user answers it and this side hangs up.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;

constexpr const char* kPeer = "246813579";
// The peer's connection password: test data, written only into the core's fixture.
constexpr const char* kPassword = "Quillmar-pw-4417";
constexpr const char* kColour = "#3366cc";
constexpr host_api::WindowId kRemoteWindow = 1;
// The chat rows' own-message flag (the panel's first role of its own).
constexpr int kOwnRole = Qt::UserRole + 1;

json fixtureWith(json peer) {
    peer.update({{"colour", kColour}, {"fps", 10}, {"password", kPassword}});
    return {{"peers", {{kPeer, peer}}}};
}

class ChatFlow : public ::testing::Test {
  protected:
    explicit ChatFlow(const json& peer) : fixture(fixtureWith(peer)) {}

    // Window 0 connects to the peer, and its remote window paints the peer's picture: the page has
    // left its waiting phase, whose overlay goes with it.
    void connect() {
        ASSERT_TRUE(app.waitForVisible(0));
        const auto result = app.call(0, 0, "connect", QJsonObject{{"id", kPeer}, {"password", kPassword}});
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_TRUE(eventually([&] {
            const QImage shown = app.grab(kRemoteWindow);
            return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() / 2) == QColor(kColour);
        })) << app.savePng(kRemoteWindow, "unpainted");
    }

    // Expands the toolbar when it collapsed by itself; true once its chat menu shows.
    bool showBar() {
        if (!shownWidget("toolbarChatMenu") && !press("toolbarShowHide")) return false;
        return eventually([&] { return shownWidget("toolbarChatMenu") != nullptr; });
    }
    // A widget of the remote window with that object name, shown or not.
    QWidget* existing(const QString& objectName) const { return app.find<QWidget>(kRemoteWindow, objectName); }

    QWidget* shownWidget(const QString& objectName) const {
        QWidget* root = app.window(kRemoteWindow);
        if (!root) return nullptr;
        for (QWidget* widget : root->findChildren<QWidget*>(objectName))
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    bool press(const QString& objectName) {
        QWidget* target = nullptr;
        if (!eventually([&] { return (target = shownWidget(objectName)) != nullptr; })) return false;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        return true;
    }
    // Chooses the entry with that text in the menu the window shows.
    bool choose(const QString& text) {
        QAbstractButton* entry = nullptr;
        const auto find = [&]() -> QAbstractButton* {
            QWidget* root = app.window(kRemoteWindow);
            if (!root) return nullptr;
            for (QWidget* menu : root->findChildren<QWidget*>(QStringLiteral("popupMenu"))) {
                if (!menu->isVisible()) continue;
                for (QWidget* item : menu->findChildren<QWidget*>(QStringLiteral("menuEntryButton"))) {
                    auto* label = item->findChild<QLabel*>();
                    if (label && label->text() == text)
                        return item->findChild<QAbstractButton*>(QStringLiteral("menuEntryAction"));
                }
            }
            return nullptr;
        };
        if (!eventually([&] { return (entry = find()) != nullptr && entry->isVisible(); })) return false;
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
        return true;
    }
    bool chatInMenu(const QString& text) { return showBar() && press("toolbarChatMenu") && choose(text); }

    json peerState() { return app.peerControl({{"cmd", "state"}, {"peer", kPeer}})["state"]; }
    std::string session() const {
        for (const json& call : app.trace.callsOf("session_add_sync"))
            if (call["args"].value("id", "") == kPeer) return call["args"].value("sessionId", "");
        return {};
    }

    testing::CoreFixtureFile fixture;
    AppHarness app;
};

class TextChat : public ChatFlow {
  protected:
    TextChat() : ChatFlow({{"chat_echo", true}}) {}
};

// The rows of the floating chat window's list: each text, "me: " before this side's.
QStringList chatRows(QListView* list) {
    QStringList rows;
    QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        rows << (index.data(kOwnRole).toBool() ? QStringLiteral("me: ") : QString()) + index.data().toString();
    }
    return rows;
}

TEST_F(TextChat, ATypedMessageReachesThePeerAndItsAnswerShowsInTheFloatingWindow) {
    connect();
    ASSERT_TRUE(chatInMenu("Text chat"));
    ASSERT_TRUE(eventually([&] { return shownWidget("draggableChatWindow") != nullptr; }))
        << app.savePng(kRemoteWindow, "no-chat-window");
    QPointer<QPlainTextEdit> input = qobject_cast<QPlainTextEdit*>(shownWidget("chatInput"));
    ASSERT_NE(input, nullptr);
    // The window gives its input the focus a moment after it opens.
    EXPECT_TRUE(eventually([&] { return input && input->window()->focusWidget() == input; }));
    ASSERT_TRUE(input);
    QTest::keyClicks(input, "hello over there");
    QTest::keyClick(input, Qt::Key_Return);

    const std::string sessionId = session();
    ASSERT_FALSE(sessionId.empty());
    EXPECT_TRUE(eventually([&] {
        for (const json& call : app.trace.callsOf("session_send_chat"))
            if (call["args"].value("sessionId", "") == sessionId &&
                call["args"].value("text", "") == "hello over there")
                return true;
        return false;
    })) << app.trace.text();
    EXPECT_TRUE(eventually([&] {
        for (const json& received : peerState().value("chat", json::array()))
            if (received.value("session", "") == sessionId && received.value("text", "") == "hello over there")
                return true;
        return false;
    })) << peerState().dump();

    auto* list = qobject_cast<QListView*>(shownWidget("chatMessageList"));
    ASSERT_NE(list, nullptr);
    const QStringList expected{"me: hello over there", "hello over there"};
    EXPECT_TRUE(eventually([&] { return chatRows(list) == expected; })) << chatRows(list).join(" | ").toStdString();
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->toPlainText().isEmpty());
    app.savePng(kRemoteWindow, "chat");
}

class VoiceCall : public ChatFlow {
  protected:
    VoiceCall() : ChatFlow({{"voice_call", {{"answer_after_ms", 400}, {"accept", true}}}}) {}
};

TEST_F(VoiceCall, GoesFromWaitingToRunningAsThePeerAnswersAndEndsWithEndCall) {
    connect();
    ASSERT_TRUE(chatInMenu("Voice call"));
    EXPECT_TRUE(eventually([&] { return existing("toolbarVoiceCallWaiting") != nullptr; }))
        << app.savePng(kRemoteWindow, "not-waiting");
    const std::string sessionId = session();
    EXPECT_TRUE(eventually([&] { return existing("toolbarVoiceCallMenu") != nullptr; }))
        << app.savePng(kRemoteWindow, "not-running");
    EXPECT_TRUE(eventually([&] { return existing("toolbarVoiceCallWaiting") == nullptr; }));
    EXPECT_EQ(peerState()["voice_calls"].value(sessionId, ""), "running") << peerState().dump();

    ASSERT_TRUE(showBar());
    ASSERT_TRUE(press("toolbarVoiceCallMenu"));
    ASSERT_TRUE(choose("End call"));
    EXPECT_TRUE(eventually([&] {
        return existing("toolbarVoiceCallMenu") == nullptr && existing("toolbarVoiceCallWaiting") == nullptr;
    })) << app.savePng(kRemoteWindow, "still-calling");
    EXPECT_EQ(app.trace.callsOf("session_close_voice_call").size(), 1u);
    EXPECT_FALSE(peerState()["voice_calls"].contains(sessionId)) << peerState().dump();
}

}  // namespace
}  // namespace quillmar
