// The Display tab over the test core: which cards and choices it shows for what the core holds,
// and what its controls store.

#include "ui/desktop/pages/settings/display_tab.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QSlider>

#include <memory>
#include <ostream>

#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/setting_widgets.h"
#include "ui/desktop/pages/desktop_setting_page.h"

namespace quillmar::desktop::settings {
namespace {

using quillmar::testing::WidgetTestWindow;

// Drives the whole tab over the test core: a test sets the core's answers and stored options,
// calls open(), finds cards and controls by name and clicks them, then reads the core and the tab
// again. A radio click replaces the cards, so after it the tests look widgets up anew. Choices go
// to the user default options, except for the privacy mode, which is a global option. window is
// declared before tab, so the tab is destroyed first, while the context it was built on still
// exists.
class DisplayTabTest : public ::testing::Test {
  protected:
    // May be called several times in one test. reset() deletes the former tab, so pointers to its
    // widgets are invalid afterwards, and the new tab shows what the core holds by then.
    void open() {
        tab.reset(displayTab(*window.context));
        tab->resize(700, 900);
        tab->show();
        WidgetTestWindow::settle();
    }
    // The card of an option key, found by its title.
    QWidget* card(const QString& key) const {
        // The cards are named after their titles and not after their option keys, hence this
        // table. A key that is not listed gives an empty title and so finds no card by its title;
        // a test for another card needs an entry here.
        static const QMap<QString, QString> kTitles = {
            {"view_style", "Default View Style"},      {"image_quality", "Default Image Quality"},
            {"codec-preference", "Default Codec"},     {"trackpad-speed", "Default trackpad speed"},
            {"privacy-mode-impl-key", "Privacy mode"}, {"other", "Other Default Options"}};
        return tab->findChild<QWidget*>(QStringLiteral("settingsCard:") + kTitles.value(key));
    }
    QStringList radioValues(const QString& key) const {
        QStringList values;
        // With an empty name the lookup is by type alone, so this gathers the card's radios
        // whatever they are called. The tests compare the result as a list, which makes the order
        // count.
        for (const Radio* radio : testing::widgetsNamed<Radio>(card(key), QString())) {
            values << radio->value();
        }
        return values;
    }
    Radio* radio(const QString& key, const QString& value) const {
        return testing::widgetNamed<Radio>(card(key), QStringLiteral("settingsRadio:") + value);
    }
    // The boxes are told apart by their option key. Null means that the card has no box for it.
    OptionCheckBox* otherBox(const QString& key) const {
        for (OptionCheckBox* box : testing::widgetsNamed<OptionCheckBox>(card(QStringLiteral("other")), QString())) {
            if (box->key() == key) return box;
        }
        return nullptr;
    }

    WidgetTestWindow window;
    std::unique_ptr<QWidget> tab;
};

struct QualityCase {
    const char* stored;
    bool sliders;
};

TEST_F(DisplayTabTest, OnlyACustomImageQualityShowsTheSliders) {
    // The stored text has to match exactly: a capital letter or a trailing space is not "custom",
    // and no sliders appear.
    const QualityCase cases[] = {{"custom", true}, {"best", false},   {"low", false},
                                 {"", false},      {"Custom", false}, {"custom ", false}};
    for (const QualityCase& c : cases) {
        // Assigning the whole map drops what the round before had stored.
        window.core.userDefaultOptions = {{"image_quality", c.stored}};
        open();
        auto* sliders = testing::widgetNamed<setting_widgets::CustomImageQualityWidget>(card("image_quality"),
                                                                                        "customImageQualityWidget");
        EXPECT_EQ(sliders != nullptr, c.sliders) << c.stored;
        for (const QString& value : radioValues("image_quality")) {
            // A radio is checked only if its value equals the stored text. With a text that no
            // radio has, such as "Custom", each of them must be unchecked; the tab does not fall
            // back to another choice.
            EXPECT_EQ(radio("image_quality", value)->button()->isChecked(), value == QLatin1String(c.stored))
                << c.stored << " " << value.toStdString();
        }
    }
}

TEST_F(DisplayTabTest, ChoosingCustomStoresItAndShowsTheSliders) {
    window.core.userDefaultOptions = {{"image_quality", "balanced"}};
    open();
    radio("image_quality", "custom")->button()->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.userDefaultOptions.value("image_quality"), QStringLiteral("custom"));
    // The sliders were not there when the tab was opened on "balanced", so they must come from the
    // update after the click.
    EXPECT_NE(testing::widgetNamed<setting_widgets::CustomImageQualityWidget>(card("image_quality"),
                                                                              "customImageQualityWidget"),
              nullptr);
    // The radios are looked up again here, because those from before the click belong to the
    // replaced card.
    EXPECT_TRUE(radio("image_quality", "custom")->button()->isChecked());
    EXPECT_FALSE(radio("image_quality", "balanced")->button()->isChecked());
}

TEST_F(DisplayTabTest, AFixedCodecDisablesEveryCodecRadioHardwareIncluded) {
    window.core.supportedHwdecodings = QStringLiteral(R"({"h264": true, "h265": true})");
    window.core.fixedOptions = {QStringLiteral("codec-preference")};
    window.core.userDefaultOptions = {{"codec-preference", "vp9"}};
    open();
    // An assertion, since an empty list would let the loop below pass without checking a single
    // radio.
    ASSERT_EQ(radioValues("codec-preference"), QStringList({"auto", "vp8", "vp9", "av1", "h264", "h265"}));
    for (const QString& value : radioValues("codec-preference")) {
        EXPECT_FALSE(radio("codec-preference", value)->button()->isEnabled()) << value.toStdString();
    }
    EXPECT_TRUE(radio("codec-preference", "vp9")->button()->isChecked());
    // click() does nothing on a disabled button, so the stored vp9 has to survive it.
    radio("codec-preference", "h264")->button()->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.userDefaultOptions.value("codec-preference"), QStringLiteral("vp9"));
    // Fixing an option locks only its own card; the view style can still be changed.
    EXPECT_TRUE(radio("view_style", "original")->button()->isEnabled());
}

TEST_F(DisplayTabTest, TheCodecCardOffersTheHardwareTheCoreDecodes) {
    const std::pair<const char*, QStringList> cases[] = {
        {R"({"h264": true})", {"auto", "vp8", "vp9", "av1", "h264"}},
        {R"({"h264": false, "h265": true})", {"auto", "vp8", "vp9", "av1", "h265"}},
        {"not json", {"auto", "vp8", "vp9", "av1"}},
    };
    // Each answer is set before a new open(), because the choices are worked out from it when the
    // tab is built. The text that is not JSON leaves the card with its four basic choices.
    for (const auto& [answer, values] : cases) {
        window.core.supportedHwdecodings = QString::fromLatin1(answer);
        open();
        EXPECT_EQ(radioValues("codec-preference"), values) << answer;
    }
}

TEST_F(DisplayTabTest, ARadioStoresItsValueAndTheTabShowsWhatIsStored) {
    open();
    EXPECT_FALSE(radio("view_style", "adaptive")->button()->isChecked());
    // Kept only to compare addresses later. The card is replaced after the click, so this pointer
    // must not be used to reach into it.
    QWidget* before = card("view_style");
    radio("view_style", "adaptive")->button()->click();
    WidgetTestWindow::settle();
    // Comparing the whole list also proves that one click writes once.
    EXPECT_EQ(window.core.calls.filter("main_set_user_default_option"),
              QStringList{"main_set_user_default_option(view_style, adaptive)"});
    EXPECT_NE(card("view_style"), before);
    EXPECT_TRUE(radio("view_style", "adaptive")->button()->isChecked());
    EXPECT_FALSE(radio("view_style", "original")->button()->isChecked());
}

// stored and defaultImpl decide together which radio is checked. A stored "virtual" wins over the
// default "mag", and with nothing stored the default "virtual" is taken.
struct PrivacyCase {
    const char* label;
    const char* offered;
    const char* stored;
    const char* defaultImpl;
    const char* selected;  // none: no card
};
void PrintTo(const PrivacyCase& c, std::ostream* os) { *os << c.label; }

// clang-format off
const PrivacyCase kPrivacy[] = {
    {.label = "one implementation shows no card", .offered = R"([["mag", "Mag"]])", .stored = "mag",
     .defaultImpl = "mag", .selected = nullptr},
    {.label = "an invalid list shows no card", .offered = "[[", .stored = "", .defaultImpl = "mag",
     .selected = nullptr},
    {.label = "two show the stored one", .offered = R"([["mag", "Mag"], ["virtual", "Virtual"]])",
     .stored = "virtual", .defaultImpl = "mag", .selected = "virtual"},
    {.label = "none stored shows the core's default", .offered = R"([["mag", "Mag"], ["virtual", "Virtual"]])",
     .stored = "", .defaultImpl = "virtual", .selected = "virtual"},
};
// clang-format on

class DisplayPrivacy : public DisplayTabTest, public ::testing::WithParamInterface<PrivacyCase> {};

TEST_P(DisplayPrivacy, ShowsTheImplementationsOffered) {
    const PrivacyCase& c = GetParam();
    window.core.supportedPrivacyModeImpls = QString::fromLatin1(c.offered);
    window.core.options = {{"privacy-mode-impl-key", c.stored}};
    window.core.defaultPrivacyModeImpl = QString::fromLatin1(c.defaultImpl);
    open();
    QWidget* privacy = card("privacy-mode-impl-key");
    // Compares presence with presence. It is an assertion, so the radios below are not looked for
    // in a card that is missing.
    ASSERT_EQ(privacy != nullptr, c.selected != nullptr);
    if (c.selected) {
        EXPECT_EQ(radioValues("privacy-mode-impl-key"), QStringList({"mag", "virtual"}));
        EXPECT_TRUE(radio("privacy-mode-impl-key", c.selected)->button()->isChecked());
    }
}

INSTANTIATE_TEST_SUITE_P(DisplayTab, DisplayPrivacy, ::testing::ValuesIn(kPrivacy));

TEST_F(DisplayTabTest, ChoosingAPrivacyModeStoresTheGlobalOption) {
    window.core.supportedPrivacyModeImpls = QStringLiteral(R"([["mag", "Mag"], ["virtual", "Virtual"]])");
    window.core.defaultPrivacyModeImpl = QStringLiteral("mag");
    open();
    radio("privacy-mode-impl-key", "virtual")->button()->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.options.value("privacy-mode-impl-key"), QStringLiteral("virtual"));
    // Nothing may land among the user defaults, where the other cards of this tab store their
    // choices.
    EXPECT_TRUE(window.core.userDefaultOptions.isEmpty());
    EXPECT_TRUE(radio("privacy-mode-impl-key", "virtual")->button()->isChecked());
}

TEST_F(DisplayTabTest, TheTrackpadSpeedShowsTheStoredWholeNumberAndStoresASettledOne) {
    const std::pair<const char*, const char*> shown[] = {{"abc", "100"}, {"", "100"}, {"250", "250"}};
    // The last round leaves 250 stored and its tab open, and the steps after the loop start from
    // there.
    for (const auto& [stored, text] : shown) {
        window.core.userDefaultOptions = {{"trackpad-speed", stored}};
        open();
        EXPECT_EQ(card("trackpad-speed")->findChild<QLineEdit*>("trackpadSpeedField")->text(),
                  QString::fromLatin1(text))
            << stored;
    }
    QWidget* before = card("trackpad-speed");
    // The slider counts in steps and not in speeds: position 29 is stored as 300 below.
    card("trackpad-speed")->findChild<QSlider*>("trackpadSpeedSlider")->setValue(29);  // 300
    // The new speed is written 1000 ms after the change. At 999 ms the core still holds 250, and
    // one more millisecond brings the 300.
    window.timers.advance(999);
    EXPECT_EQ(window.core.userDefaultOptions.value("trackpad-speed"), QStringLiteral("250"));
    window.timers.advance(1);
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.userDefaultOptions.value("trackpad-speed"), QStringLiteral("300"));
    // Stored without building the tab again.
    EXPECT_EQ(card("trackpad-speed"), before);
}

// checkedBefore is how the stored text reads when the tab opens, and storedAfter is what a single
// click leaves in the core. The row with "N" shows that it reads as off, like the empty text, so
// that click ticks the box and stores "Y".
struct OtherCase {
    const char* label;
    const char* key;
    const char* stored;
    bool customClient;
    bool checkedBefore;
    const char* storedAfter;
};
void PrintTo(const OtherCase& c, std::ostream* os) { *os << c.label; }

// clang-format off
const OtherCase kOther[] = {
    {.label = "unticking file copy stores N", .key = "enable-file-copy-paste", .stored = "Y", .customClient = false,
     .checkedBefore = true, .storedAfter = "N"},
    {.label = "unticking another stores the empty text", .key = "show_remote_cursor", .stored = "Y",
     .customClient = false, .checkedBefore = true, .storedAfter = ""},
    {.label = "unticking in a customised build stores N", .key = "show_remote_cursor", .stored = "Y",
     .customClient = true, .checkedBefore = true, .storedAfter = "N"},
    {.label = "ticking stores Y", .key = "view_only", .stored = "", .customClient = false, .checkedBefore = false,
     .storedAfter = "Y"},
    {.label = "N reads as off", .key = "i444", .stored = "N", .customClient = false, .checkedBefore = false,
     .storedAfter = "Y"},
};
// clang-format on

class DisplayOther : public DisplayTabTest, public ::testing::WithParamInterface<OtherCase> {};

TEST_P(DisplayOther, ATickStoresWhatTheBuildExpects) {
    const OtherCase& c = GetParam();
    // The kind of build decides what unticking stores: for show_remote_cursor the same click gives
    // the empty text in an ordinary build and "N" in a customised one.
    window.core.customClient = c.customClient;
    window.core.userDefaultOptions = {{c.key, c.stored}};
    open();
    OptionCheckBox* box = otherBox(c.key);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->checked(), c.checkedBefore);
    box->box()->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.userDefaultOptions.value(c.key), QLatin1String(c.storedAfter));
    // This uses the pointer taken before the click. A tick changes the box in place, whereas
    // choosing a radio replaces its card.
    EXPECT_EQ(box->checked(), QLatin1String(c.storedAfter) == QLatin1String("Y"));
}

INSTANTIATE_TEST_SUITE_P(DisplayTab, DisplayOther, ::testing::ValuesIn(kOther));

TEST_F(DisplayTabTest, TheOtherOptionsFollowTheListAndAFixedOneDoesNotReact) {
    window.core.fixedOptions = {QStringLiteral("disable_audio")};
    window.core.userDefaultOptions = {{"disable_audio", "Y"}};
    open();
    QStringList keys;
    // Both sides are compared as lists, so a missing box and a changed order each fail. The
    // expected keys come from otherDefaultSettings() itself, so a new setting needs no change
    // here.
    for (const OptionCheckBox* box : testing::widgetsNamed<OptionCheckBox>(card(QStringLiteral("other")), QString())) {
        keys << box->key();
    }
    QStringList listed;
    for (const setting_widgets::DefaultSetting& setting : setting_widgets::otherDefaultSettings()) {
        listed << QString::fromLatin1(setting.key);
    }
    EXPECT_EQ(keys, listed);
    OptionCheckBox* mute = otherBox(QStringLiteral("disable_audio"));
    EXPECT_FALSE(mute->active());
    // A click on a fixed option may change neither side: the core keeps "Y" and the box keeps its
    // tick.
    mute->box()->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.userDefaultOptions.value("disable_audio"), QStringLiteral("Y"));
    EXPECT_TRUE(mute->checked());
}

}  // namespace
}  // namespace quillmar::desktop::settings
