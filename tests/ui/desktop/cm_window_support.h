/*
 * Puts the server page on the fixture's root widget over a scripted core, and lets a test feed it
 * client records and look at the card that results. The constructor registers the session object
 * as the global one and shows `root`; the page itself comes later, from `listClients` or
 * `openPage`. Records travel as JSON text through `script.clientsState`, which the page reads when
 * it opens and the server model reads again on later calls. Tests then look up widgets by object
 * name, or check `script` and `host` for what was called. `resizeWindow`, `server` and `manager`
 * have preconditions: the last two dereference `ffi` or `page`, and the first needs an open page.
 */
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/ui/models/support/cm_session.h"
#include "tests/ui/support/session_window_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/desktop/pages/connection_manager.h"
#include "ui/desktop/pages/server_page.h"
#include "ui/models/ffi.h"
#include "ui/utils/instance_registry.h"

namespace quillmar::testing {

// The App's real window started as the connection manager ("--cm", window 0).
class CmRealWindow : public RealWindow {
  public:
    void open(UiInstance& instance) override {
        instance.setBootArgs({QStringLiteral("--cm")});
        RealWindow::open(instance);
    }
};

// The connection-manager window over the recording core: the fixture's session object is the
// window's global one, and the page is the window's root page at 300 x 490.
class CmWindowTest : public CmRealWindow, public SessionTest {
  public:
    // Bases are built in declaration order, so the window part of `this` already exists when
    // `SessionTest` receives it.
    CmWindowTest() : SessionTest(kRemoteWindowStart, true, this) {
        instance->component<utils::InstanceRegistry>().put(model::kGlobalFfiTag, ffi);
        root.resize(300, 490);
        root.show();
        settle();
    }
    // Runs before the base destructors, so the page goes while the session is still alive.
    // Deleting null is harmless in a test that opened none.
    ~CmWindowTest() override { delete page; }

    // The core lists `records`; the page (opened when it is not yet) reads them.
    void listClients(const std::vector<nlohmann::ordered_json>& records) {
        // Starting from an explicit array makes an empty list dump as "[]"; a default JSON value
        // would dump as "null".
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& r : records) list.push_back(r);
        script.clientsState = list.dump();
        if (page == nullptr) {
            openPage();
        } else {
            runTask(server().updateClientState());
            settle();
        }
    }
    void openPage() {
        page = new desktop::DesktopServerPage(*instance, &root);
        page->setGeometry(root.rect());
        page->show();
        settle();
    }
    void resizeWindow(int width) {
        root.resize(width, 490);
        page->setGeometry(root.rect());
        settle();
    }
    void advance(int ms) {
        timers.advance(ms);
        settle();
    }

    model::ServerModel& server() { return *ffi->serverModel; }
    desktop::ConnectionManager& manager() { return *page->connectionManager(); }

    template <class T = QWidget>
    T* find(const QString& name) {
        settle();
        return root.findChild<T*>(name);
    }
    bool shown(const QString& name) {
        QWidget* w = find(name);
        return w != nullptr && w->isVisibleTo(&root);
    }
    // The labels of the card's visible buttons, top to bottom and left to right.
    QStringList buttons() {
        settle();
        std::vector<QPushButton*> found;
        for (QPushButton* b : root.findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("cmButton:")) && b->isVisibleTo(&root)) found.push_back(b);
        // Positions are mapped to `root` because buttons may have different parents. Tops decide
        // first: (150, 400), (10, 400), (10, 360) sort to (10, 360), (10, 400), (150, 400).
        std::sort(found.begin(), found.end(), [this](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(&root, QPoint()), pb = b->mapTo(&root, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList labels;
        // "cmButton:" has nine characters, so "cmButton:Close" gives "Close".
        for (QPushButton* b : found) labels.append(b->objectName().mid(9));
        return labels;
    }
    QPushButton* button(const QString& label) {
        for (QPushButton* b : root.findChildren<QPushButton*>(QStringLiteral("cmButton:") + label))
            if (b->isVisibleTo(&root)) return b;
        // The failure does not stop the test, so a caller must check the result before using it.
        ADD_FAILURE() << "no button " << label.toStdString();
        return nullptr;
    }
    int count(const std::string& op) const { return script.count(op); }
    bool terminated() const {
        return std::count(host.channelCalls.begin(), host.channelCalls.end(), QStringLiteral("terminate")) > 0;
    }

    desktop::DesktopServerPage* page = nullptr;
};

inline nlohmann::ordered_json record(const ClientSpec& spec) { return clientRecord(spec); }

}  // namespace quillmar::testing
