// The peer cards: their texts and sizes, the password key, the window's card size, and what a
// double-click and a click do.

#include "ui/common/widgets/peers/peer_card.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/widgets/peers/peer_views_fixture.h"
#include "ui/common/widgets/peers/peer_card_rules.h"

namespace {

using namespace quillmar;
using model::Peer;
using model::PeerTabIndex;
using peer_card::PeerUiType;
namespace harness = quillmar::testing;

// One case for peer_card::userLine. hide is false unless a row sets it, so the rows that hide the
// user name stand out in the table.
struct UserLineRow {
    std::string label;
    QString username;
    QString hostname;
    bool hide = false;
    QString line;
};

// GoogleTest finds this overload through the row's namespace and prints the label in failure
// messages. Without it, a failing row would be shown as raw bytes.
void PrintTo(const UserLineRow& row, std::ostream* os) { *os << row.label; }

class UserLine : public ::testing::TestWithParam<UserLineRow> {};

TEST_P(UserLine, JoinsUserAndHostOnlyWhenBothAreThere) {
    const UserLineRow& row = GetParam();
    const Peer peer{.id = "1", .username = row.username, .hostname = row.hostname};
    EXPECT_EQ(peer_card::userLine(peer, row.hide), row.line);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, UserLine, ::testing::Values(
    UserLineRow{.label = "UserOnly",       .username = "ann", .hostname = "",    .line = "ann"},
    UserLineRow{.label = "HostOnly",       .username = "",    .hostname = "box", .line = "box"},
    UserLineRow{.label = "Both",           .username = "ann", .hostname = "box", .line = "ann@box"},
    UserLineRow{.label = "Neither",        .username = "",    .hostname = "",    .line = ""},
    UserLineRow{.label = "HiddenUser",     .username = "ann", .hostname = "box", .hide = true, .line = "box"},
    UserLineRow{.label = "HiddenNoHost",   .username = "ann", .hostname = "",    .hide = true, .line = ""}),
    harness::ByLabel());
// clang-format on

TEST(PeerCardTexts, TheNameIsTheAliasElseTheIdInGroupsOfThree) {
    // With no alias the digits are split into threes: "123456789" becomes "123 456 789".
    EXPECT_EQ(peer_card::cardName(Peer{.id = "123456789"}), "123 456 789");
    // An alias replaces the ID entirely and is not itself grouped.
    EXPECT_EQ(peer_card::cardName(Peer{.id = "123456789", .alias = "office"}), "office");
}

TEST(PeerCardTexts, ThirtyTagsGiveTwentyFiveColoursInTagOrderAndATooltipOfAllThirty) {
    Peer peer{.id = "1"};
    // The tags are t0 to t29, and the colour callback below drops the "t" and reads the rest as a
    // number. Each colour therefore tells which tag it came from: t7 gives 7, so a wrong order or
    // a skipped tag shows up in the loop.
    for (int i = 0; i < 30; ++i) peer.tags << QString("t%1").arg(i);
    const QList<quint32> colors = peer_card::tagColors(peer, [](const QString& tag) { return tag.mid(1).toUInt(); });
    // This has to be an ASSERT: the loop reads 25 entries, and a shorter list would be indexed
    // past its end.
    ASSERT_EQ(colors.size(), 25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(colors[i], static_cast<quint32>(i));
    // The callback puts the key in brackets, so "[Tags]" in the result proves that the heading
    // went through the translation callback while the tags themselves did not.
    const QString tip = peer_card::tagTooltip(peer, [](const QString& key) { return "[" + key + "]"; });
    EXPECT_TRUE(tip.startsWith("[Tags]: t0, t1, "));
    // The limit of 25 holds for the colours alone; the tooltip still ends with the thirtieth tag.
    EXPECT_TRUE(tip.endsWith(", t29"));
    // A peer without tags gets an empty tooltip, not a bare "Tags" heading. QString compares null
    // and empty as equal, so either form passes.
    EXPECT_EQ(peer_card::tagTooltip(Peer{.id = "1"}, [](const QString& key) { return key; }), QString());
}

TEST(PeerCardTexts, TheStoredCardTypeAndTheSizes) {
    // An option that was never stored reads as an empty string and means grid, the same as "0".
    EXPECT_EQ(peer_card::peerUiTypeFromOption(""), PeerUiType::grid);
    EXPECT_EQ(peer_card::peerUiTypeFromOption("0"), PeerUiType::grid);
    EXPECT_EQ(peer_card::peerUiTypeFromOption("1"), PeerUiType::tile);
    EXPECT_EQ(peer_card::peerUiTypeFromOption("2"), PeerUiType::list);
    // A number outside the known types is no error; it falls through to list.
    EXPECT_EQ(peer_card::peerUiTypeFromOption("7"), PeerUiType::list);
    EXPECT_EQ(peer_card::peerUiTypeText(PeerUiType::tile), "PeerUiType.tile");
    // The second argument is the available width. Grid and tile ignore the 900 and keep their
    // fixed 220, while list takes the whole width and fixes just its height.
    EXPECT_EQ(peer_card::cardSize(PeerUiType::grid, 900), QSize(220, 140));
    EXPECT_EQ(peer_card::cardSize(PeerUiType::tile, 900), QSize(220, 42));
    EXPECT_EQ(peer_card::cardSize(PeerUiType::list, 900), QSize(900, 45));
}

// One case for peer_card::connectOptions. The defaults describe a connection that carries no
// password, so a row with a password but no sent value says that the password must be held back.
struct ConnectRow {
    std::string label;
    PeerTabIndex tab;
    bool personal = false;
    QString password{};
    QString sent{};
    bool shared = false;
};

void PrintTo(const ConnectRow& row, std::ostream* os) { *os << row.label; }

class ConnectPassword : public ::testing::TestWithParam<ConnectRow> {};

TEST_P(ConnectPassword, OnlyASharedBooksPeerBringsItsPasswordMarkedShared) {
    const ConnectRow& row = GetParam();
    const Peer peer{.id = "1", .password = row.password};
    const common::ConnectOptions options =
        peer_card::connectOptions(row.tab, peer, row.personal, {.isFileTransfer = true});
    // The comparison is between optionals, and an unset optional does not equal one holding an
    // empty string. For a personal book, a recent peer or a group peer the function must therefore
    // set the password to "" and the shared mark to false, not leave them unset.
    EXPECT_EQ(options.password, std::optional<QString>(row.sent));
    EXPECT_EQ(options.isSharedPassword, std::optional<bool>(row.shared));
    // The caller's own options must survive: the file transfer flag passed in comes back set, and
    // the camera flag that was not passed stays false.
    EXPECT_TRUE(options.isFileTransfer);
    EXPECT_FALSE(options.isViewCamera);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ConnectPassword, ::testing::Values(
    ConnectRow{.label = "SharedBook",         .tab = PeerTabIndex::ab,     .password = "pw", .sent = "pw", .shared = true},
    ConnectRow{.label = "SharedBookNoPass",   .tab = PeerTabIndex::ab},
    ConnectRow{.label = "PersonalBook",       .tab = PeerTabIndex::ab,     .personal = true, .password = "pw"},
    ConnectRow{.label = "Recent",             .tab = PeerTabIndex::recent, .password = "pw"},
    ConnectRow{.label = "Group",              .tab = PeerTabIndex::group,  .password = "pw"}),
    harness::ByLabel());
// clang-format on

TEST(PeerCardTexts, TheKeyShowsOnlyInTheAddressBookTabOfASharedBookForAPeerWithAPassword) {
    // The arguments are the current tab, where 3 is the address book, whether the book is
    // personal, and the peer. Each refusal below changes one of them from the accepted case, so
    // every condition is shown to matter by itself.
    const Peer withPassword{.id = "1", .password = "pw"};
    EXPECT_TRUE(peer_card::shouldBuildPasswordIcon(3, false, withPassword));
    EXPECT_FALSE(peer_card::shouldBuildPasswordIcon(3, true, withPassword));
    EXPECT_FALSE(peer_card::shouldBuildPasswordIcon(0, false, withPassword));
    EXPECT_FALSE(peer_card::shouldBuildPasswordIcon(3, false, Peer{.id = "1"}));
}

// Builds real cards on the fixture's window. Tests look for child widgets inside the card they got
// back and not under root, so several cards in one test do not get mixed up.
class PeerCardView : public harness::PeerViewsTest {
  public:
    explicit PeerCardView(bool mainWindow = true) : PeerViewsTest(mainWindow) {}

    peer_card::PeerCard* card(Peer peer, PeerTabIndex tab = PeerTabIndex::recent) {
        auto* made = new peer_card::PeerCard(*instance, std::move(peer), tab, {}, &root);
        // The size follows the card type that the card itself reports, so a test that wants
        // another type has to set it before calling this. The width of 600 matters to list cards.
        made->resize(peer_card::cardSize(made->uiType(), 600));
        made->show();
        settle();
        return made;
    }
    static QString text(QWidget* card, const char* name) {
        auto* label = harness::widgetNamed<QLabel>(card, name);
        return label ? label->text() : QStringLiteral("<none>");
    }
};

TEST_F(PeerCardView, AnAliasWithMarkupShowsLiterallyAndTheTooltipIsEscaped) {
    books->colors = {{"<i>t</i>", 0xFFFF0000}};
    peer_card::PeerCard* shown = card(Peer{.id = "1", .alias = "<b>x</b>", .tags = {"<i>t</i>"}});
    auto* name = harness::widgetNamed<QLabel>(shown, "peerCardName");
    ASSERT_NE(name, nullptr);
    // The format has to be checked as well as the text. QLabel by default guesses whether its text
    // is rich, and text() returns the same "<b>x</b>" even when the label draws a bold x.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), "<b>x</b>");
    // A Qt tooltip has no plain text setting and renders anything that looks like rich text, so
    // markup in a tag has to be escaped before it gets there.
    EXPECT_TRUE(shown->toolTip().contains("&lt;i&gt;t&lt;/i&gt;")) << shown->toolTip().toStdString();
    EXPECT_FALSE(shown->toolTip().contains("<i>"));
}

TEST_F(PeerCardView, TheHideUsernameOptionIsReadOnceForTheWindow) {
    script.buildinOptions["hide-username-on-card"] = "Y";
    EXPECT_EQ(text(card(Peer{.id = "1", .username = "ann", .hostname = "box"}), "peerCardUser"), "box");
    script.buildinOptions["hide-username-on-card"] = "";
    // The option has been cleared by now, yet the second card still hides the user, because the
    // value read for the first card is kept. A fresh read for each card would give "ann@box" here.
    EXPECT_EQ(text(card(Peer{.id = "2", .username = "ann", .hostname = "box"}), "peerCardUser"), "box");
}

TEST_F(PeerCardView, TheCardFollowsTheWindowsCardSizeAndDrawsOneDotPerTag) {
    peer_card::PeerCard* shown = card(Peer{.id = "1", .tags = {"a", "b"}});
    EXPECT_EQ(shown->uiType(), PeerUiType::grid);
    EXPECT_NE(harness::widgetNamed<QWidget>(shown, "peerCardTags"), nullptr);
    // The size belongs to the window, not to one card: a card already on screen changes with it,
    // and a card made later starts with it.
    peer_card::peerCardUiType(*instance).set(PeerUiType::list);
    EXPECT_EQ(shown->uiType(), PeerUiType::list);
    // A rebuild that added the new layout without removing the old one would leave two name
    // labels.
    EXPECT_EQ(harness::widgetsNamed<QLabel>(shown, "peerCardName").size(), 1);
    EXPECT_EQ(card(Peer{.id = "2"})->uiType(), PeerUiType::list);
    // Without tags the dot widget is not created at all, so a lookup for it must expect null.
    EXPECT_EQ(harness::widgetNamed<QWidget>(card(Peer{.id = "3"}), "peerCardTags"), nullptr);
}

// One change of card size. control is the object name to look for: the more button normally, the
// check box while several peers are being selected.
struct SizeChangeRow {
    std::string label;
    PeerUiType from;
    PeerUiType to;
    bool multiSelection = false;
    // The control at the card's right end.
    const char* control;
};

void PrintTo(const SizeChangeRow& row, std::ostream* os) { *os << row.label; }

class PeerCardSizeChange : public PeerCardView, public ::testing::WithParamInterface<SizeChangeRow> {};

// A card rebuilt for another size keeps one control, at the right end of its new layout: a control
// left over from the old size would show a second one where the old layout had it.
TEST_P(PeerCardSizeChange, LeavesOneControlAtTheRightEnd) {
    const SizeChangeRow& row = GetParam();
    // The mode and the old size must be in place before the card is made, so that it really starts
    // with the layout and control that the change has to replace.
    ffi->peerTabModel->setMultiSelectionMode(row.multiSelection);
    peer_card::peerCardUiType(*instance).set(row.from);
    peer_card::PeerCard* shown = card(Peer{.id = "1"});

    peer_card::peerCardUiType(*instance).set(row.to);
    // The test resizes the card itself, as card() did for the old size. The position check below
    // depends on the new width.
    shown->resize(peer_card::cardSize(row.to, 600));
    settle();

    const QList<QWidget*> controls = harness::widgetsNamed<QWidget>(shown, row.control);
    ASSERT_EQ(controls.size(), 1);
    // QRect::right() is the last column inside the rectangle, x + width - 1. For a list card 600
    // wide the control must end at column 595, which leaves columns 596 to 599 free. geometry() is
    // relative to the parent, so the control has to be a direct child of the card.
    EXPECT_EQ(controls[0]->geometry().right(), shown->width() - 5);
    EXPECT_TRUE(controls[0]->isVisible());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, PeerCardSizeChange, ::testing::Values(
    SizeChangeRow{.label = "grid_to_list", .from = PeerUiType::grid, .to = PeerUiType::list, .control = "peerCardMore"},
    SizeChangeRow{.label = "grid_to_tile", .from = PeerUiType::grid, .to = PeerUiType::tile, .control = "peerCardMore"},
    SizeChangeRow{.label = "list_to_grid", .from = PeerUiType::list, .to = PeerUiType::grid, .control = "peerCardMore"},
    SizeChangeRow{.label = "selecting_grid_to_list", .from = PeerUiType::grid, .to = PeerUiType::list,
                  .multiSelection = true, .control = "peerCardCheck"}),
    harness::ByLabel{});
// clang-format on

TEST_F(PeerCardView, TheKeyShowsForASharedBooksPeerInTheAddressBookTabOnly) {
    // The key depends on the page's current tab as well as on the tab handed to the card, so both
    // are set to the address book.
    ffi->peerTabModel->setCurrentTab(3);
    const Peer peer{.id = "1", .password = "pw"};
    EXPECT_NE(harness::widgetNamed<QWidget>(card(peer, PeerTabIndex::ab), "peerCardKey"), nullptr);
    // The book turns personal between the two cards, and the second lookup uses a new card that is
    // built under the changed book.
    books->book->personal = true;
    EXPECT_EQ(harness::widgetNamed<QWidget>(card(peer, PeerTabIndex::ab), "peerCardKey"), nullptr);
}

TEST_F(PeerCardView, TheOnlineDotShowsTheRecordsState) {
    auto* on = harness::widgetNamed<QWidget>(card(Peer{.id = "1", .online = true}), "peerCardOnline");
    auto* off = harness::widgetNamed<QWidget>(card(Peer{.id = "2"}), "peerCardOnline");
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    // The dot is rendered and one pixel is compared. The point has to lie in the filled part,
    // since a pixel on the rim could be blended with the background.
    EXPECT_EQ(on->grab().toImage().pixelColor(3, 3), QColor::fromRgba(peer_card::kOnlineColor));
    EXPECT_EQ(off->grab().toImage().pixelColor(3, 3), QColor::fromRgba(peer_card::kOfflineColor));
}

TEST_F(PeerCardView, MultiSelectionTurnsTheMoreButtonIntoACheckBoxAndAClickSelects) {
    peer_card::PeerCard* shown = card(Peer{.id = "1"});
    EXPECT_NE(harness::widgetNamed<QWidget>(shown, "peerCardMore"), nullptr);
    // The mode changes after the card was built, so the card must swap its control in place.
    ffi->peerTabModel->setMultiSelectionMode(true);
    settle();
    EXPECT_EQ(harness::widgetNamed<QWidget>(shown, "peerCardMore"), nullptr);
    // The point is in the card's body, well away from the control at the right end, so the whole
    // card and not just the box has to react to the click.
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    EXPECT_TRUE(ffi->peerTabModel->isPeerSelected("1"));
    QWidget* box = harness::widgetNamed<QWidget>(shown, "peerCardCheck");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->property("selected").toBool());
}

TEST_F(PeerCardView, ALongPressSelectsOnceAndItsReleaseDoesNotToggleBack) {
    ffi->peerTabModel->setMultiSelectionMode(true);
    peer_card::PeerCard* shown = card(Peer{.id = "1"});
    QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(20, 20));
    // The fake clock stops one millisecond short of the long press, where nothing may be selected
    // yet; the next millisecond completes it.
    timers.advance(peer_card::PeerCard::kLongPressMs - 1);
    EXPECT_FALSE(ffi->peerTabModel->isPeerSelected("1"));
    timers.advance(1);
    EXPECT_TRUE(ffi->peerTabModel->isPeerSelected("1"));
    // The release would otherwise complete a click, and a click toggles: the peer just selected
    // would be deselected again.
    QTest::mouseRelease(shown, Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    EXPECT_TRUE(ffi->peerTabModel->isPeerSelected("1"));
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(20, 20));
    // A full long press time passes after the click. If the release had left the press timer
    // running, it would fire here and select the peer again.
    timers.advance(peer_card::PeerCard::kLongPressMs);
    EXPECT_FALSE(ffi->peerTabModel->isPeerSelected("1")) << "a click toggles, and its press arms no long press";
}

// A session window's cards: their connections reach the main window as "connect" calls.
class PeerCardConnect : public PeerCardView {
  public:
    PeerCardConnect() : PeerCardView(false) {}
};

TEST_F(PeerCardConnect, ADoubleClickConnectsASharedBooksPeerWithItsPasswordMarkedShared) {
    peer_card::PeerCard* shown = card(Peer{.id = "777", .password = "pw"}, PeerTabIndex::ab);
    QTest::mouseDClick(shown, Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    // The list holds the calls made so far, in order. It is fetched again after the second
    // double-click, whose call is then at index 1.
    const auto calls = connectCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["id"].toString(), "777");
    EXPECT_EQ(calls[0]["password"].toString(), "pw");
    EXPECT_TRUE(calls[0]["isSharedPassword"].toBool());

    // The same kind of peer from a personal book still connects, but its password is not handed
    // over.
    books->book->personal = true;
    QTest::mouseDClick(card(Peer{.id = "778", .password = "pw"}, PeerTabIndex::ab), Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    ASSERT_EQ(connectCalls().size(), 2u);
    EXPECT_EQ(connectCalls()[1]["password"].toString(), "");
    EXPECT_FALSE(connectCalls()[1]["isSharedPassword"].toBool());
}

TEST_F(PeerCardConnect, ADoubleClickInMultiSelectionConnectsNowhere) {
    ffi->peerTabModel->setMultiSelectionMode(true);
    QTest::mouseDClick(card(Peer{.id = "777"}), Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    EXPECT_TRUE(connectCalls().empty());
}

TEST_F(PeerCardConnect, AnAddressBookAliasIsStoredOnlyWhenThePeerHasNoStoredAlias) {
    // Three cases run one after another: peer 5 has no stored alias and gets "book", peer 6
    // already has "mine" and keeps it, and peer 7 comes from the recent tab, where the alias is
    // not stored.
    harness::runTask(peer_card::connectInPeerTab(*instance, Peer{.id = "5", .alias = "book"}, PeerTabIndex::ab));
    script.peerOptions["6"]["alias"] = "mine";
    harness::runTask(peer_card::connectInPeerTab(*instance, Peer{.id = "6", .alias = "book"}, PeerTabIndex::ab));
    harness::runTask(peer_card::connectInPeerTab(*instance, Peer{.id = "7", .alias = "book"}, PeerTabIndex::recent));
    EXPECT_EQ(argsOf("main_set_peer_alias"), (std::vector<std::vector<std::string>>{{"5", "book"}}));
    EXPECT_EQ(script.peerOptions["6"]["alias"], "mine");
    // Storing the alias is a side matter: all three peers connect, whatever happened to their
    // alias.
    EXPECT_EQ(connectCalls().size(), 3u);
}

}  // namespace
