// A simulated plugin's answers to the controls of a remote session's toolbar, through the
// bridge: a message box reaches the session that asked, and the message from the user interface
// arrives as the UTF-8 of its JSON text.

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>

#include "tests/host/core/session/session_harness.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;

constexpr const char* kPeer = "123456789";

class SessionPluginTest : public SessionTest {
  protected:
    void SetUp() override {
        make(R"({"peer_time": "manual", "peers": {")" + std::string(kPeer) + R"(": {}},
                 "plugins": [{"source": {"name": "s"}, "meta": {"id": "p1", "name": "Grüße", "version": "1", "author": "a"},
                              "installed_version": "1",
                              "reactions": {"about": {"msgbox": {"type": "info", "title": "About", "text": "Hi",
                                                                 "link": "", "hasRetry": false}},
                                            "Grüße": {"msgbox": {"type": "info", "title": "Grüße",
                                                                 "text": "Grüße too", "link": "",
                                                                 "hasRetry": false}}}}]})");
        ASSERT_EQ(add(session, kPeer), QString());
        heard = &start(session, kPeer);
        ASSERT_EQ(heard->named("connection_ready").size(), 1u);
    }
    // plugin_event as the toolbar sends it: the UTF-8 bytes of the message's JSON text.
    std::string send(const QString& key, const QString& value) {
        const QString message =
            QStringLiteral(R"({"id":"p1","name":"Grüße","location":"client|remote|toolbar|display",)"
                           R"("key":"%1","value":"%2","action":""})")
                .arg(key, value);
        return errorOf(impl->pluginEvent(QStringLiteral("p1"), QString::fromLatin1(kPeer), message.toUtf8()));
    }

    QUuid session = QUuid::createUuid();
    Heard* heard = nullptr;
};

TEST_F(SessionPluginTest, AMessageBoxReachesTheSessionThatAsked) {
    EXPECT_EQ(send(QStringLiteral("about"), QString()), "");
    settle();
    auto boxes = heard->named("plugin_event");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        json::parse(boxes[0]["content"].get<std::string>()),
        json::parse(R"({"t":"MsgBox","c":{"type":"info","title":"About","text":"Hi","link":"","hasRetry":false}})"));
}

TEST_F(SessionPluginTest, TheMessageArrivesAsUtf8) {
    // The plugin answers the key "Grüße" only when it reads the same key.
    EXPECT_EQ(send(QStringLiteral("Grüße"), QString()), "");
    settle();
    auto boxes = heard->named("plugin_event");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(json::parse(boxes[0]["content"].get<std::string>())["c"]["text"], "Grüße too");
}

}  // namespace
}  // namespace quillmar::core::testing
