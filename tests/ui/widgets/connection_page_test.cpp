// The main window's Home tab in a real window: its content is the connection page, which shows the
// peer tab page below a divider and gives it the rest of the page.

#include "ui/desktop/pages/connection_page.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/ui/support/run_task.h"
#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/widgets/peers/peer_views_fixture.h"
#include "ui/common/widgets/divider.h"
#include "ui/common/widgets/peers/peer_tab_page.h"
#include "ui/desktop/pages/desktop_tab_page.h"
#include "ui/models/native_model/platform_ffi.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;

// Extends the peer view fixture, which supplies the instance, the root widget, settle() and the
// timers used below.
class HomeTabTest : public harness::PeerViewsTest {
  public:
    // The size is fixed before show() and settle(), so the layout has its final measures when a
    // test reads positions from the returned page.
    QWidget* showHome() {
        auto* page = new desktop::DesktopTabPage(*instance, &root);
        page->resize(800, 560);
        page->show();
        settle();
        return page;
    }

    // tryHandle() hands over its result through co_await, so this coroutine copies it out for a
    // plain test body. The event is taken by value and lives in the coroutine's frame, while
    // handled is a reference and must outlive the task.
    static QCoro::Task<void> handle(native_model::PlatformFFI& platform, QJsonObject event, bool& handled) {
        handled = co_await platform.tryHandle(event);
    }
};

TEST_F(HomeTabTest, TheHomeTabShowsThePeerTabPageBelowADivider) {
    QWidget* tabs = showHome();
    auto* home = harness::widgetNamed<QWidget>(tabs, "desktopHomePage");
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(home->isVisible());
    auto* connection = harness::widgetNamed<desktop::ConnectionPage>(home, "connectionPage");
    ASSERT_NE(connection, nullptr);
    // Collecting a list instead of a single match makes a second peer tab page on the connection
    // page fail the test.
    const QList<peer_tab_page::PeerTabPage*> pages =
        harness::widgetsNamed<peer_tab_page::PeerTabPage>(connection, "peerTabPage");
    ASSERT_EQ(pages.size(), 1);
    peer_tab_page::PeerTabPage* page = pages.front();
    auto* divider = harness::widgetNamed<widgets::Divider>(connection, "connectionPageDivider");
    ASSERT_NE(divider, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(divider->isVisible());

    // Both rectangles are mapped into the Home tab's coordinates, because positions relative to
    // different parents could not be compared.
    const QRect pageRect(page->mapTo(home, QPoint(0, 0)), page->size());
    const QRect dividerRect(divider->mapTo(home, QPoint(0, 0)), divider->size());
    EXPECT_EQ(dividerRect.height(), 1);
    // QRect::bottom() is top plus height minus one. A line at y 40 with height 1 has bottom 40, so
    // the page must start at 41, without gap or overlap.
    EXPECT_EQ(dividerRect.bottom() + 1, pageRect.top());
    // The tab page takes the rest of the Home tab: its whole width and everything below the line.
    EXPECT_EQ(pageRect.width(), home->width());
    EXPECT_EQ(pageRect.bottom(), home->height() - 1);
    EXPECT_GT(pageRect.height(), home->height() / 2);
}

TEST_F(HomeTabTest, TheRecentPeersLoadedIntoTheWindowShowAsCardsOnTheHomeTab) {
    QWidget* tabs = showHome();
    const QJsonArray records{QJsonObject{{"id", "123456789"}}, QJsonObject{{"id", "987654321"}}};
    bool handled = false;
    // The peers travel as compact JSON text inside the event, not as a nested array.
    harness::runTask(handle(native_model::PlatformFFI::of(*instance),
                            {{"name", "load_recent_peers"},
                             {"peers", QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact))}},
                            handled));
    ASSERT_TRUE(handled);
    settle();
    // Advancing by 0 ms lets timers that are already due run, and the second settle() lets their
    // changes reach the widgets.
    timers.advance(0);
    settle();
    auto* home = harness::widgetNamed<QWidget>(tabs, "desktopHomePage");
    ASSERT_NE(home, nullptr);
    for (const char* id : {"123456789", "987654321"}) {
        QWidget* card = home->findChild<QWidget*>(QStringLiteral("peerCard:") + id);
        ASSERT_NE(card, nullptr) << id;
        EXPECT_TRUE(card->isVisibleTo(home)) << id;
    }
}

}  // namespace
