// The port and timeout rows of the Security tab over the fake core: the whole-text filter, the
// "Apply" button and when the row shows and reacts.

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "tests/ui/support/settings_test_window.h"
#include "ui/desktop/pages/settings/option_value_row.h"

namespace quillmar::desktop::settings {
namespace {

using testing::SettingsTestWindow;

// The switch option decides whether the row shows, the value option is the one "Apply" writes, and
// the hint becomes the field's placeholder.
const OptionValueRowSpec kPort{
    .switchOption = "direct-server", .valueOption = "direct-access-port", .label = "Port", .hint = "21118"};

class OptionValueRowTest : public ::testing::Test {
  protected:
    // Options must be in window.core before this call. Passing false for editable stands for a
    // locked tab.
    OptionValueRow* open(bool editable = true) {
        // Inside a shown parent, as in the tab: the row's own visibility is what it decides.
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        auto* row = new OptionValueRow(*window.context, kPort, editable);
        layout->addWidget(row);
        window.show(holder);
        SettingsTestWindow::settle();
        return row;
    }
    // Replaces the field's whole text in one edit, as a paste does.
    static void paste(OptionValueRow* row, const QString& text) {
        row->field()->selectAll();
        row->field()->insert(text);
    }

    SettingsTestWindow window;
};

// kept is the field's whole text after the paste. 65535 is the highest port that stays and 65536
// is emptied; "0" stays, but "0123" goes because of its leading zero.
struct FilterCase {
    const char* pasted;
    const char* kept;
};

// clang-format off
const FilterCase kFilter[] = {
    {"65536", ""}, {"0123", ""}, {"21118", "21118"}, {"abc", ""}, {"0", "0"}, {"65535", "65535"},
};
// clang-format on

TEST_F(OptionValueRowTest, AnEditThatIsNotAPortEmptiesTheField) {
    window.core.options.insert("direct-server", "Y");
    OptionValueRow* row = open();
    // The rows share one field, so each paste replaces what the row before left. After "21118" was
    // kept, "abc" must empty the field and not bring the earlier port back.
    for (const FilterCase& c : kFilter) {
        paste(row, QString::fromLatin1(c.pasted));
        EXPECT_EQ(row->field()->text(), QString::fromLatin1(c.kept)) << c.pasted;
    }
}

TEST_F(OptionValueRowTest, ApplyWaitsForAnEditAndStoresTheTextAsTypedOnce) {
    window.core.options.insert("direct-server", "Y");
    window.core.options.insert("direct-access-port", "21118");
    OptionValueRow* row = open();
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->field()->text(), QStringLiteral("21118"));
    EXPECT_EQ(row->field()->placeholderText(), QStringLiteral("21118"));
    EXPECT_TRUE(row->field()->isEnabled());
    // Loading the stored port into the field does not count as an edit.
    EXPECT_FALSE(row->apply()->isEnabled());

    // The caret stands behind the loaded 21118, so the key makes 211185. The filter judges that
    // whole text and drops all of it, not just the new digit. Emptying the field is still an edit,
    // so "Apply" wakes up.
    QTest::keyClicks(row->field(), "5");
    EXPECT_EQ(row->field()->text(), QString()) << "211185 is above 65535";
    EXPECT_TRUE(row->apply()->isEnabled());
    row->apply()->click();
    SettingsTestWindow::settle();
    // value() returns "absent" only when the key is missing, which tells a stored empty text from
    // a removed option.
    EXPECT_EQ(window.core.options.value("direct-access-port", "absent"), QString()) << "the empty text is stored";
    EXPECT_FALSE(row->apply()->isEnabled());

    // Typed key by key, so the filter must also accept each text on the way: 8, 80, 808 and 8080.
    QTest::keyClicks(row->field(), "8080");
    row->apply()->click();
    SettingsTestWindow::settle();
    EXPECT_EQ(window.core.options.value("direct-access-port"), QStringLiteral("8080"));
    EXPECT_FALSE(row->apply()->isEnabled());
}

TEST_F(OptionValueRowTest, TheSwitchTheLockAndAFixedValueDecideTheRow) {
    // shown is whether the row is visible, active whether the field and "Apply" can be used. A
    // locked or fixed row stays visible but inactive.
    struct Case {
        const char* name;
        const char* switchValue;
        bool editable;
        bool fixed;
        bool shown;
        bool active;
    };
    // clang-format off
    const Case cases[] = {
        {"SwitchOff",    "",  true,  false, false, false},
        {"SwitchN",      "N", true,  false, false, false},
        {"On",           "Y", true,  false, true,  true},
        {"Locked",       "Y", false, false, true,  false},
        {"FixedValue",   "Y", true,  true,  true,  false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one core: insert() overwrites the switch of the row before, and the fixed
        // options are cleared so that they don't leak into a later row.
        window.core.options.insert("direct-server", c.switchValue);
        window.core.fixedOptions.clear();
        if (c.fixed) {
            window.core.fixedOptions << "direct-access-port";
        }
        OptionValueRow* row = open(c.editable);
        EXPECT_EQ(row->isVisible(), c.shown);
        EXPECT_EQ(row->field()->isEnabled(), c.active);
        // insert() from code changes the text of a disabled or hidden field too, so this shows
        // that an edit alone doesn't enable "Apply" on an inactive row.
        paste(row, "1");
        EXPECT_EQ(row->apply()->isEnabled(), c.active);
    }
}

}  // namespace
}  // namespace quillmar::desktop::settings
