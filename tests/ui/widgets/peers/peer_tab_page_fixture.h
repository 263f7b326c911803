#pragma once

// The peer tab page alone in a real window over the real book and group models and the loopback
// account server: carol's personal book with two tags and three peers, and two device groups with
// a device each.

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/account_server/account_server.h"
#include "tests/ui/support/account_server_session.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/widgets/peers/peer_views_fixture.h"
#include "ui/common/global_address_book.h"
#include "ui/common/widgets/peers/peer_tab_page.h"
#include "ui/common/widgets/peers/reorderable_row.h"
#include "ui/models/ab_model.h"
#include "ui/models/group_model.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/user_model.h"

namespace quillmar::testing::peer_tab {

namespace server = account_server;
using Json = nlohmann::ordered_json;

inline server::Fixture baseFixture() {
    server::Fixture fixture;
    fixture.users.push_back(accounts::carol());
    fixture.personal = accounts::taggedPersonalBook();
    fixture.device_groups = Json::array({{{"name", "Lab"}}, {{"name", "Office"}}});
    fixture.accessible_users = Json::array({{{"name", "bob"}, {"status", 1}}, {{"name", "carol"}}});
    fixture.accessible_peers =
        Json::array({accounts::groupPeer("1", "carol", "Lab"), accounts::groupPeer("2", "bob", "Office")});
    return fixture;
}

class PeerTabPageTest : public PeerViewsTest {
  public:
    PeerTabPageTest() : accountServer(accounts::startAccountServer(script, baseFixture(), accounts::kCarolToken)) {
        // The fixture's book double stands in the first book model's place.
        books = nullptr;
        accounts::useRealAbModel(*instance, ffi);
        // The dialogs reach the books as the window binds them when it makes its session object.
        instance->component<common::GlobalAddressBook>().ffi = ffi;
        ffi->userModel->userName.set(QStringLiteral("carol"));
    }

    model::PeerTabModel& tabs() { return *ffi->peerTabModel; }

    // Hands a global event to the window as its event stream does.
    void dispatch(QJsonObject event) {
        bool handled = false;
        runTask(handle(native_model::PlatformFFI::of(*instance), std::move(event), handled));
        ASSERT_TRUE(handled);
        settle();
    }
    void load(const char* event, const QJsonArray& records) {
        dispatch(
            {{"name", event}, {"peers", QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact))}});
        // The tab model takes the view's list on the next turn.
        timers.advance(0);
        settle();
    }
    void loadRecent(const QJsonArray& records) { load("load_recent_peers", records); }
    static QCoro::Task<void> handle(native_model::PlatformFFI& platform, QJsonObject event, bool& handled) {
        handled = co_await platform.tryHandle(event);
    }

    peer_tab_page::PeerTabPage* show() {
        auto* page = new peer_tab_page::PeerTabPage(*instance, &root);
        page->resize(760, 460);
        page->show();
        settle();
        return page;
    }

    void waitForPulls() {
        const auto idle = [&] { return accounts::abPullsIdle(*ffi->abModel) && !ffi->groupModel->pulling.value(); };
        ASSERT_TRUE(waitUntil(idle, 10000));
        settle();
    }

    void pullAll() {
        runTask(ffi->abModel->pullAb(model::ForcePullAb::listAndCurrent), 10000);
        runTask(ffi->groupModel->pull(true), 10000);
        waitForPulls();
    }

    size_t requestsTo(const std::string& prefix) const {
        size_t count = 0;
        for (const Json& request : accountServer->requests())
            if (request.at("path").get<std::string>().starts_with(prefix)) ++count;
        return count;
    }

    static widgets::ReorderableRow* row(QWidget* page) {
        return widgetNamed<widgets::ReorderableRow>(page, "peerTabRow");
    }

    // Presses the tab's icon, moves it to `to` (row coordinates) and lets go.
    void drag(QWidget* page, int tab, QPoint to) {
        widgets::ReorderableRow* tabRow = row(page);
        QWidget* item = tabRow->item(tab);
        ASSERT_NE(item, nullptr) << tab;
        const QPoint from = item->geometry().center();
        QTest::mousePress(tabRow, Qt::LeftButton, Qt::NoModifier, from);
        for (const QPoint at : {from + QPoint(12, 0), to}) {
            QMouseEvent move(QEvent::MouseMove, at, tabRow->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(tabRow, &move);
        }
        QTest::mouseRelease(tabRow, Qt::LeftButton, Qt::NoModifier, to);
        settle();
    }

    void click(QWidget* page, int tab) {
        QWidget* item = row(page)->item(tab);
        ASSERT_NE(item, nullptr) << tab;
        QTest::mouseClick(row(page), Qt::LeftButton, Qt::NoModifier, item->geometry().center());
        settle();
    }

    // The tabs of the row, left to right, as the row shows them.
    static QList<int> shownTabs(QWidget* page) {
        QList<std::pair<int, int>> found;
        for (QWidget* child : row(page)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->objectName().startsWith("peerTab:"))
                found.append({child->x(), child->objectName().mid(8).toInt()});
        std::sort(found.begin(), found.end());
        QList<int> tabsShown;
        for (const auto& [x, tab] : found) tabsShown << tab;
        return tabsShown;
    }

    std::vector<std::string> storedValuesOf(const std::string& op, const std::string& key) const {
        std::vector<std::string> values;
        for (const auto& args : argsOf(op))
            if (args.size() == 2 && args[0] == key) values.push_back(args[1]);
        return values;
    }

    std::unique_ptr<server::AccountServer> accountServer;
};

}  // namespace quillmar::testing::peer_tab
