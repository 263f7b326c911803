/*
 * Checks that the password strength indicator follows an observable password with its three bar
 * colours and its translated label. The parameterised test shows the indicator first and changes
 * the password afterwards, so it covers the update path and not just the initial state. A separate
 * test measures the bars' geometry. Both tests create the indicator under the test window's root
 * and let the window settle before reading it.
 */
#include "ui/common/widgets/custom_password.h"

#include <gtest/gtest.h>

#include "tests/ui/support/widget_test_window.h"

namespace quillmar::widgets {
namespace {

using quillmar::testing::WidgetTestWindow;

// The colours are 0xAARRGGBB values with full alpha, in the form barColors() returns.
constexpr quint32 kGrey = 0xFF9E9E9E;
constexpr quint32 kYellow = 0xFFFFEB3B;
constexpr quint32 kBlue = 0xFF2196F3;
constexpr quint32 kGreen = 0xFF4CAF50;

struct IndicatorCase {
    const char* name;
    QString password;
    std::array<quint32, 3> bars;
    QString label;
};

// clang-format off
const IndicatorCase kCases[] = {
    {.name = "Empty", .password = "", .bars = {kGrey, kGrey, kGrey}, .label = ""},
    {.name = "Weak", .password = "Summer2019", .bars = {kYellow, kGrey, kGrey}, .label = "Schwach"},
    {.name = "Medium", .password = "zebra7q", .bars = {kBlue, kBlue, kGrey}, .label = "Mittel"},
    {.name = "Strong", .password = "Tr0ub4dor&3", .bars = {kGreen, kGreen, kGreen}, .label = "Stark"},
};
// clang-format on

class StrengthIndicatorTest : public ::testing::TestWithParam<IndicatorCase> {};

TEST_P(StrengthIndicatorTest, FollowsThePasswordAsItChanges) {
    WidgetTestWindow window;
    // German texts show that the label goes through the translations: an indicator that printed
    // its English key would fail.
    window.core.translations = {{"Weak", "Schwach"}, {"Medium", "Mittel"}, {"Strong", "Stark"}};
    // No case uses "x", so set() is a real change in each of them, the empty password included.
    utils::Observable<QString> password{QStringLiteral("x")};
    auto* indicator = new PasswordStrengthIndicator(*window.context, password, 0.33, 0.67, window.root.get());
    indicator->show();
    password.set(GetParam().password);
    WidgetTestWindow::settle();
    EXPECT_EQ(indicator->barColors(), GetParam().bars);
    EXPECT_EQ(indicator->label(), GetParam().label);
    auto* label = indicator->findChild<QLabel*>("strengthLabel");
    // An empty text must also hide the label, not just leave it blank.
    EXPECT_EQ(label->isVisible(), !GetParam().label.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Passwords, StrengthIndicatorTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StrengthIndicator, TheBarsAreEightHighAndEquallyWide) {
    WidgetTestWindow window;
    utils::Observable<QString> password{QStringLiteral("zebra7q")};
    auto* indicator = new PasswordStrengthIndicator(*window.context, password, 0.33, 0.67, window.root.get());
    indicator->resize(300, 20);
    indicator->show();
    WidgetTestWindow::settle();
    QList<int> widths;
    // The bars are recognised as the direct children without an object name; the label is named
    // and is skipped. Giving a bar a name would drop it from the count.
    for (QWidget* bar : indicator->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bar->objectName().isEmpty()) {
            EXPECT_EQ(bar->height(), 8);
            widths << bar->width();
        }
    }
    // This has to be an ASSERT, since the lines below index the list up to 2.
    ASSERT_EQ(widths.size(), 3);
    // A width that does not divide evenly may leave the outer bars one pixel apart.
    EXPECT_LE(widths[0] - widths[2], 1);
    EXPECT_GE(widths[0] - widths[2], -1);
}

}  // namespace
}  // namespace quillmar::widgets
