// The install page from outside: `quillmar --install` of a test installation, offscreen on a home
// of the test's own with its service, read from the core's call trace and the host's log.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/ui/support/app_installation.h"
#include "tests/ui/support/app_process.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using testing::AppProcess;
using testing::LogFile;

// Starts the installed program with --install as a process of its own and judges it by what it
// leaves behind, the core's call trace and the host's log. The fixture sets up a home, an
// installation in it and a service process before the test body runs. The test waits for the
// window's log line before it reads the trace, then takes the geometry from the last centring
// line.
class InstallEndToEnd : public ::testing::Test {
  protected:
    InstallEndToEnd() {
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    LogFile hostLog() const { return LogFile(installation.hostLog()); }

    int argc = 1;
    char name[20] = "install_e2e_test";
    char* argv[2] = {name, nullptr};
    // Order matters: the installation is built from the home and the service from both, so on
    // destruction the service goes first and the home last.
    testing::TempHome home;
    testing::AppInstallation installation{home};
    testing::ServiceProcess service{installation, home};
};

TEST_F(InstallEndToEnd, ThePageReadsTheInstallDefaultsAndShowsAsACentredWindowOf800By600) {
    AppProcess install(installation, {"--install"}, "install");
    ASSERT_TRUE(hostLog().waitFor("window 0 shown")) << install.standardError();

    const std::vector<std::string> ops = install.trace().ops();
    for (const char* op : {"install_install_path", "install_install_options", "install_show_run_without_install"})
        EXPECT_NE(std::find(ops.begin(), ops.end(), op), ops.end()) << op << "\n" << install.trace().text();
    // Opening the page must not trigger this call; one occurrence fails the test.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "install_install_me"), 0);

    const auto centred = hostLog().matching("window 0 centred, frame ");
    ASSERT_FALSE(centred.empty()) << hostLog().text();
    static const QRegularExpression frame(
        QStringLiteral(R"(frame (-?\d+),(-?\d+) (\d+)x(\d+) on a screen of (-?\d+),(-?\d+) (\d+)x(\d+))"));
    const auto match = frame.match(QString::fromStdString(centred.back()));
    ASSERT_TRUE(match.hasMatch()) << centred.back();
    // Groups 1 to 4 are the window's x, y, width and height, groups 5 to 8 the same for the
    // screen.
    auto n = [&](int i) { return match.captured(i).toInt(); };
    EXPECT_EQ(n(3), 800);
    EXPECT_EQ(n(4), 600);
    // The centres may differ by 1 because of rounding: on a screen 1921 wide the centre is 960.5,
    // while a frame 800 wide at x 560 has its centre at 960.
    EXPECT_NEAR(n(1) + n(3) / 2.0, n(5) + n(7) / 2.0, 1);
    EXPECT_NEAR(n(2) + n(4) / 2.0, n(6) + n(8) / 2.0, 1);
    EXPECT_TRUE(install.running());
}

}  // namespace
}  // namespace quillmar
