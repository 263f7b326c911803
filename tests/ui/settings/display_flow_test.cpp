// The Display tab as a user drives it in the real App over the stand-in core: a default chosen
// there is what the core keeps for the sessions of later starts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include <nlohmann/json.hpp>

#include "tests/support/temp_home.h"
#include "tests/ui/support/app_harness.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::eventually;

// The user defaults as the core keeps them on disk, where a core started later reads them.
nlohmann::json storedUserDefaults(const AppHarness& app) {
    const std::optional<std::string> text =
        testing::read_file(app.home.preferences_dir() / (app.home.app_name() + "_user_default.json"));
    if (!text) {
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(*text, nullptr, false);
}

TEST(DisplayFlow, ScaleAdaptiveIsKeptAsTheViewStyleOfLaterSessions) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_TRUE(app.click(0, QStringLiteral("settingsAction")));
    ASSERT_NE(app.waitForWidget(0, QStringLiteral("desktopSettingPage")), nullptr);
    ASSERT_TRUE(app.click(0, QStringLiteral("settingsTab:display")));
    QWidget* adaptive = app.waitForWidget(0, QStringLiteral("settingsRadio:adaptive"));
    ASSERT_NE(adaptive, nullptr) << app.objectNames(0).join(' ').toStdString();
    EXPECT_FALSE(storedUserDefaults(app).contains("view_style"));

    QTest::mouseClick(adaptive, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return storedUserDefaults(app).value("view_style", "") == "adaptive"; }))
        << storedUserDefaults(app).dump();
    // The rebuilt tab shows what the core now answers.
    EXPECT_TRUE(eventually([&] {
        QWidget* radio = app.find(0, QStringLiteral("settingsRadio:adaptive"));
        auto* button = radio ? radio->findChild<QAbstractButton*>() : nullptr;
        return button != nullptr && button->isChecked();
    }));
    std::vector<std::string> written;
    for (const nlohmann::json& call : app.trace.callsOf("main_set_user_default_option")) {
        written.push_back(call["args"].dump());
    }
    EXPECT_EQ(written, std::vector<std::string>{R"({"key":"view_style","value":"adaptive"})"});
    AppHarness::settle(300ms);
    app.savePng(0, "display");
}

}  // namespace
}  // namespace quillmar
