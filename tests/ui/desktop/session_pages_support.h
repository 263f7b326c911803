/*
 * Puts session windows or single session pages into the test's root widget and plays the peer for
 * them. A test opens a page, sends the peer information and then a first frame to bring it to its
 * running phase, and reads the scripted core's recorded calls to see what the page did. Deleting a
 * page can leave waits pending, which a test either runs out by advancing the timers or cuts
 * across by shutting the instance down.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "platform/wake_lock/recording_backend.h"
#include "tests/ui/models/support/peer_events.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/session_window_fixture.h"
#include "ui/desktop/pages/remote_tab_page.h"
#include "ui/desktop/pages/session_page_base.h"
#include "ui/desktop/pages/view_camera_tab_page.h"
#include "ui/desktop/widgets/remote_toolbar_state.h"
#include "ui/desktop/widgets/menu_entry.h"

// Session windows and their pages in the App's real window over the recording core.
namespace quillmar::testing {

// One display of 40 x 30.
inline const std::string kOneDisplay = R"([{"x":0,"y":0,"width":40,"height":30}])";

class SessionPagesTest : public SessionWindowTest {
  protected:
    // Widgets count as visible only when their window is shown, and the tests check visibility,
    // focus and painting.
    SessionPagesTest() { root.show(); }

    template <class Window>
    Window* openWindow(const QJsonObject& launch) {
        auto* window = new Window(*instance, launch, &root);
        window->setGeometry(root.rect());
        window->show();
        settle();
        return window;
    }
    desktop::ConnectionTabPage* openRemote(const QString& id = QStringLiteral("456")) {
        return openWindow<desktop::ConnectionTabPage>(id.isEmpty() ? QJsonObject{} : QJsonObject{{"id", id}});
    }

    // Runs the window's method as a task and settles until it is through. An error of the task is
    // thrown again here, so a test can expect it like a normal exception, and a task without a
    // value gives JSON null.
    QJsonValue call(desktop::SessionTabWindow& window, const QString& method, const QJsonValue& argument = {}) {
        auto outcome = testing::start(window.handleMethod(0, method, argument));
        settle();
        EXPECT_TRUE(outcome->done) << method.toStdString();
        if (outcome->error) std::rethrow_exception(outcome->error);
        return outcome->value.value_or(QJsonValue());
    }
    static QString json(const QJsonObject& object) {
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    // Sends the peer's information to the page's session (the latest one started).
    void peerInfoArrives(const std::string& extra = "") {
        event(peerInfo(kOneDisplay, "0", extra));
        settle();
    }
    // A first frame of one colour for display 0.
    void frameArrives(QRgb colour) {
        // Four bytes a pixel in the order red, green, blue, alpha, so 40 x 30 x 4 = 4800 bytes.
        // The size has to agree with the display in kOneDisplay.
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 40 * 30; ++i) {
            bytes.push_back(uint8_t(qRed(colour)));
            bytes.push_back(uint8_t(qGreen(colour)));
            bytes.push_back(uint8_t(qBlue(colour)));
            bytes.push_back(255);
        }
        // The frame is stored before the item is posted, since the item names just the display and
        // the pixels are fetched from here.
        script.frames[0] = bytes;
        script.post(core::SessionStreamItem::rgba(0));
        settle();
    }
    // The calls of `op` for the session `sessionId`.
    int countFor(const std::string& op, const QUuid& sessionId) const {
        int count = 0;
        // The session is the first argument of the counted calls, written as a UUID without
        // braces; a call without arguments is passed over.
        for (const auto& c : script.callsOf(op))
            if (!c.args.empty() && c.args[0] == sessionId.toString(QUuid::WithoutBraces).toStdString()) ++count;
        return count;
    }

    // The texts of a menu's entries, "-" for a divider.
    static QStringList entryTexts(const std::vector<std::shared_ptr<desktop::MenuEntryBase>>& entries) {
        QStringList texts;
        for (const auto& entry : entries) {
            auto button = std::dynamic_pointer_cast<desktop::MenuEntryButton>(entry);
            if (!button) {
                texts.append(QStringLiteral("-"));
                continue;
            }
            // The built widget has no other owner here, so it is deleted at the end of each turn,
            // after its text was copied. A child that is no label adds an empty text, which keeps
            // the positions in line with the entries.
            std::unique_ptr<QWidget> child(button->childBuilder(desktop::TextStyle{}));
            auto* label = qobject_cast<QLabel*>(child.get());
            texts.append(label ? label->text() : QString());
        }
        return texts;
    }
};

// Session pages alone in the window, each with its own toolbar state, holding a recording wake lock.
class SessionPageTest : public SessionPagesTest {
  protected:
    // Pages are owned by the root widget, and a test may delete one earlier. Without a lock of its
    // own a page uses the fixture's, so several pages share it.
    template <class Page>
    Page* openPage(const QString& id, ::platform::wake_lock::WakeLock* lock = nullptr) {
        auto* page = new Page(*instance,
                              desktop::SessionPageParams{.id = id,
                                                         .barState = std::make_shared<toolbar::ToolbarState>(*instance),
                                                         .launch = {},
                                                         .tabController = nullptr,
                                                         .wakeLock = lock ? lock : &wakeLock},
                              &root);
        page->setGeometry(root.rect());
        page->show();
        settle();
        return page;
    }
    // Lets every pending wait of the pages (the textures' pause among them) run out.
    void drain() {
        // Five steps of 500 ms make 2500 ms. Settling after each step lets a wait that begins when
        // another ends get its turn too, which a single jump could pass over.
        for (int i = 0; i < 5; ++i) {
            timers.advance(500);
            settle();
        }
    }
    // Shuts the instance down but deletes no widget, so a test can still read or delete its page
    // afterwards.
    void closeWindow() {
        instance->shutdown();
        settle();
    }

    // Declared before the lock, which is built from it; members are initialised in the order of
    // their declaration.
    std::shared_ptr<::platform::wake_lock::RecordingBackend> backend =
        std::make_shared<::platform::wake_lock::RecordingBackend>();
    ::platform::wake_lock::WakeLock wakeLock{backend};
};

}  // namespace quillmar::testing
