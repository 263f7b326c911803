// The install page on the real core and App ("--install" as window 0): the printer ticked and a
// directory under the home picked in the directory dialog, "Accept and Install" sends the three
// words and the application's place under that directory; the core refuses, the page says so and
// can be used again, and nothing is written under the directory.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/ui/support/app_harness.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppHarness;
using testing::eventually;

bool anyLabelContains(QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(text)) return true;
    return false;
}

TEST(InstallPageFlow, TheChosenPlaceAndChoicesReachTheCoreWhoseRefusalIsShownAndChangesNothing) {
    AppHarness app(AppHarness::Options{.arguments = {QStringLiteral("--install")}});
    ASSERT_TRUE(app.waitForVisible(0)) << app.objectNames(0).join(' ').toStdString();
    QCheckBox* printer = app.waitForWidget<QCheckBox>(0, QStringLiteral("installPrinter"));
    ASSERT_NE(printer, nullptr) << app.objectNames(0).join(' ').toStdString();
    // The stand-in core offers the printer unticked.
    EXPECT_FALSE(printer->isChecked());
    ASSERT_TRUE(app.click(0, QStringLiteral("installPrinter")));
    EXPECT_TRUE(printer->isChecked());

    const fs::path chosen = app.home.path() / "apps";
    fs::create_directories(chosen);
    ASSERT_TRUE(app.click(0, QStringLiteral("installChangePath")));
    QFileDialog* picker = app.waitForWidget<QFileDialog>(0, QStringLiteral("directoryPicker"));
    ASSERT_NE(picker, nullptr);
    picker->setDirectory(QString::fromStdString(chosen.string()));
    picker->selectFile(QString::fromStdString(chosen.string()));
    static_cast<QDialog*>(picker)->accept();

    const QString expected = QString::fromStdString((chosen / app.home.app_name()).string());
    auto* path = app.find<QLineEdit>(0, QStringLiteral("installPath"));
    ASSERT_TRUE(eventually([&] { return path->text() == expected; }, 5s)) << path->text().toStdString();

    ASSERT_TRUE(app.click(0, QStringLiteral("installAccept")));
    ASSERT_TRUE(eventually([&] { return !app.trace.callsOf("install_install_me").empty(); }, 5s));
    const nlohmann::json call = app.trace.callsOf("install_install_me").front();
    EXPECT_EQ(call["args"]["options"], " startmenu desktopicon printer") << call.dump();
    EXPECT_EQ(call["args"]["path"], expected.toStdString()) << call.dump();

    ASSERT_TRUE(eventually([&] { return anyLabelContains(app.window(0), QStringLiteral("not available")); }, 5s));
    EXPECT_FALSE(app.find<QProgressBar>(0, QStringLiteral("installProgress"))->isVisible());
    EXPECT_TRUE(app.find<QPushButton>(0, QStringLiteral("installAccept"))->isEnabled());
    EXPECT_TRUE(app.find<QPushButton>(0, QStringLiteral("installCancel"))->isEnabled());
    EXPECT_TRUE(fs::is_empty(chosen));
    app.savePng(0, "refused");
}

}  // namespace
}  // namespace quillmar
