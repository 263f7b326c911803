// An option write in the real App while the service does not answer (its process stopped, as a
// store held up by a busy disk leaves it): the window stays responsive during the wait, and the box
// shows the stored value once the service stores the write.

#include <gtest/gtest.h>

#include <signal.h>

#include <QAbstractButton>
#include <QStackedWidget>
#include <QTest>

#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/qm_config.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::eventually;

// Stops the service's process while alive; it goes on at destruction, whatever the test's outcome.
class StoppedService {
  public:
    explicit StoppedService(qint64 pid) : m_pid(static_cast<pid_t>(pid)) { m_stopped = ::kill(m_pid, SIGSTOP) == 0; }
    ~StoppedService() { resume(); }
    StoppedService(const StoppedService&) = delete;
    StoppedService& operator=(const StoppedService&) = delete;

    bool stopped() const { return m_stopped; }
    void resume() {
        if (m_stopped) ::kill(m_pid, SIGCONT);
        m_stopped = false;
    }

  private:
    pid_t m_pid;
    bool m_stopped = false;
};

TEST(SlowServiceFlow, AWriteAgainstAStalledServiceKeepsTheWindowResponsiveAndShowsTheStoredValue) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_TRUE(app.service.has_value());
    ASSERT_TRUE(app.click(0, QStringLiteral("settingsAction")));
    QWidget* row = app.waitForWidget(0, QStringLiteral("optionCheckBox:enable-abr"));
    ASSERT_NE(row, nullptr) << app.objectNames(0).join(' ').toStdString();
    auto* box = row->findChild<QAbstractButton*>(QStringLiteral("optionCheckBoxBox"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isChecked());

    StoppedService stalled(app.service->pid());
    ASSERT_TRUE(stalled.stopped());
    QTest::mouseClick(box, Qt::LeftButton);
    // While the write waits for the service, the window still follows the user to another tab.
    ASSERT_TRUE(app.click(0, QStringLiteral("settingsTab:about")));
    auto* pages = app.find<QStackedWidget>(0, QStringLiteral("settingsPages"));
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(eventually(
        [&] {
            QWidget* shown = pages->currentWidget();
            return shown &&
                   (shown->objectName() == QLatin1String("aboutTab") || shown->findChild<QWidget*>("aboutTab"));
        },
        5s));

    // Held up longer than a read of the service may take.
    AppHarness::settle(1500ms);
    stalled.resume();
    ASSERT_TRUE(app.click(0, QStringLiteral("settingsTab:general")));
    EXPECT_TRUE(eventually(
        [&] {
            QWidget* shown = app.find(0, QStringLiteral("optionCheckBox:enable-abr"));
            auto* current = shown ? shown->findChild<QAbstractButton*>(QStringLiteral("optionCheckBoxBox")) : nullptr;
            return current != nullptr && current->isVisible() && !current->isChecked();
        },
        20s));
    EXPECT_EQ(testing::qmConfig(app, {QStringLiteral("get-option"), QStringLiteral("enable-abr")}).toStdString(), "N");
}

}  // namespace
}  // namespace quillmar
