// The shared setting controls in virtual time: the custom image quality sliders, the trackpad
// speed, and how their real numbers are stored as user defaults.

#include "ui/common/widgets/setting_widgets.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include "tests/ui/support/widget_test_window.h"

namespace quillmar::setting_widgets {
namespace {

using quillmar::testing::WidgetTestWindow;

// Moves sliders, clicks and submits text on the quality, frame rate and trackpad controls, then
// advances a hand-driven clock to see when their callbacks fire. A control holds a change at once
// but reports it one second after the last change, which is why many tests advance 999 ms, expect
// nothing, and advance 1 ms more. The callbacks append to vectors in the fixture, which outlives
// the controls, so a report that comes after a control is destroyed is still recorded. The
// remaining tests pin the text form in which the numbers enter the user defaults.
class SettingWidgetsTest : public ::testing::Test {
  protected:
    // Both callbacks are replaced by recorders, whatever the caller put in the options, so both
    // sliders are enabled. The factory returns a bare pointer without a parent; the unique_ptr
    // takes it over and lets a test destroy the control early.
    std::unique_ptr<CustomImageQualityWidget> quality(CustomImageQualityWidget::Options options) {
        options.setQuality = [this](double value) { qualities.push_back(value); };
        options.setFps = [this](double value) { rates.push_back(value); };
        return std::unique_ptr<CustomImageQualityWidget>(customImageQualityWidget(*window.context, options));
    }
    // Keeps the logged calls that contain this name, in the order they were made, so a comparison
    // checks their number and order too.
    QStringList userDefaultWrites() const {
        return window.core.calls.filter(QStringLiteral("main_set_user_default_option"));
    }

    WidgetTestWindow window;
    // One entry for each report, so comparing the whole vector also catches a value reported
    // twice.
    std::vector<double> qualities;
    std::vector<double> rates;
};

// 150 lies above the range that is left once More is unticked, so the held quality drops to 100.
// The slider's maximum falls to 18 as well: 18 steps of 5 lead from 10 to 100.
TEST_F(SettingWidgetsTest, UntickingMoreLowersTheQualityToAHundredAndReportsItASecondLater) {
    auto control = quality({.initQuality = 150});
    auto* more = control->findChild<QCheckBox*>(QStringLiteral("moreQuality"));
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isChecked());
    EXPECT_EQ(control->qualitySlider()->maximum(), 199);
    EXPECT_EQ(control->findChild<QLabel*>(QStringLiteral("qualityValue"))->text(), QStringLiteral("150%"));

    more->click();
    EXPECT_EQ(control->quality(), 100);
    EXPECT_EQ(control->qualitySlider()->maximum(), 18);
    EXPECT_EQ(control->findChild<QLabel*>(QStringLiteral("qualityValue"))->text(), QStringLiteral("100%"));
    // The label and the held value have already changed; only the callback waits for the full 1000
    // ms.
    window.timers.advance(999);
    EXPECT_TRUE(qualities.empty());
    window.timers.advance(1);
    EXPECT_EQ(qualities, std::vector<double>{100});
}

// Two clicks bring the box back to where it was, and 100 fits the range with and without More. The
// held quality never changes, so there is nothing to report.
TEST_F(SettingWidgetsTest, TickingMoreAgainAtAHundredReportsNothing) {
    auto control = quality({.initQuality = 100});
    auto* more = control->findChild<QCheckBox*>(QStringLiteral("moreQuality"));
    more->click();
    more->click();
    window.timers.advance(2000);
    EXPECT_TRUE(qualities.empty());
    EXPECT_EQ(control->quality(), 100);
}

// The first numbers are what the caller passes in; the start values are what the control must hold
// afterwards. An unusable value is replaced by its default, 50 or 30, and not moved to the nearest
// edge: 200 fps becomes 30, not 120.
struct StartCase {
    const char* label;
    double quality;
    double fps;
    bool allowMore;
    double startQuality;
    double startFps;
    bool moreTicked;
};
// GoogleTest finds this by argument type and prints the label for a failing case instead of the
// raw bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

// clang-format off
const StartCase kStarts[] = {
    {.label = "150 with More ticks it", .quality = 150, .fps = 30, .allowMore = true,
     .startQuality = 150, .startFps = 30, .moreTicked = true},
    {.label = "150 without More starts at 50", .quality = 150, .fps = 30, .allowMore = false,
     .startQuality = 50, .startFps = 30, .moreTicked = false},
    {.label = "0 fps starts at 30", .quality = 70, .fps = 0, .allowMore = true,
     .startQuality = 70, .startFps = 30, .moreTicked = false},
    {.label = "200 fps starts at 30", .quality = 70, .fps = 200, .allowMore = true,
     .startQuality = 70, .startFps = 30, .moreTicked = false},
    {.label = "the edges are kept", .quality = 10, .fps = 120, .allowMore = true,
     .startQuality = 10, .startFps = 120, .moreTicked = false},
    {.label = "not a number starts at the defaults", .quality = std::nan(""), .fps = std::nan(""),
     .allowMore = true, .startQuality = 50, .startFps = 30, .moreTicked = false},
};
// clang-format on

class QualityStart : public SettingWidgetsTest, public ::testing::WithParamInterface<StartCase> {};

// Quality and frame rate are corrected independently: with 200 fps and quality 70, the 70 stays.
TEST_P(QualityStart, StartsWithinItsRange) {
    const StartCase& c = GetParam();
    auto control = quality({.initQuality = c.quality, .initFps = c.fps, .allowMoreQuality = c.allowMore});
    EXPECT_EQ(control->quality(), c.startQuality);
    EXPECT_EQ(control->fps(), c.startFps);
    EXPECT_EQ(control->moreQuality(), c.moreTicked);
    EXPECT_EQ(control->findChild<QLabel*>(QStringLiteral("fpsValue"))->text(),
              QString::number(std::lround(c.startFps)));
    // Replacing a bad start value is not a change by the user, so even long after the one second
    // wait neither callback may have run.
    window.timers.advance(5000);
    EXPECT_TRUE(qualities.empty());
    EXPECT_TRUE(rates.empty());
}

INSTANTIATE_TEST_SUITE_P(CustomImageQuality, QualityStart, ::testing::ValuesIn(kStarts));

// Each move restarts the wait. The moves fall at 0, 400 and 800 ms, so the single report is due at
// 1800 ms and carries 50; 35 and 40 are dropped.
TEST_F(SettingWidgetsTest, MovesWithinASecondReportOnceWithTheLastValue) {
    auto control = quality({.initQuality = 50, .initFps = 30});
    QSlider* fps = control->fpsSlider();
    fps->setValue(fps->value() + 1);  // 35
    window.timers.advance(400);
    fps->setValue(fps->value() + 1);  // 40
    window.timers.advance(400);
    fps->setValue(fps->value() + 2);  // 50
    // This reaches 1799 ms, well past one second after the first two moves, which shows that their
    // waits were given up.
    window.timers.advance(999);
    EXPECT_TRUE(rates.empty());
    window.timers.advance(1);
    EXPECT_EQ(rates, std::vector<double>{50});

    // Away and back within a second reports the value again, though the callback had it.
    fps->setValue(fps->value() + 1);
    // Half a second is too short for 55 to be reported; the move back to 50 starts a new wait.
    window.timers.advance(500);
    fps->setValue(fps->value() - 1);
    window.timers.advance(1000);
    EXPECT_EQ(rates, (std::vector<double>{50, 50}));
    EXPECT_TRUE(qualities.empty());
}

TEST_F(SettingWidgetsTest, ASliderEventRepeatingTheHeldValueReportsNothing) {
    auto control = quality({.initQuality = 50, .initFps = 30});
    // The signal is emitted by hand because QSlider::setValue() emits nothing when the value stays
    // the same.
    emit control->qualitySlider()->valueChanged(control->qualitySlider()->value());
    emit control->fpsSlider()->valueChanged(control->fpsSlider()->value());
    window.timers.advance(2000);
    EXPECT_TRUE(qualities.empty());
    EXPECT_TRUE(rates.empty());
}

// The pending report must not depend on the widget: it is destroyed with the full second still to
// run, and the value, two steps of 5 above 50, arrives all the same.
TEST_F(SettingWidgetsTest, AValueMovedJustBeforeTheControlWentIsStillReported) {
    auto control = quality({.initQuality = 50});
    control->qualitySlider()->setValue(control->qualitySlider()->value() + 2);  // 60
    control.reset();
    window.timers.advance(1000);
    EXPECT_EQ(qualities, std::vector<double>{60});
}

// Built directly and not through quality(), which would fill in both callbacks. A missing callback
// disables its own slider and leaves the other one usable.
TEST_F(SettingWidgetsTest, ASliderWithoutACallbackIsDisabled) {
    std::unique_ptr<CustomImageQualityWidget> control(
        customImageQualityWidget(*window.context, {.setFps = [](double) {}}));
    EXPECT_FALSE(control->qualitySlider()->isEnabled());
    EXPECT_TRUE(control->fpsSlider()->isEnabled());
}

// An empty optional means that the stored text does not count as a number.
struct NumberCase {
    const char* stored;
    std::optional<double> read;
};

// Surrounding spaces and exponents are accepted, but the whole text must be a number, so "50%"
// fails. Qt's own conversion would take "inf" and "nan"; they are refused here, so a caller gets a
// finite number or nothing.
TEST(OptionNumber, StoredTextsReadAsTheirNumber) {
    // clang-format off
    const NumberCase cases[] = {
        {"50", 50}, {"50.0", 50}, {"50.5", 50.5}, {" 75 ", 75}, {"1e2", 100},
        {"", std::nullopt}, {"abc", std::nullopt}, {"50%", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    // clang-format on
    for (const NumberCase& c : cases) {
        EXPECT_EQ(optionNumber(QString::fromLatin1(c.stored)), c.read) << c.stored;
    }
}

// Whole numbers carry no point or exponent, as in "2000", while a third needs sixteen digits to
// come back exactly.
TEST(OptionNumber, ANumberIsWrittenAsTheShortestTextThatReadsBackTheSame) {
    struct Written {
        double value;
        const char* text;
    };
    const Written cases[] = {{50, "50"}, {50.5, "50.5"}, {2000, "2000"}, {0.1, "0.1"}, {1.0 / 3, "0.3333333333333333"}};
    for (const Written& c : cases) {
        EXPECT_EQ(optionNumberText(c.value), QString::fromLatin1(c.text)) << c.text;
        // Compared exactly, without a tolerance: writing and reading a number must not shift it at
        // all.
        EXPECT_EQ(optionNumber(optionNumberText(c.value)), c.value) << c.text;
    }
}

// The stored texts are put in the user defaults, and the start values are what the control makes
// of them. Empty or unreadable text gives the defaults 50 and 30, while a fraction such as 50.5 is
// kept as it is.
struct BoundCase {
    const char* label;
    QString storedQuality;
    QString storedFps;
    double startQuality;
    double startFps;
};
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.label; }

// clang-format off
const BoundCase kBound[] = {
    {.label = "whole texts", .storedQuality = "50", .storedFps = "60", .startQuality = 50, .startFps = 60},
    {.label = "texts with a point", .storedQuality = "50.0", .storedFps = "60.0", .startQuality = 50,
     .startFps = 60},
    {.label = "a fraction", .storedQuality = "50.5", .storedFps = "24.5", .startQuality = 50.5,
     .startFps = 24.5},
    {.label = "unset", .storedQuality = "", .storedFps = "", .startQuality = 50, .startFps = 30},
    {.label = "not numbers", .storedQuality = "high", .storedFps = "fast", .startQuality = 50, .startFps = 30},
};
// clang-format on

class BoundQuality : public SettingWidgetsTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(BoundQuality, StartsFromTheUserDefaultsAndStoresShortTexts) {
    const BoundCase& c = GetParam();
    // Filled before the control is built, because its start values are checked straight after
    // construction.
    window.core.userDefaultOptions = {{"custom_image_quality", c.storedQuality}, {"custom-fps", c.storedFps}};
    std::unique_ptr<CustomImageQualityWidget> control(customImageQualitySetting(*window.context));
    EXPECT_EQ(control->quality(), c.startQuality);
    EXPECT_EQ(control->fps(), c.startFps);
    EXPECT_NE(control->findChild<QCheckBox*>(QStringLiteral("moreQuality")), nullptr);

    // One step each, quality first. From 50 this gives 55; from 50.5 it must also land on a whole
    // number, since the slider has only whole positions of 5.
    control->qualitySlider()->setValue(control->qualitySlider()->value() + 1);
    control->fpsSlider()->setValue(control->fpsSlider()->value() + 1);
    // Both waits began at the same virtual moment, so this one advance ends them both.
    window.timers.advance(1000);
    const QString quality = optionNumberText(control->quality());
    const QString fps = optionNumberText(control->fps());
    EXPECT_FALSE(quality.contains(u'.'));
    // Exactly two writes, in the order of the moves. Building the control writes nothing, so a
    // stored "50.0" or "high" is not rewritten until the user moves a slider.
    EXPECT_EQ(userDefaultWrites(),
              QStringList({QStringLiteral("main_set_user_default_option(custom_image_quality, %1)").arg(quality),
                           QStringLiteral("main_set_user_default_option(custom-fps, %1)").arg(fps)}));
    EXPECT_EQ(optionNumber(window.core.userDefaultOptions.value("custom_image_quality")), control->quality());
    EXPECT_EQ(optionNumber(window.core.userDefaultOptions.value("custom-fps")), control->fps());
}

INSTANTIATE_TEST_SUITE_P(CustomImageQualitySetting, BoundQuality, ::testing::ValuesIn(kBound));

// Each option is locked separately: fixing the frame rate leaves the quality slider free, and the
// other way round.
TEST_F(SettingWidgetsTest, AFixedUserDefaultLeavesItsSliderDisabled) {
    window.core.fixedOptions = {QStringLiteral("custom-fps")};
    std::unique_ptr<CustomImageQualityWidget> control(customImageQualitySetting(*window.context));
    EXPECT_TRUE(control->qualitySlider()->isEnabled());
    EXPECT_FALSE(control->fpsSlider()->isEnabled());
    window.core.fixedOptions = {QStringLiteral("custom_image_quality")};
    // A new control is built after the list of fixed options has changed. reset() evaluates its
    // argument first, so the old control is deleted only once the new one exists.
    control.reset(customImageQualitySetting(*window.context));
    EXPECT_FALSE(control->qualitySlider()->isEnabled());
    EXPECT_TRUE(control->fpsSlider()->isEnabled());
}

// The text typed, the speed held afterwards and the reports expected. An empty list means that the
// text changed nothing.
struct TypedCase {
    const char* typed;
    int held;
    std::vector<int> reported;
};

// The speed lives in a holder shared between the fixture and the control, so a test can read it
// even after the control is gone.
class TrackpadSpeed : public SettingWidgetsTest {
  protected:
    // Makes a fresh holder on each call, so one case cannot pass its speed on to the next. With
    // reporting off, the control receives an empty function.
    std::unique_ptr<TrackpadSpeedWidget> speed(int start, bool reporting = true) {
        value = std::make_shared<widgets::SimpleWrapper<int>>(widgets::SimpleWrapper<int>{start});
        std::function<void(int)> report;
        if (reporting) {
            report = [this](int v) { reported.push_back(v); };
        }
        return std::make_unique<TrackpadSpeedWidget>(*window.context, value, report);
    }
    // setText() alone does not emit editingFinished, so the signal is sent by hand to stand for
    // the user leaving the field.
    static void submit(TrackpadSpeedWidget& control, const char* text) {
        control.field()->setText(QString::fromLatin1(text));
        emit control.field()->editingFinished();
    }

    std::shared_ptr<widgets::SimpleWrapper<int>> value;
    std::vector<int> reported;
};

// Out-of-range numbers go to the nearest edge, 10 or 1000. Text that is not a number, and the 100
// already held, leave the holder alone and cause no report.
TEST_F(TrackpadSpeed, ATypedNumberIsHeldToItsRange) {
    // clang-format off
    const TypedCase cases[] = {
        {.typed = "5", .held = 10, .reported = {10}},
        {.typed = "5000", .held = 1000, .reported = {1000}},
        {.typed = "250", .held = 250, .reported = {250}},
        {.typed = "abc", .held = 100, .reported = {}},
        {.typed = "", .held = 100, .reported = {}},
        {.typed = "100", .held = 100, .reported = {}},
    };
    // clang-format on
    for (const TypedCase& c : cases) {
        // The vector belongs to the fixture and would otherwise still hold the reports of the case
        // before.
        reported.clear();
        auto control = speed(100);
        EXPECT_EQ(control->field()->text(), QStringLiteral("100"));
        submit(*control, c.typed);
        // The holder changes at once, before the clock has moved; the callback comes a second
        // later.
        EXPECT_EQ(value->value, c.held) << c.typed;
        window.timers.advance(999);
        EXPECT_TRUE(reported.empty()) << c.typed;
        window.timers.advance(1);
        EXPECT_EQ(reported, c.reported) << c.typed;
        if (!c.reported.empty()) {
            EXPECT_EQ(control->field()->text(), QString::number(c.held));
            // Position 0 stands for 10 and each step adds 10, so 250 is position 24 and 1000 is
            // position 99.
            EXPECT_EQ(control->slider()->value(), (c.held - 10) / 10);
        }
    }
}

// The second move replaces the first report, so 210 is never delivered. Holder and field follow
// each move at once.
TEST_F(TrackpadSpeed, MovesReportOnceASecondAfterTheLastEvenWhenTheControlIsGone) {
    auto control = speed(100);
    control->slider()->setValue(20);  // 210
    window.timers.advance(500);
    control->slider()->setValue(29);  // 300
    EXPECT_EQ(value->value, 300);
    EXPECT_EQ(control->field()->text(), QStringLiteral("300"));
    // Destroyed while the report is still waiting; the remaining second runs without the widget.
    control.reset();
    window.timers.advance(999);
    EXPECT_TRUE(reported.empty());
    window.timers.advance(1);
    EXPECT_EQ(reported, std::vector<int>{300});
}

// The callback is optional: typing still updates the holder, and after two seconds no timer is
// left waiting.
TEST_F(TrackpadSpeed, WithoutACallbackOnlyTheHolderChanges) {
    auto control = speed(100, false);
    submit(*control, "400");
    EXPECT_EQ(value->value, 400);
    window.timers.advance(2000);
    EXPECT_EQ(window.timers.pending(), 0u);
}

}  // namespace
}  // namespace quillmar::setting_widgets
