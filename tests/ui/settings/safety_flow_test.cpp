// The Security tab on the real core and App: a permission box changed there reaches the service,
// whose options answer qm-ipc with the stored value, and the permanent password set through the
// tab's dialog is the service's, in no log line and no trace.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/qm_config.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::eventually;

// The service's value of one option, as qm-ipc reads its options: empty when the service holds
// none; none when the service gave no readable answer.
std::optional<std::string> serviceOption(const AppHarness& app, const std::string& key) {
    const std::optional<nlohmann::json> reply = testing::qmIpcService(app, R"({"t":"Options"})");
    if (!reply || !reply->is_object() || reply->value("t", "") != "Options" || !(*reply)["c"].is_object()) {
        return std::nullopt;
    }
    const auto& options = (*reply)["c"];
    return options.contains(key) && options[key].is_string() ? options[key].get<std::string>() : std::string();
}

// The service's permanent password as qm-ipc reads it; none without a readable answer.
std::optional<std::string> servicePermanentPassword(const AppHarness& app) {
    const std::optional<nlohmann::json> reply =
        testing::qmIpcService(app, R"({"t":"Config","c":["permanent-password",null]})");
    if (!reply || !reply->is_object() || !(*reply)["c"].is_array() || (*reply)["c"].size() != 2 ||
        !(*reply)["c"][1].is_string()) {
        return std::nullopt;
    }
    return (*reply)["c"][1].get<std::string>();
}

void openSafetyTab(AppHarness& app) {
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_TRUE(app.click(0, "settingsAction"));
    ASSERT_NE(app.waitForWidget(0, "settingsTab:safety"), nullptr) << app.objectNames(0).join(' ').toStdString();
    ASSERT_TRUE(app.click(0, "settingsTab:safety"));
    ASSERT_NE(app.waitForWidget(0, "optionCheckBox:enable-audio"), nullptr);
    AppHarness::settle();
}

TEST(SafetyFlow, AudioSwitchedOffAndOnAgainReachesTheService) {
    AppHarness app;
    openSafetyTab(app);

    ASSERT_TRUE(app.click(0, "optionCheckBox:enable-audio"));
    std::optional<std::string> stored;
    EXPECT_TRUE(eventually([&] { return (stored = serviceOption(app, "enable-audio")) == "N"; }, 10s))
        << stored.value_or("<no answer>");

    // The box shows the stored value once its write is read back.
    ASSERT_TRUE(eventually(
        [&] {
            QWidget* row = app.find(0, "optionCheckBox:enable-audio");
            auto* box = row == nullptr ? nullptr : row->findChild<QCheckBox*>("optionCheckBoxBox");
            return box != nullptr && !box->isChecked();
        },
        5s));
    ASSERT_TRUE(app.click(0, "optionCheckBox:enable-audio"));
    EXPECT_TRUE(eventually([&] { return (stored = serviceOption(app, "enable-audio")) == "Y"; }, 10s))
        << stored.value_or("<no answer>");
}

// Test data: a password no other part of the system writes.
constexpr const char* kPermanentPassword = "Safety-flow-pw-7q3x";

void typeInto(AppHarness& app, const char* field, const QString& text) {
    QWidget* holder = app.waitForWidget(0, field);
    ASSERT_NE(holder, nullptr) << field;
    auto* edit = holder->findChild<QLineEdit*>("fieldEdit");
    ASSERT_NE(edit, nullptr) << field;
    edit->setText(text);
}

TEST(SafetyFlow, ThePermanentPasswordOfTheDialogIsTheServicesAndInNoLog) {
    AppHarness app;
    openSafetyTab(app);
    ASSERT_NE(app.waitForWidget(0, "settingsButton:Set permanent password"), nullptr);
    ASSERT_TRUE(app.click(0, "settingsButton:Set permanent password"));
    typeInto(app, "passwordField", QString::fromLatin1(kPermanentPassword));
    typeInto(app, "confirmationField", QString::fromLatin1(kPermanentPassword));
    ASSERT_TRUE(app.click(0, "dialogButton:OK"));

    std::optional<std::string> stored;
    EXPECT_TRUE(eventually([&] { return (stored = servicePermanentPassword(app)) == kPermanentPassword; }, 10s))
        << stored.value_or("<no answer>");
    AppHarness::settle(300ms);
    EXPECT_FALSE(app.log.any_contains(kPermanentPassword));
    EXPECT_EQ(app.trace.text().find(kPermanentPassword), std::string::npos);
}

TEST(SafetyFlow, ThePermanentMethodWithoutAPasswordWaitsForTheDialog) {
    AppHarness app;
    openSafetyTab(app);
    const char* radio = "settingsRadio:Use permanent password";
    ASSERT_NE(app.waitForWidget(0, radio), nullptr);
    ASSERT_TRUE(app.click(0, radio));
    ASSERT_NE(app.waitForWidget(0, "passwordField"), nullptr) << "no permanent password: the dialog opens";
    ASSERT_TRUE(app.click(0, "dialogButton:Cancel"));
    ASSERT_TRUE(eventually([&] { return app.find(0, "passwordField") == nullptr; }, 5s));
    AppHarness::settle(300ms);
    std::optional<std::string> method = serviceOption(app, "verification-method");
    ASSERT_TRUE(method.has_value());
    EXPECT_NE(*method, "use-permanent-password") << "a cancelled dialog keeps the method";

    ASSERT_TRUE(app.click(0, radio));
    typeInto(app, "passwordField", QString::fromLatin1(kPermanentPassword));
    typeInto(app, "confirmationField", QString::fromLatin1(kPermanentPassword));
    ASSERT_TRUE(app.click(0, "dialogButton:OK"));
    EXPECT_TRUE(eventually(
        [&] { return (method = serviceOption(app, "verification-method")) == "use-permanent-password"; }, 10s))
        << method.value_or("<no answer>");
}

}  // namespace
}  // namespace quillmar
