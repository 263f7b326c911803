// One suggestion of the ID field as the user sees and taps it: its texts, its tooltip, its tag
// dots pixel by pixel and its one action.

#include "ui/common/widgets/autocomplete.h"

#include <QImage>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/fake_ab_model.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/peers/elided_text.h"
#include "ui/common/widgets/peers/online_dot.h"
#include "ui/common/widgets/peers/peer_card_rules.h"
#include "ui/common/widgets/peers/tag_painter.h"
#include "ui/desktop/widgets/delayed_tooltip.h"

namespace quillmar::widgets {
namespace {

using peer_card::ElidedText;
using peer_card::kMaxTagDots;
using peer_card::kOfflineColor;
using peer_card::kOnlineColor;
using peer_card::OnlineDot;
using peer_card::TagDots;
using quillmar::testing::FakeAbModel;
using quillmar::testing::WidgetTestWindow;

constexpr int kTileWidth = 400;

// A tile shown alone in a test window, counting its picks.
struct ShownTile {
    // Translations and theme go in before the tile is built, so the tile finds them in place
    // whether it reads them in its constructor or later.
    explicit ShownTile(model::Peer peer, const FakeAbModel& book = FakeAbModel()) {
        // The translations differ from their keys on purpose: a tooltip reading "Labels: work,
        // lab" can only come from a lookup, while an untranslated "Tags" would fail the
        // comparison.
        window.core.translations["Tags"] = "Labels";
        window.core.translations["Online"] = "Reachable";
        window.core.translations["Offline"] = "Away";
        theme::applyTheme(window.root.get(), window.context->themeData());
        // The callback captures this, so a ShownTile must stay where it was built; a copy's picks
        // would never move. Nothing here deletes the tile, which gets the window's root as its
        // parent.
        tile = new AutocompletePeerTile(
            *window.context, book, std::move(peer), [this] { ++picks; }, window.root.get());
        tile->setFixedWidth(kTileWidth);
        window.root->show();
        tile->show();
        // Tests read positions, elided texts and pixels right after construction, so the window
        // settles here once instead of in each test.
        WidgetTestWindow::settle();
    }

    template <class T>
    T* part(const char* name) const {
        // findChild matches both type and object name and returns null when either differs, so a
        // null result also serves as the check that a part is absent.
        return tile->findChild<T*>(QString::fromLatin1(name));
    }
    QString text(const char* name) const {
        const auto* widget = part<ElidedText>(name);
        return widget == nullptr ? QStringLiteral("<none>") : widget->text();
    }

    WidgetTestWindow window;
    AutocompletePeerTile* tile = nullptr;
    int picks = 0;
};

// One peer and the texts its tile must show; an empty tooltip also means that the tile has no tag
// dots.
struct TextRow {
    const char* label;
    model::Peer peer;
    QString name;
    QString id;  // "<none>" when the id is not shown beside the name
    QString userLine;
    QString tooltip;  // the tooltip's text before escaping; empty for none
};

// GoogleTest finds this overload by argument type and prints the label in a failure instead of the
// row's bytes.
void PrintTo(const TextRow& row, std::ostream* out) { *out << row.label; }

// The plain tests named TileTexts further down do not use this fixture. Parameterised ones
// register under the prefix "Rows/", so both kinds can share the name.
class TileTexts : public ::testing::TestWithParam<TextRow> {};

// clang-format off
const TextRow kTextRows[] = {
    {.label = "an alias is followed by the id in parentheses",
     .peer = {.id = "123456789", .username = "ann", .hostname = "box", .alias = "office"},
     .name = "office", .id = "(123456789)", .userLine = "ann@box", .tooltip = ""},
    {.label = "without an alias the id shows in groups of three",
     .peer = {.id = "123456789", .username = "ann", .hostname = "box"},
     .name = "123 456 789", .id = "<none>", .userLine = "ann@box", .tooltip = ""},
    {.label = "a recent id alone has an empty second line and no tooltip",
     .peer = {.id = "987654321"}, .name = "987 654 321", .id = "<none>", .userLine = "", .tooltip = ""},
    {.label = "a host name alone has no at sign",
     .peer = {.id = "1", .hostname = "box"}, .name = "1", .id = "<none>", .userLine = "box", .tooltip = ""},
    {.label = "a user name alone has no at sign",
     .peer = {.id = "1", .username = "ann"}, .name = "1", .id = "<none>", .userLine = "ann", .tooltip = ""},
    {.label = "tags make the tooltip",
     .peer = {.id = "1", .tags = {"work", "lab"}}, .name = "1", .id = "<none>", .userLine = "",
     .tooltip = "Labels: work, lab"},
    {.label = "markup from the peer shows literally",
     .peer = {.id = "1", .username = "<i>u</i>", .hostname = "h&amp;", .alias = "<b>x</b>", .tags = {"<s>t</s>"}},
     .name = "<b>x</b>", .id = "(1)", .userLine = "<i>u</i>@h&amp;", .tooltip = "Labels: <s>t</s>"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, TileTexts, ::testing::ValuesIn(kTextRows), quillmar::testing::ByLabel());

TEST_P(TileTexts, ShowsThePeerAsPlainText) {
    const TextRow& row = GetParam();
    ShownTile shown(row.peer);
    EXPECT_EQ(shown.text("tileName"), row.name);
    EXPECT_EQ(shown.text("tileId"), row.id);
    EXPECT_EQ(shown.text("tileUserLine"), row.userLine);
    // Wide enough: nothing is cut.
    EXPECT_EQ(shown.part<ElidedText>("tileName")->shownText(), row.name);
    // The tooltip and the dots both come from the tags, so a row without a tooltip checks that the
    // dots are missing too.
    const QString tooltip = shown.tile->toolTip();
    if (row.tooltip.isEmpty()) {
        EXPECT_TRUE(tooltip.isEmpty()) << tooltip.toStdString();
        EXPECT_EQ(shown.part<TagDots>("tileTagDots"), nullptr);
    } else {
        // Rich text whose every character of the peer's is escaped.
        QTextDocument document;
        // Parsing the tooltip as HTML undoes the escaping: "&lt;s&gt;t&lt;/s&gt;" reads back as
        // "<s>t</s>". An unescaped tag would be taken as formatting and the text would come out as
        // "Labels: t".
        document.setHtml(tooltip);
        EXPECT_EQ(document.toPlainText(), row.tooltip);
        EXPECT_FALSE(tooltip.contains(QStringLiteral("<s>")));
    }
}

// Under the window's style sheet, whose text size is another.
TEST(TileTexts, TheNameHasTheSmallTitleSizeAndTheOtherTexts11Pixels) {
    ShownTile shown({.id = "123456789", .username = "ann", .alias = "office"});
    const int titleSmall = static_cast<int>(shown.window.context->themeData().titleSmall);
    // If the theme's title size were 11 too, the sizes below could not tell the name from the
    // other texts.
    ASSERT_NE(titleSmall, 11);
    // fontInfo reports the font really in use after style sheets are resolved, not just the one
    // that was asked for.
    EXPECT_EQ(shown.part<ElidedText>("tileName")->fontInfo().pixelSize(), titleSmall);
    EXPECT_EQ(shown.part<ElidedText>("tileId")->fontInfo().pixelSize(), 11);
    EXPECT_EQ(shown.part<ElidedText>("tileUserLine")->fontInfo().pixelSize(), 11);
    // The id keeps its whole width beside the name.
    EXPECT_EQ(shown.part<ElidedText>("tileId")->shownText(), "(123456789)");
}

TEST(TileTexts, ALongNameIsCutWithAnEllipsis) {
    // In a tile 400 pixels wide, 200 letters would have to be 2 pixels wide each to fit, so the
    // name has to be cut.
    ShownTile shown({.id = "1", .alias = QString(200, u'w')});
    const QString shownName = shown.part<ElidedText>("tileName")->shownText();
    // The ellipsis counts as one character, so a length below 200 means that at least two letters
    // were dropped.
    EXPECT_LT(shownName.size(), 200);
    EXPECT_TRUE(shownName.endsWith(QChar(0x2026))) << shownName.toStdString();
    EXPECT_EQ(shown.part<ElidedText>("tileId")->shownText(), "(1)");
    // Maps the id's left edge into the tile's coordinates: a long name has to give way and must
    // not push the id past the right border.
    EXPECT_LE(shown.part<ElidedText>("tileId")->mapTo(shown.tile, QPoint()).x(), kTileWidth);
}

TEST(TileTags, ThirtyTagsShowTwentyFiveDotsInTheCurrentBooksColoursAndListAllInTheTooltip) {
    FakeAbModel book;
    QStringList tags;
    for (int i = 0; i < 30; ++i) {
        tags << QStringLiteral("t%1").arg(i);
        // The colour carries the tag's index in its low bits, t7 being 0xFF000007, so reading the
        // colours back checks both the lookup and the order of the dots.
        book.tagColors[tags.back()] = 0xFF000000u + static_cast<quint32>(i);
    }
    // The book is declared before the tile and therefore outlives it.
    ShownTile shown({.id = "1", .tags = tags}, book);
    const auto* dots = shown.part<TagDots>("tileTagDots");
    ASSERT_NE(dots, nullptr);
    // Stops the test here on a wrong count, because the loop below indexes the list up to
    // kMaxTagDots.
    ASSERT_EQ(dots->colors().size(), kMaxTagDots);
    for (int i = 0; i < kMaxTagDots; ++i) EXPECT_EQ(dots->colors()[i].rgba(), 0xFF000000u + static_cast<quint32>(i));
    QTextDocument document;
    document.setHtml(shown.tile->toolTip());
    // The limit applies to the dots alone; the tooltip still names all 30 tags in their order.
    EXPECT_EQ(document.toPlainText(), "Labels: " + tags.join(", "));
}

// Two dots of radius 3 anchored 10 pixels from the tile's right and 5 from its top: the first
// tag's whole dot on the left, in front of the second tag's crescent.
TEST(TileTags, TheFirstTagsDotIsWholeAndInFrontOfTheSecondsCrescent) {
    FakeAbModel book;
    book.tagColors = {{"first", 0xFFE02020}, {"second", 0xFF2040E0}};
    ShownTile shown({.id = "1", .tags = {"first", "second"}}, book);
    // The samples below use widget coordinates as image pixels, which holds at a device pixel
    // ratio of 1.
    const QImage picture = shown.tile->grab().toImage();
    const int anchorX = kTileWidth - AutocompletePeerTile::kInset - 10;
    // Going through QColor sets the alpha to 0xFF, so a sample compares directly with the opaque
    // tag colours whatever format the grabbed image has.
    const auto at = [&](int dx) { return QColor(picture.pixel(anchorX + dx, 5 + 2)).rgb(); };
    // Pixel columns [dx, dx + 1): the first dot's centre (-8) and its part inside the second
    // tag's circle (-6.5), the middle of the crescent (-2.5), and the gap the crescent leaves
    // between them (-4.5), inside the second tag's circle but in neither dot.
    EXPECT_EQ(at(-9), 0xFFE02020u);
    EXPECT_EQ(at(-7), 0xFFE02020u);
    // The gap shows whatever lies behind the dots. Its colour is left open and only has to differ
    // from both tags.
    EXPECT_NE(at(-5), 0xFFE02020u);
    EXPECT_NE(at(-5), 0xFF2040E0u);
    EXPECT_EQ(at(-3), 0xFF2040E0u);
}

TEST(TileOnline, TheDotIsGreenOnlineAndOrangeOffline) {
    for (const bool online : {true, false}) {
        ShownTile shown({.id = "1", .online = online});
        auto* dot = shown.part<OnlineDot>("tileOnline");
        ASSERT_NE(dot, nullptr);
        const QImage picture = dot->grab().toImage();
        // The streamed flag tells which of the two passes failed, as both share this line.
        EXPECT_EQ(QColor(picture.pixel(3, 3)).rgb(), online ? kOnlineColor : kOfflineColor) << online;
    }
}

TEST(TileOnline, TheDotsTranslatedTooltipShowsAfterASecondOfRest) {
    for (const bool online : {true, false}) {
        ShownTile shown({.id = "1", .online = online});
        auto* dot = shown.part<OnlineDot>("tileOnline");
        ASSERT_NE(dot, nullptr);
        auto* tooltip = dot->findChild<desktop::DelayedTooltip*>();
        ASSERT_NE(tooltip, nullptr);
        // The event is sent straight to the dot, so the test does not depend on where the real
        // pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(dot, &enter);
        // Stopping one millisecond short and then adding it pins the delay exactly: a tooltip that
        // comes early fails the first check, a late one the second.
        shown.window.timers.advance(OnlineDot::kTooltipDelayMs - 1);
        EXPECT_FALSE(tooltip->shown());
        shown.window.timers.advance(1);
        EXPECT_TRUE(tooltip->shown());
        EXPECT_EQ(QToolTip::text(), online ? "Reachable" : "Away");
        // QToolTip's text is shared by the whole application, so the pointer leaves this dot
        // before the next pass opens its own tooltip.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(dot, &leave);
    }
}

struct TapRow {
    const char* label;
    const char* part;  // where the press and the release land; none: the tile's far right
    bool releaseOutside = false;
    int picks = 1;
};

void PrintTo(const TapRow& row, std::ostream* out) { *out << row.label; }

class TileTap : public ::testing::TestWithParam<TapRow> {};

const TapRow kTapRows[] = {
    {.label = "on the platform block", .part = "tilePlatformBlock"},
    {.label = "on the name", .part = "tileName"},
    {.label = "on the user line", .part = "tileUserLine"},
    {.label = "on the far right", .part = nullptr},
    {.label = "released outside", .part = "tileName", .releaseOutside = true, .picks = 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, TileTap, ::testing::ValuesIn(kTapRows), quillmar::testing::ByLabel());

TEST_P(TileTap, ATapAnywhereOnTheRowPicksThePeerOnce) {
    const TapRow& row = GetParam();
    ShownTile shown({.id = "123456789", .username = "ann", .hostname = "box", .alias = "office", .tags = {"a"}});
    // Pressing on a child part checks that the part lets the tap through to the tile instead of
    // swallowing it.
    QWidget* target = row.part == nullptr ? shown.tile : shown.part<QWidget>(row.part);
    ASSERT_NE(target, nullptr);
    const QPoint point =
        row.part == nullptr ? QPoint(kTileWidth - AutocompletePeerTile::kInset - 2, 20) : target->rect().center();
    QTest::mousePress(target, Qt::LeftButton, {}, point);
    // The release goes to the widget that took the press, as Qt delivers it while a button is
    // held, but at a point 20 pixels above and left of the tile.
    const QPoint release = row.releaseOutside ? target->mapFrom(shown.tile, QPoint(-20, -20)) : point;
    QTest::mouseRelease(target, Qt::LeftButton, {}, release);
    // An exact count also catches a tap handled twice, once by the part and once by the tile.
    EXPECT_EQ(shown.picks, row.picks);
}

}  // namespace
}  // namespace quillmar::widgets
