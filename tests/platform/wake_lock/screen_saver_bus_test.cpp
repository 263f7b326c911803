// The screen-saver backend against a private D-Bus daemon with a screen-saver service of the
// test's own: the first switch on calls Inhibit, the last off calls UnInhibit with the cookie
// the service gave; a bus without the service gives the no-op backend.

#include "platform/wake_lock/screen_saver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

using namespace platform::wake_lock;

// Qt allows one application object per process, so every test gets the same one. It is never
// deleted, and argc and argv are static because Qt keeps referring to them.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "screen_saver_bus_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

// The service's side: answers Inhibit with increasing cookies and records every call as
// "Inhibit <application>" or "UnInhibit <cookie>".
class FakeScreenSaver final : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return QString(); }
    // Returning true tells QtDBus that the message was answered here; on false it replies with an
    // error itself.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.ScreenSaver")) return false;
        const QList<QVariant> args = message.arguments();
        // Messages are handled on the service thread while the test reads the list from its own.
        QMutexLocker lock(&m_mutex);
        if (message.member() == QLatin1String("Inhibit") && args.size() == 2) {
            // Recorded before the reply goes out, so a caller that has waited for the answer finds
            // its call in the list.
            m_calls.push_back("Inhibit " + args[0].toString().toStdString());
            // The first cookie is 1 + 40 = 41, the next 42. Each Inhibit gets its own, which lets
            // the test tell a current cookie from a stale one.
            connection.send(message.createReply(QVariant::fromValue(static_cast<uint32_t>(++m_cookie + 40))));
            return true;
        }
        if (message.member() == QLatin1String("UnInhibit") && args.size() == 1) {
            m_calls.push_back("UnInhibit " + std::to_string(args[0].toUInt()));
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<std::string> calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

  private:
    mutable QMutex m_mutex;
    std::vector<std::string> m_calls;
    uint32_t m_cookie = 0;
};

class ScreenSaverBus : public ::testing::Test {
  protected:
    void SetUp() override {
        application();
        // --nofork keeps the daemon a direct child that TearDown can terminate, and
        // --print-address makes it write its address to the output that is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(m_daemon.waitForStarted(5000)) << "dbus-daemon did not start";
        ASSERT_TRUE(m_daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        m_serviceThread.start();
        // The test thread runs no event loop, so the service lives on a thread that does and can
        // answer while the test is blocked in a call.
        service.moveToThread(&m_serviceThread);
    }
    void TearDown() override {
        // QtDBus keeps connections by name for the whole process. Left in place, the next test
        // would be handed the old connection, to a daemon that has ended.
        QDBusConnection::disconnectFromBus(QStringLiteral("quillmar-wake-lock"));
        QDBusConnection::disconnectFromBus(QStringLiteral("screen-saver-service"));
        m_serviceThread.quit();
        m_serviceThread.wait();
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    // Puts the fake service on the bus under the screen saver's name.
    void offerService() {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("screen-saver-service"));
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerService(QLatin1String(kScreenSaverService)));
        ASSERT_TRUE(bus.registerVirtualObject(QLatin1String(kScreenSaverPath), &service));
    }

    QString address;
    FakeScreenSaver service;

  private:
    QProcess m_daemon;
    QThread m_serviceThread;
};

TEST_F(ScreenSaverBus, InhibitsOnFirstSwitchAndReleasesItsCookieOnLast) {
    // Has to come before system_backend, which picks the backend by whether the service is on the
    // bus at that moment.
    offerService();
    const std::shared_ptr<Backend> backend = system_backend(address);
    ASSERT_NE(dynamic_cast<ScreenSaverBackend*>(backend.get()), nullptr);
    WakeLock lock(backend);
    Switch first = lock.acquire();
    Switch second = lock.acquire();
    first.enable();
    second.enable();
    first.disable();
    // The second switch going on and the first going off are not heard, because one switch was on
    // throughout.
    EXPECT_EQ(service.calls(), std::vector<std::string>{"Inhibit quillmar"});
    second.disable();
    first.enable();
    first.disable();
    // The second round releases 42, so the backend takes up the new cookie each time; a kept one
    // would show as 41 again.
    EXPECT_EQ(service.calls(),
              (std::vector<std::string>{"Inhibit quillmar", "UnInhibit 41", "Inhibit quillmar", "UnInhibit 42"}));
}

// The bus itself works here and only the service is absent, which the log line must say, exactly
// once.
TEST_F(ScreenSaverBus, ABusWithoutTheServiceGivesTheNoOpBackend) {
    quillmar::testing::LogCapture logs;
    const std::shared_ptr<Backend> backend = system_backend(address);
    EXPECT_NE(dynamic_cast<NoopBackend*>(backend.get()), nullptr);
    EXPECT_EQ(
        logs.lines("platform::wake_lock"),
        std::vector<std::string>{"The wake lock does nothing: the session bus has no org.freedesktop.ScreenSaver"});
}

}  // namespace
