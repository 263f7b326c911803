// The port-forward window and its pages over the recording core: the forward table, its fields
// and their filter, Add and removal, the RDP page, how a page's session starts and ends, and the
// window's calls, tabs, title and closing.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/wake_lock/screen_saver.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/session_window_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/window_session_shell.h"
#include "ui/desktop/pages/port_forward_page.h"
#include "ui/desktop/pages/port_forward_tab_page.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/tab_strip.h"
#include "ui/models/ffi.h"
#include "ui/utils/instance_registry.h"

namespace {

using namespace quillmar;
using desktop::PortForwardPage;
using desktop::PortForwardTabPage;

const QString kPeer = QStringLiteral("456");
// The local ports are stored in descending order, so a table that sorted them would fail the tests
// that compare its rows.
const std::string kTwoForwards = R"({"id":"456","port_forwards":[[8080,"localhost",80],[2222,"10.0.0.7",22]]})";

// Shared by the tests of the page and of its window. A test opens a window through openPage or
// openWindow, acts on its widgets or through call, and then reads what the recording core in
// script and the recording host have noted.
class PortForwardTest : public quillmar::testing::SessionWindowTest {
  protected:
    PortForwardTest() : SessionWindowTest(QStringLiteral(R"({"type":4,"id":"123","isRDP":false})")) { root.show(); }

    // The window is a child of root, which owns it. The result is only returned, so a test that
    // goes on to use call must store it in the window member itself, as openPage does.
    PortForwardTabPage* openWindow(const QJsonObject& launch) {
        auto* window = new PortForwardTabPage(*instance, launch, &root);
        window->setGeometry(root.rect());
        window->show();
        settle();
        return window;
    }
    // A window whose first tab is a page of kPeer with the record given.
    PortForwardPage* openPage(bool isRDP = false, const std::string& record = R"({"id":"456"})") {
        // The record has to be in place before the window opens, because the page reads it while
        // opening.
        script.peerRecords[kPeer.toStdString()] = record;
        window = openWindow(QJsonObject{{"id", kPeer}, {"isRDP", isRDP}});
        return window->page(kPeer);
    }
    // Sends the window a method call as if from window 0 and hands back its answer. The call must
    // have finished once things settle. A call that answers nothing gives a null value, which the
    // tests check with isNull.
    QJsonValue call(const QString& method, const QJsonValue& argument = {}) {
        auto outcome = quillmar::testing::start(window->handleMethod(0, method, argument));
        settle();
        EXPECT_TRUE(outcome->done) << method.toStdString();
        // Thrown again here so that a test can wrap call in EXPECT_THROW; otherwise a failed call
        // would look like one without an answer.
        if (outcome->error) std::rethrow_exception(outcome->error);
        return outcome->value.value_or(QJsonValue());
    }
    static QString json(const QJsonObject& object) {
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    // Finds a widget by its object name anywhere below the parent. A missing one is reported with
    // its name, but null is still returned, so a test that goes on to use it will crash after that
    // message.
    template <class T = QWidget>
    static T* child(QWidget* parent, const QString& name) {
        T* found = parent->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Sends real key events one at a time, so the field's handling of edits runs after each key.
    // It adds to the text already there, so a field in use must be cleared first.
    static void type(QLineEdit* field, const QString& keys) {
        field->setFocus();
        QTest::keyClicks(field, keys);
    }
    // The rows of forwards the page shows, top to bottom, each "local host remote".
    static QStringList rows(PortForwardPage* page) {
        std::vector<QWidget*> shown;
        for (QWidget* row : page->findChildren<QWidget*>())
            if (row->objectName().startsWith(QStringLiteral("forwardRow:")) && row->isVisibleTo(page))
                shown.push_back(row);
        // findChildren follows the object tree and not the layout, so the rows are sorted by their
        // height on the page. The positions are mapped to the page because y() alone is relative
        // to each row's own parent.
        std::sort(shown.begin(), shown.end(), [page](QWidget* a, QWidget* b) {
            return a->mapTo(page, QPoint()).y() < b->mapTo(page, QPoint()).y();
        });
        QStringList texts;
        for (QWidget* row : shown)
            texts.append(row->findChild<QLabel*>("localPort")->text() + " " +
                         row->findChild<QLabel*>("remoteHost")->text() + " " +
                         row->findChild<QLabel*>("remotePort")->text());
        return texts;
    }
    int count(const std::string& op) const { return script.count(op); }
    // The page's reads of the peer's record: the window's own, for a tab's label and its title,
    // each read the peer's alias first.
    int pageRecordReads() const {
        // Each alias read stands for one record read by the window, so these are taken off the
        // total. With three record reads and two alias reads, one read is the page's own.
        int labels = 0;
        for (const auto& c : script.callsOf("main_get_peer_option_sync"))
            if (c.args.at(1) == "alias") ++labels;
        return count("main_get_peer_sync") - labels;
    }
    // The texts of the window's message boxes now shown.
    QStringList boxTexts() {
        // Every visible label below root is collected, those of the page included, so a test looks
        // for its text with contains and does not compare the whole list.
        QStringList texts;
        for (QLabel* label : root.findChildren<QLabel*>())
            if (label->isVisible()) texts.append(label->text());
        return texts;
    }

    // Set by openPage or by the test itself; call and the tab checks need it to be non-null.
    PortForwardTabPage* window = nullptr;
};

using PortForwardPageTest = PortForwardTest;

TEST_F(PortForwardPageTest, StartsAPortForwardSessionRegisteredUnderItsTag) {
    PortForwardPage* page = openPage();
    const auto added = script.callsOf("session_add_sync");
    ASSERT_EQ(added.size(), 1u);
    // The core gets the session id without braces, while toString would add them by default.
    EXPECT_EQ(added[0].args[0], page->ffi().sessionId.toString(QUuid::WithoutBraces).toStdString());
    EXPECT_EQ(added[0].args[1], "456");
    EXPECT_EQ(added[0].args[4], "true");   // a port-forward session
    EXPECT_EQ(added[0].args[5], "false");  // not RDP
    EXPECT_EQ(count("session_start"), 1);
    auto& registry = instance->component<utils::InstanceRegistry>();
    // The same object is expected, not just an equal one: the registry must hand out the very
    // session the page works with.
    EXPECT_EQ(registry.findShared<model::FFI>("pf_456").get(), &page->ffi());
    // The tag carries the prefix "pf_", so the plain peer id stays free in the registry.
    EXPECT_FALSE(registry.isRegistered("456"));
    EXPECT_TRUE(logged("Port forward page init success with id 456"));
}

TEST_F(PortForwardPageTest, WithoutForwardsItShowsTheHeaderAndTheAddRowAndNoBanner) {
    PortForwardPage* page = openPage();
    // Opening costs exactly one read of the record. Later tests build on this number: 2 means that
    // the page has refreshed, 1 that it has not.
    EXPECT_EQ(pageRecordReads(), 1);
    EXPECT_TRUE(rows(page).isEmpty());
    EXPECT_TRUE(child(page, "forwardHeader")->isVisible());
    EXPECT_TRUE(child(page, "forwardAddRow")->isVisible());
    EXPECT_FALSE(child(page, "portForwardBanner")->isVisible());
    // The placeholder names the host that is sent when this field is left empty.
    EXPECT_EQ(child<QLineEdit>(page, "remoteHostField")->placeholderText(), "localhost");
}

TEST_F(PortForwardPageTest, TheStoredForwardsShowInTheirOrderUnderTheBanner) {
    PortForwardPage* page = openPage(false, kTwoForwards);
    EXPECT_EQ(rows(page), (QStringList{"8080 localhost 80", "2222 10.0.0.7 22"}));
    EXPECT_TRUE(child(page, "portForwardBanner")->isVisible());
    // The rows are striped.
    EXPECT_NE(child(page, "forwardRow:8080")->property("stripe"), child(page, "forwardRow:2222")->property("stripe"));
}

// The keys typed into an empty field and the text it should then hold.
struct TypingCase {
    std::string name;
    QString keys;
    QString left;
};

// The filter works after every key, so it is the edit that breaks the number which empties the
// field. "65536" is kept up to "6553" and goes with the last 6; "123456" is kept up to "12345";
// "07" goes at the 7, although "0" alone may stay.
TEST_F(PortForwardPageTest, EachPortFieldEmptiesWhenAnEditMakesNoPort) {
    PortForwardPage* page = openPage();
    // clang-format off
    const std::vector<TypingCase> cases = {
        {.name = "65536",     .keys = "65536", .left = ""},
        {.name = "65535",     .keys = "65535", .left = "65535"},
        {.name = "zero",      .keys = "0",     .left = "0"},
        {.name = "zero seven", .keys = "07",   .left = ""},
        {.name = "six digits", .keys = "123456", .left = ""},
    };
    // clang-format on
    for (const char* name : {"localPortField", "remotePortField"}) {
        auto* field = child<QLineEdit>(page, name);
        for (const TypingCase& c : cases) {
            // Without this the keys would join the text left by the case before, as "65535" stays
            // in the field.
            field->clear();
            type(field, c.keys);
            EXPECT_EQ(field->text(), c.left) << name << ": " << c.name;
        }
    }
    // The host field takes any text.
    auto* host = child<QLineEdit>(page, "remoteHostField");
    type(host, "65536 x");
    EXPECT_EQ(host->text(), "65536 x");
}

// The host field is left untouched, so this also covers the default: the core receives "localhost"
// for it.
TEST_F(PortForwardPageTest, AddSendsTheForwardEmptiesTheFieldsAndShowsItsRow) {
    PortForwardPage* page = openPage();
    type(child<QLineEdit>(page, "localPortField"), "8080");
    type(child<QLineEdit>(page, "remotePortField"), "80");
    child<QPushButton>(page, "addForwardButton")->click();
    settle();
    const auto sent = script.callsOf("session_add_port_forward");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args,
              (std::vector<std::string>{page->ffi().sessionId.toString(QUuid::WithoutBraces).toStdString(), "8080",
                                        "localhost", "80"}));
    for (const char* name : {"localPortField", "remoteHostField", "remotePortField"})
        EXPECT_TRUE(child<QLineEdit>(page, name)->text().isEmpty()) << name;
    // One read came on opening and the second follows the add. That refresh is what brings the new
    // row into the table.
    EXPECT_EQ(pageRecordReads(), 2);
    EXPECT_EQ(rows(page), QStringList{"8080 localhost 80"});
    EXPECT_TRUE(child(page, "portForwardBanner")->isVisible());
}

struct AddCase {
    std::string name;
    QString local;
    QString host;
    QString remote;
    std::string sentHost;  // empty: nothing is sent
};

// A host is trimmed before it is sent, but one made only of blanks stops the add; it does not turn
// into "localhost" as an empty one does. A missing port on either side stops it too.
TEST_F(PortForwardPageTest, AddSendsTheTrimmedHostOrNothingAtAll) {
    PortForwardPage* page = openPage();
    // clang-format off
    const std::vector<AddCase> cases = {
        {.name = "blanks around", .local = "22",   .host = " h ", .remote = "2222", .sentHost = "h"},
        {.name = "blank host",    .local = "8080", .host = "   ", .remote = "80",   .sentHost = ""},
        {.name = "no local port", .local = "",     .host = "h",   .remote = "80",   .sentHost = ""},
        {.name = "no remote",     .local = "8081", .host = "h",   .remote = "",     .sentHost = ""},
    };
    // clang-format on
    for (const AddCase& c : cases) {
        // The core's record of calls grows over the whole loop, so each case is measured against
        // the count before its own click.
        const int before = count("session_add_port_forward");
        auto* local = child<QLineEdit>(page, "localPortField");
        auto* host = child<QLineEdit>(page, "remoteHostField");
        auto* remote = child<QLineEdit>(page, "remotePortField");
        local->setText(c.local);
        host->setText(c.host);
        remote->setText(c.remote);
        child<QPushButton>(page, "addForwardButton")->click();
        settle();
        if (c.sentHost.empty()) {
            EXPECT_EQ(count("session_add_port_forward"), before) << c.name;
            EXPECT_EQ(host->text(), c.host) << c.name << ": the fields stay";
            EXPECT_EQ(local->text(), c.local) << c.name;
        } else {
            // An assertion that stops the test, because back() on an empty list of calls would be
            // undefined.
            ASSERT_EQ(count("session_add_port_forward"), before + 1) << c.name;
            // The arguments are the session id, the local port, the host and the remote port, so
            // index 2 is the host.
            EXPECT_EQ(script.callsOf("session_add_port_forward").back().args[2], c.sentHost) << c.name;
        }
    }
}

struct FailingAddCase {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and has to be unique in the table.
    std::string name;
    QString local;
    QString remote;
    // The core's error reply to the add.
    std::string error;
};

// Makes GoogleTest print the case by its name. It must stay in the namespace of the type to be
// found.
void PrintTo(const FailingAddCase& c, std::ostream* os) { *os << c.name; }

// Adds only the parameter interface, since PortForwardTest already brings the GoogleTest base
// class; TestWithParam would bring a second one.
class FailingAdd : public PortForwardTest, public ::testing::WithParamInterface<FailingAddCase> {};

TEST_P(FailingAdd, KeepsTheFieldsSkipsTheRefreshAndShowsTheCoresText) {
    const FailingAddCase& c = GetParam();
    PortForwardPage* page = openPage();
    // From here on the core answers an add with this error, so the page has to cope with a failure
    // after it has opened normally.
    script.addPortForwardFailure = c.error;
    type(child<QLineEdit>(page, "localPortField"), c.local);
    type(child<QLineEdit>(page, "remoteHostField"), "h");
    type(child<QLineEdit>(page, "remotePortField"), c.remote);
    child<QPushButton>(page, "addForwardButton")->click();
    settle();
    const auto sent = script.callsOf("session_add_port_forward");
    ASSERT_EQ(sent.size(), 1u) << "the page sends the fields as they are";
    // A port of 0 reaches the core as "0": the page leaves it to the core to refuse that number,
    // and shows the answer it gets.
    EXPECT_EQ(sent[0].args[1], c.local.toStdString());
    EXPECT_EQ(sent[0].args[3], c.remote.toStdString());
    // The fields keep their text so that the user can correct one value and add again.
    EXPECT_EQ(child<QLineEdit>(page, "localPortField")->text(), c.local);
    EXPECT_EQ(child<QLineEdit>(page, "remoteHostField")->text(), "h");
    EXPECT_EQ(child<QLineEdit>(page, "remotePortField")->text(), c.remote);
    EXPECT_EQ(pageRecordReads(), 1) << "no refresh";
    EXPECT_TRUE(boxTexts().contains(QString::fromStdString(c.error))) << boxTexts().join(" | ").toStdString();
    // The box leaves the session open.
    EXPECT_EQ(count("session_close"), 0);
}

// The errors as the core words them.
// clang-format off
INSTANTIATE_TEST_SUITE_P(PortForwardPageTest, FailingAdd, ::testing::Values(
    FailingAddCase{.name = "taken_local_port", .local = "8080", .remote = "80",
                   .error = "session_add_port_forward: cannot listen on local port 8080: Address already in use"},
    FailingAddCase{.name = "local_port_zero", .local = "0", .remote = "80",
                   .error = "session_add_port_forward: local port 0 is not a port number (1-65535)"},
    FailingAddCase{.name = "remote_port_zero", .local = "8080", .remote = "0",
                   .error = "session_add_port_forward: remote port 0 is not a port number (1-65535)"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST_F(PortForwardPageTest, ARowsCloseButtonRemovesItsForwardAndRefreshes) {
    PortForwardPage* page = openPage(false, kTwoForwards);
    // Row and button names end in the local port, which is also what the core is told to remove.
    // The port therefore identifies a forward.
    child<QToolButton>(page, "removeForwardButton:8080")->click();
    settle();
    ASSERT_EQ(count("session_remove_port_forward"), 1);
    EXPECT_EQ(script.callsOf("session_remove_port_forward")[0].args[1], "8080");
    EXPECT_EQ(rows(page), QStringList{"2222 10.0.0.7 22"});
    child<QToolButton>(page, "removeForwardButton:2222")->click();
    settle();
    EXPECT_TRUE(rows(page).isEmpty());
    // The banner goes with the last row, as on a page opened without forwards.
    EXPECT_FALSE(child(page, "portForwardBanner")->isVisible());
}

TEST_F(PortForwardPageTest, AFailingRemovalSkipsTheRefresh) {
    PortForwardPage* page = openPage(false, kTwoForwards);
    script.removePortForwardFailure = "session_remove_port_forward: local port 8080 is not forwarded";
    child<QToolButton>(page, "removeForwardButton:8080")->click();
    settle();
    // Only the read on opening. As the core refused the removal, both rows have to stay.
    EXPECT_EQ(pageRecordReads(), 1);
    EXPECT_EQ(rows(page).size(), 2);
}

TEST_F(PortForwardPageTest, ARecordThatDoesNotReadKeepsTheTable) {
    PortForwardPage* page = openPage(false, kTwoForwards);
    // The forward has two members where three are needed, so the whole record counts as unreadable
    // and the rows already shown remain.
    script.peerRecords["456"] = R"({"port_forwards":[[8080,"localhost"]]})";
    page->refreshTunnelConfig();
    settle();
    EXPECT_EQ(rows(page).size(), 2);
    // A record without the list is unreadable too, not an empty table. On a fresh page it shows no
    // rows, but here it must not clear the two that are there.
    script.peerRecords["456"] = R"({"id":"456"})";
    page->refreshTunnelConfig();
    EXPECT_EQ(rows(page).size(), 2);
}

TEST_F(PortForwardPageTest, ThePeersHostShowsAsPlainText) {
    PortForwardPage* page = openPage(false, R"({"port_forwards":[[8080,"<b>x</b>",80]]})");
    auto* host = child<QLabel>(child(page, "forwardRow:8080"), "remoteHost");
    // A QLabel left to itself guesses the format and would render these tags as bold text; the
    // host comes from a record and must appear letter for letter.
    EXPECT_EQ(host->textFormat(), Qt::PlainText);
    EXPECT_EQ(host->text(), "<b>x</b>");
}

TEST_F(PortForwardPageTest, TheRdpPageShowsItsRowNeverReadsTheRecordAndNewRdpChangesNothing) {
    // The record does hold two forwards, so the empty table and the zero reads show that the RDP
    // page ignores it and does not merely find nothing.
    PortForwardPage* page = openPage(true, kTwoForwards);
    EXPECT_EQ(pageRecordReads(), 0);
    EXPECT_EQ(script.callsOf("session_add_sync").at(0).args[5], "true");
    EXPECT_TRUE(child(page, "portForwardBanner")->isVisible());
    EXPECT_TRUE(rows(page).isEmpty());
    // No text field at all: an RDP page has neither the port fields nor the host field.
    EXPECT_EQ(page->findChild<QLineEdit*>(), nullptr);
    QWidget* row = child(page, "rdpRow");
    QStringList texts;
    // Labels without text are skipped, so only the words of the row are compared.
    for (QLabel* label : row->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts.append(label->text());
    EXPECT_EQ(texts, (QStringList{"localhost", "RDP"}));

    // Compared pixel by pixel after the click, which catches any visible change, not just one in a
    // widget the test knows by name.
    const QImage before = page->grab().toImage();
    child<QPushButton>(page, "newRdpButton")->click();
    settle();
    ASSERT_EQ(count("session_new_rdp"), 1);
    EXPECT_EQ(script.callsOf("session_new_rdp")[0].args[0],
              page->ffi().sessionId.toString(QUuid::WithoutBraces).toStdString());
    EXPECT_EQ(page->grab().toImage(), before) << "the page looks as it did";
    EXPECT_TRUE(dialogTags().isEmpty());
    // Dialogs of the window and of the session are kept apart, so both are checked.
    EXPECT_TRUE(common::sessionDialogs(page->ffi()).tags().isEmpty());
    EXPECT_EQ(pageRecordReads(), 0);
}

TEST_F(PortForwardPageTest, KeepsTheMachineFreeToSleep) {
    // The wake lock belongs to the whole process, so the count is compared with the one before the
    // page opened and not with zero.
    const int before = ::platform::wake_lock::process_wake_lock().switches_on();
    openPage();
    EXPECT_EQ(::platform::wake_lock::process_wake_lock().switches_on(), before);
}

TEST_F(PortForwardPageTest, ClosingItsTabEndsTheSessionOnceAndLetsGoOfItsTag) {
    PortForwardPage* page = openPage();
    // Copied before the tab closes, since the page and its session may be gone afterwards.
    const QUuid sessionId = page->ffi().sessionId;
    window->controller().closeBy(kPeer);
    settle();
    const auto closes = script.callsOf("session_close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].args[0], sessionId.toString(QUuid::WithoutBraces).toStdString());
    // The tag must be released, or a later page for the same peer would meet the registration of a
    // closed session.
    EXPECT_FALSE(instance->component<utils::InstanceRegistry>().isRegistered("pf_456"));
    // The window that closes afterwards owes the core nothing more.
    instance->shutdown();
    settle();
    EXPECT_EQ(count("session_close"), 1);
}

TEST_F(PortForwardPageTest, APageThatGoesWithItsWindowStillEndsItsSessionOnce) {
    openPage();
    // The tab is not closed first here, so ending the session falls to the teardown of the window.
    instance->shutdown();
    settle();
    EXPECT_EQ(count("session_close"), 1);
}

using PortForwardTabPageTest = PortForwardTest;

TEST_F(PortForwardTabPageTest, NewPortForwardForAPeerWithATabRaisesTheWindowAndKeepsTheTab) {
    openPage(false);
    // Forgets the calls made while opening, so the "show" found below can only come from the
    // second request.
    host.calls.clear();
    // Both the RDP flag and the password differ from the open tab's. They are dropped: the tab
    // stays as it is and no second session is added.
    call("new_port_forward", json({{"id", kPeer}, {"isRDP", true}, {"password", "other"}}));
    EXPECT_TRUE(logged("port forward 456 exists")) << "exact line";
    ASSERT_EQ(window->controller().length(), 1);
    EXPECT_FALSE(window->page(kPeer)->isRDP());
    EXPECT_EQ(count("session_add_sync"), 1);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.back().method, "show");
}

TEST_F(PortForwardTabPageTest, EachTabFollowsItsOwnRdpFlag) {
    // The window is launched as RDP, and the tab added next is not. A page that took the flag from
    // its window would fail for "b".
    window = openWindow(QJsonObject{{"id", "a"}, {"isRDP", true}});
    EXPECT_TRUE(window->isRDP());
    call("new_port_forward", json({{"id", "b"}, {"isRDP", false}}));
    ASSERT_EQ(window->controller().length(), 2);
    EXPECT_TRUE(window->page("a")->isRDP());
    // The flag comes from the tab's own request and also reaches the core, as the sixth argument
    // of the second session.
    EXPECT_FALSE(window->page("b")->isRDP());
    // The new tab is the selected one.
    EXPECT_EQ(window->controller().state.value().selected, 1);
    const auto added = script.callsOf("session_add_sync");
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1].args[5], "false");
}

TEST_F(PortForwardTabPageTest, ACallWithoutAnIdOrAnRdpFlagFailsAndAddsNothing) {
    // Empty start values open a window without any tab, so the zero counts below show that the
    // failing calls added nothing.
    window = openWindow(QJsonObject{});
    EXPECT_EQ(window->controller().length(), 0);
    EXPECT_THROW(call("new_port_forward", json({{"id", "b"}})), std::invalid_argument);
    EXPECT_THROW(call("new_port_forward", json({{"isRDP", false}})), std::invalid_argument);
    EXPECT_EQ(window->controller().length(), 0);
    EXPECT_EQ(count("session_add_sync"), 0);
}

TEST_F(PortForwardTabPageTest, OtherCallsAnswerNothingAndOnDestroyRemovesEveryTab) {
    openPage();
    call("new_port_forward", json({{"id", "789"}, {"isRDP", false}}));
    EXPECT_TRUE(call("get_remote_list").isNull());
    // The peer does have a tab here, and the answer is still null.
    EXPECT_TRUE(call("active_session", kPeer).isNull());
    EXPECT_EQ(window->controller().length(), 2);
    call("onDestroy");
    EXPECT_EQ(window->controller().length(), 0);
    // Closing the last tab by itself hides the window, but this path must not, or the host would
    // get a hide while the window is already being destroyed.
    EXPECT_TRUE(host.hides.empty()) << "removing every tab at once is no closing";
}

TEST_F(PortForwardTabPageTest, CallsAreLoggedWithTheirSecretsMasked) {
    window = openWindow(QJsonObject{});
    call("new_port_forward", json({{"id", "789"}, {"isRDP", false}, {"password", "pw-31"}, {"connToken", "tok-5"}}));
    EXPECT_FALSE(logs.any_contains("pw-31"));
    EXPECT_FALSE(logs.any_contains("tok-5"));
    // The JSON object writes its keys in sorted order, so connToken comes first whatever the order
    // in the call. The line is matched only up to there, and the password is looked for
    // separately.
    EXPECT_TRUE(logs.any_contains(R"([Port Forward] call new_port_forward with args {"connToken":"***")"));
    EXPECT_TRUE(logs.any_contains(R"("password":"***")"));
    EXPECT_TRUE(logs.any_contains(" from window 0"));
}

TEST_F(PortForwardTabPageTest, ATabHasNoMenuAndNoConnectionIcon) {
    openPage();
    auto* tab = window->findChild<desktop::TabView*>(QStringLiteral("tab:456"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->findChild<QWidget*>(QStringLiteral("connectionIcon")), nullptr);
    EXPECT_EQ(tab->findChild<QLabel*>(QStringLiteral("tabLabel"))->textFormat(), Qt::PlainText);
    // The names of the popup menus now visible; taken before and after the right click, so a menu
    // already open would not count as a new one.
    const auto menus = [this] {
        QStringList shown;
        for (desktop::PopupMenu* menu : root.findChildren<desktop::PopupMenu*>())
            if (menu->isVisible()) shown.append(menu->objectName());
        return shown;
    };
    const QStringList before = menus();
    // Both press and release are sent, since a menu could open on either.
    QTest::mousePress(tab, Qt::RightButton, Qt::NoModifier, tab->rect().center());
    QTest::mouseRelease(tab, Qt::RightButton, Qt::NoModifier, tab->rect().center());
    settle();
    EXPECT_EQ(menus(), before);
}

TEST_F(PortForwardTabPageTest, SelectingATabTitlesTheWindowAndLeavesTheCurrentSession) {
    openPage();
    settle();
    EXPECT_TRUE(host.titles[instance->windowId()].contains("456")) << host.titles[instance->windowId()].toStdString();
    // A port-forward tab does not become the current session when it is selected, though it does
    // set the window's title.
    EXPECT_EQ(count("set_cur_session_id"), 0);
}

TEST_F(PortForwardTabPageTest, TheLastTabClosingClosesTheWindowOnce) {
    openPage();
    call("new_port_forward", json({{"id", "789"}, {"isRDP", false}}));
    window->controller().closeBy(kPeer);
    settle();
    EXPECT_TRUE(host.hides.empty()) << "one tab is left";
    window->controller().closeBy(QStringLiteral("789"));
    settle();
    // Time moves on before the final check, so a second close coming from a timer would show up as
    // another entry in the list.
    timers.advance(3000);
    settle();
    EXPECT_EQ(host.hides, std::vector<host_api::WindowId>{instance->windowId()});
}

TEST_F(PortForwardTabPageTest, TheCloseButtonClosesAtOnceWhateverTheTabs) {
    // The option is switched on and two tabs are opened, so that the missing question is a real
    // result and not just the default.
    script.localOptions["enable-confirm-closing-tabs"] = "Y";
    openPage();
    call("new_port_forward", json({{"id", "789"}, {"isRDP", false}}));
    host.emitEvent(instance->windowId(), host_api::WindowEvent::Close);
    settle();
    EXPECT_EQ(window->controller().length(), 0);
    EXPECT_TRUE(common::ShellWindow::of(*instance).dialogs().tags().isEmpty()) << "nothing asked";
    EXPECT_EQ(host.hides, std::vector<host_api::WindowId>{instance->windowId()});
    // One for each of the two tabs: closing the window ends their sessions as well.
    EXPECT_EQ(count("session_close"), 2);
}

}  // namespace
