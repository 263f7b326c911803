/*
 * Checks the rules that turn a message box type, title, link and options into buttons, keys, icon
 * and colour, and those that prepare its texts. The type is a text of joined words, and
 * msgBoxLayout, msgboxIcon and msgboxColor each read it on their own, so one type can draw its
 * icon from one word and its colour from another. The remaining tests cover what submitting does
 * to the session, the tag of a box, translation by pieces and the cutting out of links. All of it
 * is tested without opening a window.
 */
#include "ui/common/msgbox_rules.h"

#include <gtest/gtest.h>

namespace quillmar::common {
namespace {

using B = MsgBoxButton;

// In each row enter goes with an OK button and escape with a Cancel button, so a box that has just
// Close answers to neither key.
struct TypeCase {
    const char* type;
    std::vector<MsgBoxButton> buttons;
    bool enter;
    bool escape;
    MsgBoxIcon icon;
    quint32 color;
};

class MsgBoxTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(MsgBoxTypeTest, TheTypeWordDecidesButtonsKeysAndIcon) {
    const TypeCase& c = GetParam();
    // With no link, no options and a neutral title, no button can come from anywhere but the type.
    const MsgBoxLayout layout = msgBoxLayout(c.type, "Title", "", {});
    EXPECT_EQ(layout.buttons, c.buttons);
    EXPECT_EQ(layout.enterSubmits, c.enter);
    EXPECT_EQ(layout.escapeCancels, c.escape);
    EXPECT_EQ(msgboxIcon(c.type), c.icon);
    EXPECT_EQ(msgboxColor(c.type), c.color);
}

constexpr quint32 kBlue = 0xFF2C8CFF, kRed = 0xFFE04F5F, kGreen = 0xFF32BEA6, kPurple = 0xFFAD448E;

// The words nook, nocancel and hasclose work in either order. "re-input-password" contains
// "input-password" but must get the red cancel icon, not the purple without an icon, so the longer
// word has to win. Types without a word for a colour stay blue.
INSTANTIATE_TEST_SUITE_P(
    Types, MsgBoxTypeTest,
    ::testing::Values(
        TypeCase{"error", {B::OK}, true, false, MsgBoxIcon::Cancel, kRed},
        TypeCase{"nocancel-error", {B::OK}, true, false, MsgBoxIcon::Cancel, kRed},
        TypeCase{"elevation-error", {B::OK}, true, false, MsgBoxIcon::Cancel, kRed},
        TypeCase{"success", {B::Cancel}, false, true, MsgBoxIcon::CheckCircle, kGreen},
        TypeCase{"info", {B::Cancel, B::OK}, true, true, MsgBoxIcon::Info, kBlue},
        TypeCase{"connecting", {B::Cancel}, false, true, MsgBoxIcon::None, kBlue},
        TypeCase{"restarting", {B::OK}, true, false, MsgBoxIcon::None, kBlue},
        TypeCase{"custom-nocancel", {B::OK}, true, false, MsgBoxIcon::None, kBlue},
        TypeCase{"custom-nocancel-info", {B::OK}, true, false, MsgBoxIcon::Info, kBlue},
        TypeCase{"custom-nook-nocancel-hasclose", {B::Close}, false, false, MsgBoxIcon::None, kBlue},
        TypeCase{"custom-nocancel-nook-hasclose", {B::Close}, false, false, MsgBoxIcon::None, kBlue},
        TypeCase{"custom-nook-nocancel-hasclose-info", {B::Close}, false, false, MsgBoxIcon::Info, kBlue},
        TypeCase{"custom-nook-nocancel-hasclose-error", {B::Close}, false, false, MsgBoxIcon::Cancel, kRed},
        TypeCase{"wait-remote-accept-nook", {B::Cancel}, false, true, MsgBoxIcon::HourglassTop, kBlue},
        TypeCase{"wait-uac", {B::Cancel, B::OK}, true, true, MsgBoxIcon::HourglassTop, kBlue},
        TypeCase{"on-uac", {B::Cancel, B::OK}, true, true, MsgBoxIcon::AdminPanelSettings, kBlue},
        TypeCase{"on-foreground-elevated", {B::Cancel, B::OK}, true, true, MsgBoxIcon::AdminPanelSettings, kBlue},
        TypeCase{"re-input-password", {B::Cancel, B::OK}, true, true, MsgBoxIcon::Cancel, kRed},
        TypeCase{"input-password", {B::Cancel, B::OK}, true, true, MsgBoxIcon::None, kPurple},
        TypeCase{"custom-os-password", {B::Cancel, B::OK}, true, true, MsgBoxIcon::None, kPurple},
        // The info icon wins over success, while the colour stays the green of success.
        TypeCase{"success-info", {B::Cancel, B::OK}, true, true, MsgBoxIcon::Info, kGreen},
        // "success" only removes OK as the whole type; inside it still picks the icon.
        TypeCase{"success-error", {B::OK}, true, false, MsgBoxIcon::CheckCircle, kGreen}));

TEST(MsgBoxLayout, AnExplicitCancelFlagOverridesTheTypeWord) {
    // Left to itself "error" shows OK alone; the flag true adds Cancel. The next line goes the
    // other way, as false takes Cancel from "info". An empty flag leaves the choice to the type.
    EXPECT_EQ(msgBoxLayout("error", "", "", {true, false, {}, {}}).buttons, (std::vector{B::Cancel, B::OK}));
    EXPECT_EQ(msgBoxLayout("info", "", "", {false, false, {}, {}}).buttons, (std::vector{B::OK}));
}

TEST(MsgBoxLayout, LinkAndReconnectComeFirst) {
    // The options are, in order, the cancel flag, whether a reconnect action exists, the reconnect
    // timeout and the submit timeout. The order of the buttons counts here too, not just which
    // ones there are.
    const MsgBoxLayout layout = msgBoxLayout("error-hasclose", "Connection Error", "https://x", {{}, true, 5, {}});
    EXPECT_EQ(layout.buttons, (std::vector{B::JumpLink, B::Reconnect, B::Close, B::OK}));
    // Reconnect needs the action, the title and the timeout together.
    EXPECT_EQ(msgBoxLayout("error", "Other", "", {{}, true, 5, {}}).buttons, (std::vector{B::OK}));
    EXPECT_EQ(msgBoxLayout("error", "Connection Error", "", {{}, true, {}, {}}).buttons, (std::vector{B::OK}));
    EXPECT_EQ(msgBoxLayout("error", "Connection Error", "", {{}, false, 5, {}}).buttons, (std::vector{B::OK}));
}

TEST(MsgBoxLayout, ASubmitTimeoutMakesOkCountDown) {
    EXPECT_TRUE(msgBoxLayout("info", "", "", {{}, false, {}, 3}).okCountsDown);
    EXPECT_FALSE(msgBoxLayout("info", "", "", {}).okCountsDown);
    // "connecting" has no OK button, so the timeout of 3 has nothing to count down on.
    EXPECT_FALSE(msgBoxLayout("connecting", "", "", {{}, false, {}, 3}).okCountsDown);
}

TEST(MsgBoxSubmit, ClosesTheSessionUnlessCustomOrPortForward) {
    // The second argument marks a port forward. Such a session stays open even for "error", and a
    // custom type keeps it open without that mark.
    EXPECT_TRUE(msgBoxSubmitClosesSession("error", false));
    EXPECT_FALSE(msgBoxSubmitClosesSession("error", true));
    EXPECT_FALSE(msgBoxSubmitClosesSession("custom-nocancel", false));
}

TEST(MsgBoxTag, JoinsTheFiveTextsWithDashes) {
    // The empty last text still gets its dash, so the tag ends in one.
    EXPECT_EQ(msgBoxTag("sid", "error", "Connection Error", "text", ""),
              QStringLiteral("sid-error-Connection Error-text-"));
}

// Stands in for the translator and puts brackets around each key it is given, which makes visible
// where the text was cut.
QString bracket(const QString& key) { return u'[' + key + u']'; }

TEST(MsgBoxText, TranslatesErrorsPieceByPieceAndTipsAsKeyAndRest) {
    // The parts around the colon are looked up separately and joined again, so a known beginning
    // can be translated whatever reason follows it.
    EXPECT_EQ(translateMsgBoxText("Failed to connect: timeout", bracket),
              QStringLiteral("[Failed to connect]: [timeout]"));
    EXPECT_EQ(translateMsgBoxText("abc_tip more words", bracket), QStringLiteral("[abc_tip] [more words]"));
    EXPECT_EQ(translateMsgBoxText("abc_tip", bracket), QStringLiteral("[abc_tip]"));
    // A colon alone does not split a text: this one goes to the translator whole.
    EXPECT_EQ(translateMsgBoxText("plain words: here", bracket), QStringLiteral("[plain words: here]"));
    EXPECT_EQ(translateMsgBoxText("Failed", bracket), QStringLiteral("[Failed]"));
}

TEST(DialogText, CutsLinksOutAndDropsSentencePunctuationFromTheirUrls) {
    // The shown text of a link keeps its comma or full stop, while the URL to open drops it. Put
    // together, the pieces give the input again, so nothing gets lost on screen.
    const auto pieces = dialogTextPieces("See https://a.example/x, then http://b.example/y.");
    // Must stop the test on a wrong count, because the lines below index up to 3.
    ASSERT_EQ(pieces.size(), 4);
    EXPECT_EQ(pieces[0], (DialogTextPiece{"See ", false, {}}));
    EXPECT_EQ(pieces[1], (DialogTextPiece{"https://a.example/x,", true, QUrl("https://a.example/x")}));
    EXPECT_EQ(pieces[2], (DialogTextPiece{" then ", false, {}}));
    EXPECT_EQ(pieces[3], (DialogTextPiece{"http://b.example/y.", true, QUrl("http://b.example/y")}));
    EXPECT_EQ(dialogTextPieces("no links"), (QList<DialogTextPiece>{{"no links", false, {}}}));
}

}  // namespace
}  // namespace quillmar::common
