// The file-transfer window, its pages and their transfer lists over the recording core: one tab
// per peer, the window's calls and its closing, a page's session from its start to its end,
// drops from the operating system, and the cards of the transfer list.

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/wake_lock/screen_saver.h"
#include "tests/ui/models/support/file_session.h"
#include "tests/ui/models/support/peer_events.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/session_window_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/window_session_shell.h"
#include "ui/desktop/pages/file_manager_page.h"
#include "ui/desktop/pages/file_manager_tab_page.h"
#include "ui/desktop/pages/transfer_list_view.h"
#include "ui/desktop/screen/desktop_screens.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/models/ffi.h"
#include "ui/models/file_model.h"
#include "ui/models/job_controller.h"
#include "ui/utils/instance_registry.h"

namespace {

using namespace quillmar;
using desktop::FileManagerPage;
using desktop::FileManagerTabPage;
using quillmar::testing::listingJson;

// The tests also spell this id out as "456", as the registry tag "ft_456" and as the expected
// second argument of session_add_sync, so a new value here has to be carried into those literals
// by hand.
const QString kPeer = QStringLiteral("456");

// The inherited base supplies the core script, the host, the timers, the log and the root widget
// that the tests read. A typical test opens a window, acts through call(), an event or a button,
// and then compares what the script and the host recorded. The helpers that act on widgets or
// window methods settle before they return, so a test can assert on the next line.
class FileTransferWindowTest : public quillmar::testing::SessionWindowTest {
  protected:
    // The root is shown because a Qt child reports isVisible() only when all its ancestors are
    // visible too; the checks on the placeholder texts depend on that.
    FileTransferWindowTest() : SessionWindowTest(QStringLiteral(R"({"type":2,"id":"123"})")) { root.show(); }

    // Parenting the window to the root gives Qt its ownership, so no test deletes it. A launch
    // object without an id yields a window with no tab, which the tests on bad arguments and on
    // logging use as their start.
    FileManagerTabPage* openWindow(const QJsonObject& launch) {
        window = new FileManagerTabPage(*instance, launch, &root);
        window->setGeometry(root.rect());
        window->show();
        settle();
        return window;
    }
    // A window whose first tab is a page of kPeer.
    FileManagerPage* openPage() {
        openWindow(QJsonObject{{"id", kPeer}});
        return window->page(kPeer);
    }
    // Plays window 0 calling a method of this window. The task is started, the pending work is
    // run, and the task must then be finished. A method that returns nothing comes back as a null
    // QJsonValue, which is what the test of the unknown method checks.
    QJsonValue call(const QString& method, const QJsonValue& argument = {}) {
        auto outcome = quillmar::testing::start(window->handleMethod(0, method, argument));
        settle();
        EXPECT_TRUE(outcome->done) << method.toStdString();
        // The error is kept in the outcome while the task runs and thrown again here, so that
        // EXPECT_THROW around call() can see it.
        if (outcome->error) std::rethrow_exception(outcome->error);
        return outcome->value.value_or(QJsonValue());
    }
    // The window's method expects its argument as JSON text, not as an object. QJsonObject sorts
    // its keys, so connToken comes out before id and password however a test lists them, and the
    // log test matches on that order.
    static QString json(const QJsonObject& object) {
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    // A missing child is reported by a non-fatal EXPECT and null is returned, so a caller that
    // dereferences the result stops right after that message. The name is the widget's object
    // name, which the pages must therefore keep stable.
    template <class T = QWidget>
    static T* child(QWidget* parent, const QString& name) {
        T* found = parent->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // The tests here never clear the script's record, so this counts from the start of the test;
    // expected values include the calls made while the first page was opened.
    int count(const std::string& op) const { return script.count(op); }
    // Written without braces because that is the form in which the core calls carry the session as
    // their first argument. It reads the live page, so tests that close the tab take the id
    // beforehand.
    std::string sidOf(FileManagerPage* page) const {
        return page->ffi().sessionId.toString(QUuid::WithoutBraces).toStdString();
    }
    // The tags of the window's own dialogs (the close question) and of a page's session.
    QStringList windowDialogs() { return common::ShellWindow::of(*instance).dialogs().tags(); }
    // Dialogs of a session are kept apart from those of the window: the connecting box and the
    // overwrite question are counted here, the question about closing several tabs in
    // windowDialogs().
    static QStringList pageDialogs(FileManagerPage* page) { return common::sessionDialogs(page->ffi()).tags(); }
    // When several dialogs carry a button of this text, the last one found is clicked. The ASSERT
    // leaves only this helper, not the calling test, so the checks after it still run when the
    // button is missing.
    void pressButton(const QString& text) {
        const QList<QPushButton*> found = buttons(QStringLiteral("dialogButton:") + text);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        found.back()->click();
        settle();
    }
    // Posts an event on the latest session's stream: the page opened last.
    void fileEvent(const std::string& name, QJsonObject fields) {
        // The fields are taken by value because the event's name is added to them here. Callers
        // pass numbers and booleans as strings, such as "0" or "false".
        fields.insert("name", QString::fromStdString(name));
        event(QJsonDocument(fields).toJson(QJsonDocument::Compact).toStdString());
    }
    // The listing is JSON text nested as a string inside the event, not an object of it. Marked as
    // not local, it fills the remote pane, whose directory later serves as the target of drops.
    void remoteListing(const std::string& listing) {
        fileEvent("file_dir", {{"value", QString::fromStdString(listing)}, {"is_local", "false"}});
    }
    // Moves the fixture's own timers instead of sleeping, then lets the work they caused finish,
    // so time-dependent layout and switching are repeatable.
    void advance(int ms) {
        timers.advance(ms);
        settle();
    }

    FileManagerTabPage* window = nullptr;
};

using FileManagerTabPageTest = FileTransferWindowTest;

TEST_F(FileManagerTabPageTest, ASecondCallForAPeerSelectsItsTabAndStartsNoSecondSession) {
    openPage();
    call("new_file_transfer", json({{"id", "789"}}));
    ASSERT_EQ(window->controller().length(), 2);
    EXPECT_EQ(window->controller().state.value().selected, 1);
    // Forgetting the earlier host calls ensures that the "show" found below comes from the second
    // call for the same peer and not from the opening of either tab.
    host.calls.clear();
    call("new_file_transfer", json({{"id", kPeer}, {"password", "other"}}));
    EXPECT_EQ(window->controller().length(), 2);
    EXPECT_EQ(window->controller().state.value().selected, 0);
    // One session for 456 and one for 789. The third call names 456 again with another password,
    // and it neither adds a session nor replaces the running one.
    EXPECT_EQ(count("session_add_sync"), 2);
    EXPECT_EQ(count("session_close"), 0);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.back().method, "show") << "the window is brought to the front";
}

TEST_F(FileManagerTabPageTest, EachTabStartsAFileTransferSessionWithItsOwnValues) {
    // The first tab takes its values from the launch object, the second from a later call, so both
    // ways of opening a tab are compared. The second omits forceRelay and must read "false" for
    // it, which shows that nothing carries over from the first.
    openWindow(QJsonObject{{"id", kPeer}, {"password", "pw"}, {"forceRelay", true}, {"type", 2}});
    call("new_file_transfer", json({{"id", "789"}, {"isSharedPassword", true}, {"connToken", "tok"}}));
    const auto added = script.callsOf("session_add_sync");
    ASSERT_EQ(added.size(), 2u);
    // session, id, file transfer, camera, port forward, RDP, switch uuid, relay, password, shared, token
    EXPECT_EQ(added[0].args[1], "456");
    EXPECT_EQ(added[0].args[2], "true");
    EXPECT_EQ(added[0].args[3], "false");
    EXPECT_EQ(added[0].args[4], "false");
    EXPECT_EQ(added[0].args[7], "true");
    EXPECT_EQ(added[0].args[8], "pw");
    EXPECT_EQ(added[1].args[1], "789");
    EXPECT_EQ(added[1].args[2], "true");
    EXPECT_EQ(added[1].args[7], "false");
    EXPECT_EQ(added[1].args[9], "true");
    EXPECT_EQ(added[1].args[10], "tok");
    EXPECT_NE(added[0].args[0], added[1].args[0]) << "a new session ID each";
}

TEST_F(FileManagerTabPageTest, AnArgumentThatIsNoJsonTextOrHasNoIdFailsAndAddsNoTab) {
    openWindow(QJsonObject{});
    EXPECT_EQ(window->controller().length(), 0);
    host.calls.clear();
    // Text that cannot be parsed and an argument that is not text fail before the window is
    // raised. A readable object with a bad id fails only afterwards, hence the opposite
    // expectations on the host's calls in the two halves.
    EXPECT_THROW(call("new_file_transfer", QStringLiteral("{not json")), std::invalid_argument);
    EXPECT_THROW(call("new_file_transfer", QJsonValue(7)), std::invalid_argument);
    EXPECT_TRUE(host.calls.empty()) << "not brought to the front";
    // The id has to be a JSON string: the number 456 is refused although its digits are those of a
    // valid peer.
    EXPECT_THROW(call("new_file_transfer", json({{"id", 456}})), std::invalid_argument);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.back().method, "show") << "brought to the front before the id is read";
    EXPECT_EQ(window->controller().length(), 0);
    EXPECT_EQ(count("session_add_sync"), 0);
}

TEST_F(FileManagerTabPageTest, CallsAreLoggedWithBothWindowsAndTheirSecretsMasked) {
    openWindow(QJsonObject{});
    call("new_file_transfer", json({{"id", "789"}, {"password", "pw-31"}, {"connToken", "tok-5"}}));
    // Masking is checked from both sides: the values must appear nowhere in the log, while the
    // keys must still be there with three asterisks, so dropping the whole line would not pass.
    EXPECT_FALSE(logs.any_contains("pw-31"));
    EXPECT_FALSE(logs.any_contains("tok-5"));
    EXPECT_TRUE(logs.any_contains(R"([FileTransfer] call new_file_transfer with args {"connToken":"***")"));
    EXPECT_TRUE(logs.any_contains(R"("password":"***")"));
    const std::string to = " from window 0 to " + std::to_string(instance->windowId());
    EXPECT_TRUE(logs.any_contains(to)) << to;
}

TEST_F(FileManagerTabPageTest, AnUnknownMethodIsLoggedAndDoesNothingElse) {
    openPage();
    // Comparing the total number of core calls catches any operation at all, where count() would
    // need its name.
    const std::size_t before = script.calls.size();
    host.calls.clear();
    EXPECT_TRUE(call("get_remote_list", QStringLiteral("x")).isNull());
    EXPECT_TRUE(logged("[FileTransfer] call get_remote_list with args x from window 0 to " +
                       std::to_string(instance->windowId())));
    EXPECT_EQ(window->controller().length(), 1);
    EXPECT_EQ(script.calls.size(), before);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(FileManagerTabPageTest, OnDestroyRemovesEveryTabWithoutAQuestion) {
    openPage();
    call("new_file_transfer", json({{"id", "789"}}));
    // With two tabs open the close event would raise the question, as the test with two tabs
    // shows. This call goes past it and still ends both sessions.
    call("onDestroy");
    EXPECT_EQ(window->controller().length(), 0);
    EXPECT_TRUE(windowDialogs().isEmpty());
    EXPECT_EQ(count("session_close"), 2);
}

TEST_F(FileManagerTabPageTest, ClosingTheWindowWithOneTabAsksNothingAndEndsItsSession) {
    openPage();
    // Close is raised as a window event, not through a tab, so this runs the window's own closing
    // path: tabs removed, sessions ended, then the window hidden once.
    host.emitEvent(instance->windowId(), host_api::WindowEvent::Close);
    settle();
    EXPECT_TRUE(windowDialogs().isEmpty());
    EXPECT_EQ(window->controller().length(), 0);
    EXPECT_EQ(count("session_close"), 1);
    EXPECT_EQ(host.hides, std::vector<host_api::WindowId>{instance->windowId()});
}

TEST_F(FileManagerTabPageTest, ClosingTheWindowWithTwoTabsAsksFirstAndCancelKeepsThem) {
    openPage();
    call("new_file_transfer", json({{"id", "789"}}));
    host.emitEvent(instance->windowId(), host_api::WindowEvent::Close);
    settle();
    ASSERT_EQ(windowDialogs().size(), 1) << "the option unset reads as on";
    pressButton("Cancel");
    EXPECT_EQ(window->controller().length(), 2);
    EXPECT_TRUE(host.hides.empty());
    EXPECT_EQ(count("session_close"), 0);

    // Cancel must leave the window as it was, so a second close event asks again, and only OK
    // removes the two tabs and hides the window.
    host.emitEvent(instance->windowId(), host_api::WindowEvent::Close);
    settle();
    pressButton("OK");
    EXPECT_EQ(window->controller().length(), 0);
    EXPECT_EQ(count("session_close"), 2);
    EXPECT_EQ(host.hides, std::vector<host_api::WindowId>{instance->windowId()});
}

TEST_F(FileManagerTabPageTest, WithTheQuestionSwitchedOffTheWindowClosesAllTabsAtOnce) {
    // The option is stored as text, and "N" switches the question off; left unset it counts as on.
    script.localOptions["enable-confirm-closing-tabs"] = "N";
    openPage();
    call("new_file_transfer", json({{"id", "789"}}));
    host.emitEvent(instance->windowId(), host_api::WindowEvent::Close);
    settle();
    EXPECT_TRUE(windowDialogs().isEmpty());
    EXPECT_EQ(window->controller().length(), 0);
    EXPECT_EQ(count("session_close"), 2);
}

TEST_F(FileManagerTabPageTest, TheLastTabsOwnCloseButtonClosesTheWindow) {
    openPage();
    call("new_file_transfer", json({{"id", "789"}}));
    // Closing a tab by its key asks nothing even while two are open. Only when the list of tabs
    // becomes empty does the window hide, so the first closing must leave the host's hides empty.
    window->controller().closeBy(kPeer);
    settle();
    EXPECT_TRUE(host.hides.empty()) << "one tab is left";
    window->controller().closeBy(QStringLiteral("789"));
    settle();
    EXPECT_EQ(host.hides, std::vector<host_api::WindowId>{instance->windowId()});
}

TEST_F(FileManagerTabPageTest, EachNewTabTitlesTheWindowAfterItsFirstFrame) {
    openPage();
    EXPECT_TRUE(host.titles[instance->windowId()].contains("456")) << host.titles[instance->windowId()].toStdString();
    call("new_file_transfer", json({{"id", "789"}}));
    EXPECT_TRUE(host.titles[instance->windowId()].contains("789")) << host.titles[instance->windowId()].toStdString();
}

TEST_F(FileManagerTabPageTest, SwitchingTabsKeepsBothSessionsAndTheirPanes) {
    FileManagerPage* first = openPage();
    // Events go to the session opened last, so this listing must be posted before the tab of 789
    // exists; afterwards it would land in the other page.
    remoteListing(listingJson("/srv/a", {{.name = "x.txt", .size = 3}}));
    call("new_file_transfer", json({{"id", "789"}}));
    FileManagerPage* second = window->page("789");
    window->controller().jumpTo(0);
    advance(200);
    window->controller().jumpTo(1);
    advance(200);
    // Comparing the pointers shows that the pages were kept and not built anew on each switch. The
    // directory check adds that the first page's model still holds /srv/a.
    EXPECT_EQ(window->page(kPeer), first);
    EXPECT_EQ(window->page("789"), second);
    EXPECT_EQ(first->ffi().fileModel->remoteController.directory.value().path, "/srv/a");
    EXPECT_EQ(count("session_close"), 0);
}

TEST_F(FileManagerTabPageTest, TheWindowRootShowsTheTabWindow) {
    // The screen builds the tab window itself from the launch object, so this test finds it among
    // the children instead of using openWindow(), and the fixture's window pointer stays null.
    auto* screen = new desktop::DesktopFileTransferScreen(*instance, QJsonObject{{"id", kPeer}, {"type", 2}});
    screen->setParent(&root);
    settle();
    auto* page = screen->findChild<FileManagerTabPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->page(kPeer), nullptr);
}

using FileManagerPageTest = FileTransferWindowTest;

TEST_F(FileManagerPageTest, StartsAFileTransferSessionRegisteredUnderItsTag) {
    // The wake lock belongs to the whole process, so its count is compared with the value before
    // the page opened and not with a fixed number.
    const int awake = ::platform::wake_lock::process_wake_lock().switches_on();
    FileManagerPage* page = openPage();
    EXPECT_EQ(script.callsOf("session_add_sync").at(0).args[0], sidOf(page));
    EXPECT_EQ(count("session_start"), 1);
    auto& registry = instance->component<utils::InstanceRegistry>();
    // The session is registered under "ft_" plus the peer's id. The plain id has to stay free,
    // which the next check covers, so that a lookup by "456" alone does not find the file-transfer
    // session.
    EXPECT_EQ(registry.findShared<model::FFI>("ft_456").get(), &page->ffi());
    EXPECT_FALSE(registry.isRegistered("456"));
    EXPECT_TRUE(logged("File manager page init success with id 456"));
    EXPECT_TRUE(page->wakeLockEnabled());
    EXPECT_EQ(::platform::wake_lock::process_wake_lock().switches_on(), awake + 1);
}

// With shares of 3, 3 and 2, a row of 800 pixels would split into 300, 300 and 200, and 200 / 300
// gives the expected two thirds. The tolerances absorb rounding to whole pixels.
TEST_F(FileManagerPageTest, ItsColumnsShareTheWidthThreeThreeTwo) {
    FileManagerPage* page = openPage();
    advance(200);
    const int local = child(page, "localDropArea")->width();
    const int remote = child(page, "remoteDropArea")->width();
    const int list = child(page, "transferList")->width();
    EXPECT_NEAR(local, remote, 1);
    EXPECT_NEAR(static_cast<double>(list) / local, 2.0 / 3.0, 0.02) << local << " " << list;
}

TEST_F(FileManagerPageTest, ConnectingShowsOverThePageUntilThePeersInformation) {
    FileManagerPage* page = openPage();
    // The box belongs to the page's session and lies over this page only, so the window's own
    // dialogs stay empty while it is shown.
    ASSERT_EQ(pageDialogs(page).size(), 1);
    auto* text = page->findChild<QLabel*>(QStringLiteral("loadingText"));
    ASSERT_NE(text, nullptr) << "the box lies over this page";
    EXPECT_EQ(text->text(), "Connecting...");
    EXPECT_TRUE(windowDialogs().isEmpty());
    // The peer's information is what takes the connecting box away; the tab itself must survive
    // it, unlike after Cancel in the next test.
    event(quillmar::testing::peerInfo("[]"));
    settle();
    EXPECT_TRUE(pageDialogs(page).isEmpty());
    EXPECT_EQ(window->controller().length(), 1);
}

TEST_F(FileManagerPageTest, CancellingConnectingClosesTheTab) {
    FileManagerPage* page = openPage();
    const std::string sid = sidOf(page);
    pressButton("Cancel");
    EXPECT_EQ(window->controller().length(), 0);
    const auto closes = script.callsOf("session_close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].args[0], sid);
}

TEST_F(FileManagerPageTest, ItsEndStoresThePanesThenClosesTheSessionAndLetsGoOfEverything) {
    const int awake = ::platform::wake_lock::process_wake_lock().switches_on();
    FileManagerPage* page = openPage();
    // Gives the remote pane a directory worth storing. The local pane's directory and both
    // hidden-file settings are expected to be stored as empty strings.
    remoteListing(listingJson("/srv/a", {}));
    const std::string sid = sidOf(page);
    window->controller().closeBy(kPeer);
    settle();
    std::vector<std::string> order;
    // Collects only the stores of this session and the closing, in the order of the calls. A store
    // becomes "key=value", for example "remote_dir=/srv/a", so one comparison checks the keys, the
    // values and that the closing comes last.
    for (const auto& c : script.calls)
        if (c.op == "session_close" || (c.op == "session_peer_option" && c.args.at(0) == sid))
            order.push_back(c.op == "session_close" ? "close" : c.args.at(1) + "=" + c.args.at(2));
    EXPECT_EQ(order, (std::vector<std::string>{"local_dir=", "local_show_hidden=", "remote_dir=/srv/a",
                                               "remote_show_hidden=", "close"}));
    EXPECT_FALSE(instance->component<utils::InstanceRegistry>().isRegistered("ft_456"));
    EXPECT_EQ(::platform::wake_lock::process_wake_lock().switches_on(), awake);
    // Shutting down the instance after the tab is gone gives a second chance to end the session;
    // the count must remain at one.
    instance->shutdown();
    settle();
    EXPECT_EQ(count("session_close"), 1) << "closed once";
}

TEST_F(FileManagerPageTest, AFailingStoreStillEndsTheSession) {
    openPage();
    // The failure is armed only after the page is open, so it hits the storing of the panes at the
    // end and not the start. Neither the closing nor the release of the registry tag may depend on
    // the stores succeeding.
    script.failingOps.insert("session_peer_option");
    window->controller().closeBy(kPeer);
    settle();
    EXPECT_EQ(count("session_close"), 1);
    EXPECT_FALSE(instance->component<utils::InstanceRegistry>().isRegistered("ft_456"));
}

TEST_F(FileManagerPageTest, APageThatGoesWithItsWindowStillEndsItsSessionOnce) {
    openPage();
    // No tab is closed here: the instance ends with the page still open, and that path too must
    // close the session exactly once.
    instance->shutdown();
    settle();
    EXPECT_EQ(count("session_close"), 1);
}

TEST_F(FileManagerPageTest, BackInTheForegroundTheTransferListIsRedrawn) {
    FileManagerPage* page = openPage();
    int notified = 0;
    // The table does not change in this test, so the one notification must come from the return to
    // the foreground. The zero expected after the inactive state also shows that subscribing alone
    // does not call back.
    auto subscription = page->ffi().fileModel->jobController.jobTable.subscribe(
        [&notified](const QList<model::JobProgress>&) { ++notified; });
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(notified, 0);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(notified, 1);
}

// Files of this computer for the drops.
class DropTest : public FileTransferWindowTest {
  protected:
    // The files must exist before a drop because their sizes are read from disk. The remote
    // listing sets /srv/in as the directory into which drops on the remote pane go.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        write("a.txt", 5);
        write("b.bin", 1200);
        ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
        page = openPage();
        remoteListing(listingJson("/srv/in", {}));
    }
    // QFile closes when it leaves this scope, which flushes the bytes, so the length on disk is
    // exact by the time a drop reads it.
    void write(const QString& name, int size) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    QString path(const QString& name) const { return dir.path() + "/" + name; }
    // Drops `paths` on the pane's drop area as the operating system would.
    void drop(const QString& area, const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
        // The mime data lives on the stack and is only pointed to by both events. That holds
        // because sendEvent() delivers them before it returns.
        data.setUrls(urls);
        QWidget* target = child(page, area);
        const QPoint centre = target->rect().center();
        // Enter has to come before the drop, as with a real drag: it is accepted and raises the
        // drag-over state, and the drop then has to clear that state again.
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(static_cast<desktop::FileDropArea*>(target)->dragOver());
        QDropEvent dropped(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        EXPECT_FALSE(static_cast<desktop::FileDropArea*>(target)->dragOver());
        settle();
    }
    // The status lines of the transfer list's cards, top to bottom.
    QStringList statusLines() {
        QStringList lines;
        for (QWidget* card : cards()) lines.append(card->findChild<QLabel*>("jobStatus")->text());
        return lines;
    }
    // The cards the page currently shows, hidden ones left out. findChildren() does not promise
    // screen order, so they are sorted by their height within the page, and index 0 is the
    // topmost. Fetch them again after an action that changes the table.
    std::vector<QWidget*> cards() {
        std::vector<QWidget*> shown;
        for (QWidget* card : page->findChildren<QWidget*>(QStringLiteral("jobCard")))
            if (card->isVisibleTo(page)) shown.push_back(card);
        std::sort(shown.begin(), shown.end(), [this](QWidget* a, QWidget* b) {
            return a->mapTo(page, QPoint()).y() < b->mapTo(page, QPoint()).y();
        });
        return shown;
    }

    QTemporaryDir dir;
    FileManagerPage* page = nullptr;
};

TEST_F(DropTest, FilesDroppedOnTheLocalPaneAreIgnored) {
    // The pane still accepts the drag, as drop() itself checks; it is the handling of the paths
    // that must start nothing.
    drop("localDropArea", {path("a.txt"), path("b.bin")});
    EXPECT_EQ(count("session_send_files"), 0);
    EXPECT_TRUE(page->ffi().fileModel->jobController.jobTable.value().isEmpty());
}

TEST_F(DropTest, TwoFilesDroppedOnTheRemotePaneMakeTwoJobsIntoItsDirectory) {
    drop("remoteDropArea", {path("a.txt"), path("b.bin")});
    const auto sent = script.callsOf("session_send_files");
    ASSERT_EQ(sent.size(), 2u);
    // session, job, path, to, file number, hidden, remote, directory
    EXPECT_EQ(sent[0].args[2], path("a.txt").toStdString());
    // The target is the remote pane's directory joined with the file's name; the rest of the local
    // path is not carried over.
    EXPECT_EQ(sent[0].args[3], "/srv/in/a.txt");
    EXPECT_EQ(sent[0].args[6], "false") << "from this computer";
    EXPECT_EQ(sent[1].args[2], path("b.bin").toStdString());
    EXPECT_EQ(sent[1].args[3], "/srv/in/b.bin");
    EXPECT_NE(sent[0].args[1], sent[1].args[1]);
    const QList<model::JobProgress> rows = page->ffi().fileModel->jobController.jobTable.value();
    ASSERT_EQ(rows.size(), 2);
    // The rows know the sizes read from disk, 5 and 1200 bytes, at once, while the status lines
    // beneath do not show them yet.
    EXPECT_EQ(rows[0].totalSize, 5);
    EXPECT_EQ(rows[1].totalSize, 1200);
    EXPECT_EQ(statusLines(), (QStringList{"0/0 files", "0/0 files"}));
    // The sizes show once the core reports the totals.
    fileEvent("job_progress",
              {{"id", QString::number(rows[1].id)}, {"file_num", "0"}, {"speed", "10"}, {"finished_size", "600"}});
    EXPECT_EQ(statusLines().at(1), "0/0 files, 600.00 B / 1.17 KB");
}

TEST_F(DropTest, ADroppedDirectoryIsOneJobOfSizeZero) {
    // The directory goes to the core as a single path, without one job for each file in it, and
    // its size is unknown here and therefore kept as 0.
    drop("remoteDropArea", {path("folder")});
    const auto sent = script.callsOf("session_send_files");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[2], path("folder").toStdString());
    EXPECT_EQ(sent[0].args[3], "/srv/in/folder");
    const QList<model::JobProgress> rows = page->ffi().fileModel->jobController.jobTable.value();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].totalSize, 0);
    EXPECT_EQ(rows[0].path, path("folder"));
}

TEST_F(DropTest, APathThatCannotBeReadStartsNoJobOfItsDrop) {
    // The middle path was never created. It voids the whole drop, including a.txt before it, so
    // the paths must all be read before the first job is added.
    page->handleDragDone({path("a.txt"), path("gone.txt"), path("b.bin")}, false);
    settle();
    EXPECT_EQ(count("session_send_files"), 0);
    EXPECT_TRUE(page->ffi().fileModel->jobController.jobTable.value().isEmpty());
    EXPECT_TRUE(loggedPart("gone.txt: No such file or directory"));
}

TEST(DroppedEntries, NameThePathsLastComponentAndReadTheLength) {
    QTemporaryDir dir;
    QFile file(dir.path() + "/n.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1234567");
    // Closing first flushes the seven bytes, so the length read from disk is the one written.
    file.close();
    const auto entries = desktop::droppedEntries({dir.path() + "/n.txt", dir.path()});
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2);
    // The entry carries a modification time of 0, since only name, path and length are filled in.
    // A directory gets the same entry kind as a file, as checked below, and can be told apart by
    // neither its kind nor its size.
    EXPECT_EQ(
        (*entries)[0],
        (model::Entry{.entryKind = 4, .changedAt = 0, .name = "n.txt", .path = dir.path() + "/n.txt", .size = 7}));
    EXPECT_EQ((*entries)[1].name, QDir(dir.path()).dirName());
    EXPECT_EQ((*entries)[1].entryKind, 4);
    EXPECT_EQ((*entries)[1].size, 0);
}

using TransferListTest = DropTest;

TEST_F(TransferListTest, WithoutJobsItShowsItsPlaceholder) {
    auto* text = child<QLabel>(page, "noTransfersText");
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(), "No transfers in progress");
    EXPECT_TRUE(cards().empty());
    EXPECT_FALSE(child(page, "transferScroll")->isVisible());
}

// One job state and what its card must show: add puts the job into the table, glyph names the
// icon, and the two flags say whether the progress bar and the resume button are visible.
struct CardCase {
    std::string name;
    std::function<void(model::JobController&)> add;
    QString glyph;
    bool progress;
    bool resume;
};

TEST_F(TransferListTest, EachKindOfJobShowsItsIconAndOnlyTheControlsItsStateHas) {
    // The lambdas below capture this entry by reference, so it must outlive the table of cases.
    // The flag passed with it to addTransferJob gives the direction: false shows as sending, true
    // as receiving.
    const model::Entry entry{.entryKind = 4, .name = "f", .path = "/srv/in/f", .size = 10};
    // clang-format off
    const std::vector<CardCase> cases = {
        {"sending",   [&](model::JobController& j) { j.addTransferJob(entry, false); }, "send", true, false},
        {"receiving", [&](model::JobController& j) { j.addTransferJob(entry, true); }, "receive", true, false},
        {"removal",   [&](model::JobController& j) { j.addDeleteFileJob(entry, true); }, "delete", false, false},
        {"dir removal", [&](model::JobController& j) { j.addDeleteDirJob(entry, false, 3); }, "delete", false, false},
        {"paused",    [&](model::JobController& j) {
             // addTransferJob returns the new job's id, which is then moved to paused. The icon
             // stays that of the direction; only the bar gives way to the resume button.
             j.updateJobStatus(j.addTransferJob(entry, true), {.state = model::JobState::paused}); },
         "receive", false, true},
    };
    // clang-format on
    model::JobController& jobs = page->ffi().fileModel->jobController;
    for (const CardCase& c : cases) {
        // Emptying the table first leaves exactly one card for each case, so the size check below
        // also shows that the previous card is gone.
        jobs.jobTable.set({});
        c.add(jobs);
        settle();
        const std::vector<QWidget*> shown = cards();
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0]->findChild<QLabel*>("jobIcon")->property("glyph").toString(), c.glyph) << c.name;
        EXPECT_EQ(shown[0]->findChild<QProgressBar*>("jobProgress")->isVisibleTo(page), c.progress) << c.name;
        EXPECT_EQ(shown[0]->findChild<QToolButton*>("resumeButton")->isVisibleTo(page), c.resume) << c.name;
        EXPECT_TRUE(shown[0]->findChild<QToolButton*>("deleteButton")->isVisibleTo(page)) << c.name;
    }
    EXPECT_FALSE(child(page, "noTransfers")->isVisible());
}

struct ProgressCase {
    qint64 total;
    qint64 finished;
    QString shown;
};

// The cases cover the edges of the share: 425 of 1000 is 42.5 % and rounds up to 43, a total of 0
// must give 0 % and not a division by zero, and 25 of 10 is capped at 100 %.
TEST_F(TransferListTest, ARunningTransfersBarCarriesItsRoundedShare) {
    model::JobController& jobs = page->ffi().fileModel->jobController;
    // clang-format off
    const std::vector<ProgressCase> cases = {
        {.total = 1000, .finished = 425, .shown = "43%"},
        {.total = 100,  .finished = 42,  .shown = "42%"},
        {.total = 0,    .finished = 10,  .shown = "0%"},
        {.total = 10,   .finished = 25,  .shown = "100%"},
    };
    // clang-format on
    for (const ProgressCase& c : cases) {
        jobs.jobTable.set({});
        const int id =
            jobs.addTransferJob(model::Entry{.entryKind = 4, .name = "f", .path = "/f", .size = c.total}, false);
        fileEvent("job_progress", {{"id", QString::number(id)},
                                   {"file_num", "0"},
                                   {"speed", "1"},
                                   {"finished_size", QString::number(c.finished)}});
        auto* bar = cards().at(0)->findChild<QProgressBar*>("jobProgress");
        EXPECT_EQ(bar->text(), c.shown) << c.total << " " << c.finished;
    }
}

// How far apart two opaque colours are to the eye, from 1 (the same) to 21 (black and white).
double contrastOf(const QColor& a, const QColor& b) {
    // The channels are made linear before they are weighted, because stored sRGB values do not
    // grow in step with light. The weights add up to 1, so black gives 0 and white gives 1.
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    // Putting the brighter colour on top makes the order of the arguments irrelevant. White on
    // black is (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

struct PercentageCase {
    const char* label;
    theme::Brightness brightness;
    // Of 100 bytes: a little leaves the percentage over the track, nearly all over the filled part.
    qint64 finished;
};

TEST_F(TransferListTest, ARunningBarsPercentageStandsOutFromWhatLiesBehindItInEitherTheme) {
    model::JobController& jobs = page->ffi().fileModel->jobController;
    // clang-format off
    const std::vector<PercentageCase> cases = {
        {"light, over the track", theme::Brightness::light, 5},
        {"light, over the fill",  theme::Brightness::light, 95},
        {"dark, over the track",  theme::Brightness::dark,  5},
        {"dark, over the fill",   theme::Brightness::dark,  95},
    };
    // clang-format on
    for (const PercentageCase& c : cases) {
        // The theme is set before the job is added, so the new card and the picture taken of its
        // bar are in the colours of this case.
        common::ShellWindow::of(*instance).context().brightness.set(c.brightness);
        jobs.jobTable.set({});
        const int id = jobs.addTransferJob(model::Entry{.entryKind = 4, .name = "f", .path = "/f", .size = 100}, false);
        fileEvent("job_progress", {{"id", QString::number(id)},
                                   {"file_num", "0"},
                                   {"speed", "1"},
                                   {"finished_size", QString::number(c.finished)}});
        auto* bar = cards().at(0)->findChild<QProgressBar*>("jobProgress");
        ASSERT_NE(bar, nullptr);
        const QImage shown = bar->grab().toImage();
        const int middle = shown.height() / 2;
        // What lies behind the centred text, read at the end of the bar on the text's side.
        const QColor behind = shown.pixelColor(c.finished > 50 ? 4 : shown.width() - 5, middle);
        // Starts at the lowest ratio there is and keeps the highest found in a strip of 41 pixels
        // around the centre. Smoothed edges of the digits have weaker colours in between, so the
        // strongest pixel stands for the text.
        double best = 1;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = shown.width() / 2 - 20; x <= shown.width() / 2 + 20; ++x)
                best = std::max(best, contrastOf(shown.pixelColor(x, y), behind));
        // At 95 of 100 the sample at x = 4 lies in the fill, which also reaches past the centre;
        // at 5 of 100 the sample near the right end is bare track. The digits must differ from
        // that colour by at least 4.5.
        EXPECT_GE(best, 4.5) << c.label << ": " << behind.name().toStdString();
    }
}

TEST_F(TransferListTest, ResumeOnAPausedJobRunsItAgainAndGoes) {
    fileEvent("load_last_job",
              {{"value", R"({"remote":"/srv/big.iso","to":"/home/me/big.iso","show_hidden":false,"file_num":0,)"
                         R"("is_remote":true})"}});
    ASSERT_EQ(cards().size(), 1u);
    auto* resume = cards().at(0)->findChild<QToolButton*>("resumeButton");
    ASSERT_TRUE(resume->isVisibleTo(page));
    EXPECT_EQ(resume->toolTip(), "Resume");
    // The event carries no job id, as the job is numbered on this side when it is loaded; the id
    // is read from the table to compare it with the core call.
    const int id = page->ffi().fileModel->jobController.jobTable.value().at(0).id;
    resume->click();
    settle();
    const auto resumed = script.callsOf("session_resume_job");
    ASSERT_EQ(resumed.size(), 1u);
    // The last argument repeats is_remote from the loaded job, so the core resumes it in the right
    // direction.
    EXPECT_EQ(resumed[0].args, (std::vector<std::string>{sidOf(page), std::to_string(id), "true"}));
    EXPECT_FALSE(cards().at(0)->findChild<QToolButton*>("resumeButton")->isVisibleTo(page));
    EXPECT_TRUE(cards().at(0)->findChild<QProgressBar*>("jobProgress")->isVisibleTo(page));
}

TEST_F(TransferListTest, DeleteTakesTheRowAwayAndCancelsTheJobAlsoWhenItHadFinished) {
    drop("remoteDropArea", {path("a.txt"), path("b.bin")});
    // The rows are copied before anything is deleted, so their ids can still be compared once the
    // table is empty.
    const QList<model::JobProgress> rows = page->ffi().fileModel->jobController.jobTable.value();
    ASSERT_EQ(rows.size(), 2);
    // The second job is finished before its deletion while the first is still open, so both states
    // go through the delete button, and both must send a cancel to the core.
    fileEvent("job_done", {{"id", QString::number(rows[1].id)}, {"file_num", "0"}, {"speed", "1"}});
    EXPECT_EQ(statusLines().at(1), "Finished, 0/0 files, 1.17 KB");

    auto* second = cards().at(1)->findChild<QToolButton*>("deleteButton");
    EXPECT_EQ(second->toolTip(), "Delete");
    second->click();
    settle();
    ASSERT_EQ(cards().size(), 1u);
    EXPECT_EQ(cards()[0]->property("jobId").toInt(), rows[0].id);
    cards()[0]->findChild<QToolButton*>("deleteButton")->click();
    settle();
    EXPECT_TRUE(cards().empty());
    EXPECT_TRUE(child(page, "noTransfers")->isVisible());
    const auto cancelled = script.callsOf("session_cancel_job");
    ASSERT_EQ(cancelled.size(), 2u);
    // The lower card was deleted first, so the recorded cancels are in the reverse order of the
    // rows.
    EXPECT_EQ(cancelled[0].args, (std::vector<std::string>{sidOf(page), std::to_string(rows[1].id)}));
    EXPECT_EQ(cancelled[1].args, (std::vector<std::string>{sidOf(page), std::to_string(rows[0].id)}));
}

// One way for a job to end or go on: happen is run with the job's id after it was added, and shown
// is the text expected from it.
struct ReasonCase {
    std::string name;
    std::function<void(int id)> happen;
    QString shown;  // the reason under the status line; empty: none shown
};

TEST_F(TransferListTest, AFailedJobShowsItsReasonAsPlainTextUnderItsStatus) {
    model::JobController& jobs = page->ffi().fileModel->jobController;
    // Builds the step that fails a job with the given reason. The text is captured by value
    // because the argument is a temporary that is gone before the step runs.
    const auto error = [this](const QString& err) {
        return [this, err](int id) {
            fileEvent("job_error", {{"id", QString::number(id)}, {"err", err}, {"file_num", "0"}});
        };
    };
    // clang-format off
    const std::vector<ReasonCase> cases = {
        {"system reason", error("Not a directory: /home/<b>me</b>/docs"), "Not a directory: /home/<b>me</b>/docs"},
        {"skipped",       error("skipped"), ""},
        {"cancelled",     [&](int id) { jobs.updateJobStatus(id, {}); }, ""},
        {"finished",      [this](int id) {
             // The cases without a reason matter as much as the first: a skipped file also arrives
             // as an error event, yet like a cancelled, finished or running job it must show no
             // reason line.
             fileEvent("job_done", {{"id", QString::number(id)}, {"file_num", "0"}, {"speed", "1"}}); }, ""},
        {"running",       [](int) {}, ""},
    };
    // clang-format on
    for (const ReasonCase& c : cases) {
        jobs.jobTable.set({});
        const int id = jobs.addTransferJob(model::Entry{.entryKind = 4, .name = "f", .path = "/f", .size = 5}, true);
        c.happen(id);
        settle();
        ASSERT_EQ(cards().size(), 1u) << c.name;
        auto* reason = cards()[0]->findChild<QLabel*>("jobReason");
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(reason->isVisibleTo(page), !c.shown.isEmpty()) << c.name;
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(reason->text(), c.shown) << c.name;
        }
        // Checked for hidden labels too: a reason may hold characters such as <b>, which must
        // appear literally and not be taken as markup.
        EXPECT_EQ(reason->textFormat(), Qt::PlainText) << c.name;
    }
}

TEST_F(TransferListTest, ALongPathShowsItsEndLedByDotsAndItsWholeTextAsPlainTooltip) {
    model::JobController& jobs = page->ffi().fileModel->jobController;
    // The 300 letters make the path wider than its label, so it has to be cut, and the tags at its
    // end show whether markup is taken literally in the label and in the tooltip.
    const QString path = QStringLiteral("/srv/") + QString(300, 'd') + QStringLiteral("/<b>end</b>.txt");
    jobs.addTransferJob(model::Entry{.entryKind = 4, .name = "x", .path = path, .size = 1}, true);
    settle();
    auto* label = cards().at(0)->findChild<desktop::StartElidedLabel*>("jobPath");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->text().startsWith("...")) << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith("/<b>end</b>.txt")) << label->text().toStdString();
    // Widths are whole pixels, so less than the width plus one means that the text may fill the
    // label exactly but not exceed it.
    EXPECT_LT(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width() + 1);
    EXPECT_EQ(label->fullText(), path);
    // Qt may read a tooltip as rich text, unlike the label, whose format is fixed to plain; hence
    // the tags must be escaped before the path is handed over.
    EXPECT_EQ(desktop::plainTooltip(label->fullText()).count("<b>"), 0) << "escaped";
}

TEST(ElideStart, KeepsTheLongestEndThatFitsAfterTheDots) {
    quillmar::testing::ensureGuiApp();
    const QFontMetrics metrics(QFont{});
    const QString text = QStringLiteral("/a/b/c/file.txt");
    const int whole = metrics.horizontalAdvance(text);
    // A width that fits exactly leaves the text untouched; one pixel less, in the next step, is
    // enough to bring the dots in.
    EXPECT_EQ(desktop::elideStart(text, metrics, whole), text);
    const QString cut = desktop::elideStart(text, metrics, whole - 1);
    ASSERT_TRUE(cut.startsWith("..."));
    // What follows the three dots must be a true end of the original, with nothing altered or
    // dropped within it.
    EXPECT_TRUE(text.endsWith(cut.mid(3)));
    EXPECT_LE(metrics.horizontalAdvance(cut), whole - 1);
    // One character more would not fit.
    const QString longer = QStringLiteral("...") + text.right(cut.size() - 3 + 1);
    EXPECT_GT(metrics.horizontalAdvance(longer), whole - 1);
    // Even with no room at all the dots remain, so the result can be wider than the width asked
    // for.
    EXPECT_EQ(desktop::elideStart(text, metrics, 0), "...");
}

// The page as a user sees it, in both themes: two listings, a running and a finished job; and
// the overwrite question over it.
class FileManagerPicturesTest : public FileTransferWindowTest,
                                public ::testing::WithParamInterface<theme::Brightness> {};

TEST_P(FileManagerPicturesTest, ThePageAndItsOverwriteQuestion) {
    const bool dark = GetParam() == theme::Brightness::dark;
    // Only the dark run sets the brightness; the light run relies on the one the shell starts
    // with.
    if (dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    script.localDirs["/home/me"] = listingJson("/home/me", {{.name = "Documents", .kind = 1},
                                                            {.name = "notes.txt", .size = 2048, .modified = 1700000000},
                                                            {.name = "photo.png", .size = 3 << 20}});
    FileManagerPage* page = openPage();
    // Takes away the connecting box, which would otherwise cover the page in the first picture and
    // be counted among the dialogs later.
    event(quillmar::testing::peerInfo("[]"));
    advance(200);
    remoteListing(listingJson(
        "/srv/home", {{.name = "backup", .kind = 1}, {.name = "report.pdf", .size = 5 << 20, .modified = 1690000000}}));
    model::JobController& jobs = page->ffi().fileModel->jobController;
    // 1048576 of 3 << 20 = 3145728 bytes are reported below, so the picture shows this bar at a
    // third.
    const int running = jobs.addTransferJob(
        model::Entry{.entryKind = 4, .name = "photo.png", .path = "/home/me/photo.png", .size = 3 << 20}, false);
    fileEvent("job_progress",
              {{"id", QString::number(running)}, {"file_num", "0"}, {"speed", "1"}, {"finished_size", "1048576"}});
    const int finished = jobs.addTransferJob(
        model::Entry{.entryKind = 4, .name = "report.pdf", .path = "/srv/home/report.pdf", .size = 5 << 20}, true);
    fileEvent("job_done", {{"id", QString::number(finished)}, {"file_num", "0"}, {"speed", "1"}});
    advance(200);
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
    const QImage shown = quillmar::testing::saveScreenshot(window, QStringLiteral("file-manager-page") + suffix);
    // A blank or unpainted window would have only a few colours. The mean lightness below then
    // tells the themes apart by the middle of the scale from 0 to 255.
    EXPECT_GT(quillmar::testing::distinctColours(shown), 20);
    const double light = quillmar::testing::meanLightness(shown, shown.rect());
    EXPECT_TRUE(dark ? light < 128 : light > 128) << light;

    // The question is raised for the second job through the session's stream, so it is counted
    // among the page's dialogs and not the window's.
    fileEvent("override_file_confirm", {{"id", QString::number(finished)},
                                        {"file_num", "0"},
                                        {"read_path", "/srv/home/report.pdf"},
                                        {"is_identical", "false"},
                                        {"is_upload", "false"}});
    advance(200);
    ASSERT_EQ(pageDialogs(page).size(), 1);
    const QImage asked = quillmar::testing::saveScreenshot(window, QStringLiteral("file-manager-overwrite") + suffix);
    EXPECT_GT(quillmar::testing::distinctColours(asked), 20);
    // The second picture has to differ from the first, which shows that the question was painted
    // and not merely registered.
    EXPECT_NE(asked, shown);
}

// Runs the test once for each theme; the suffix chosen in the test keeps the pictures of the two
// runs in separate files.
INSTANTIATE_TEST_SUITE_P(Themes, FileManagerPicturesTest,
                         ::testing::Values(theme::Brightness::light, theme::Brightness::dark));

}  // namespace
