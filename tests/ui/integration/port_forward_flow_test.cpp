// Port forwarding as a user does it, on the real core and the App's own port-forward window: a
// forward added through the page's fields carries bytes through the simulated peer to a loopback
// echo server, stops when it is removed, runs beside another peer's, fails visibly on a port that
// is taken, is refused by the peer for a target off this machine; stored forwards listen once
// their page's session starts; an RDP page opens nothing and answers "New RDP" with a toast. No
// password reaches a log, a trace or a file.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/files_holding.h"
#include "tests/support/net/echo_server.h"
#include "tests/support/net/loopback.h"
#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::closed_loopback_port;
using testing::eventually;
using testing::LoopbackClient;
using testing::LoopbackEchoServer;
using testing::test_payload;

constexpr const char* kPeer = "700100200";
constexpr const char* kOtherPeer = "700100300";
// The tests search logs, trace and files for this exact text, so it has to stay distinctive enough
// not to turn up there by chance.
constexpr const char* kPassword = "Pf-9qXr-secret";
// Requests go to the main window as 0; the tests expect the first window opened after it to get id
// 1 and to hold the tabs of both peers, because page() looks nowhere else.
constexpr host_api::WindowId kWindow = 1;
constexpr size_t kMebibyte = 1024 * 1024;

// Another program listening on 127.0.0.1:port.
struct PortHolder {
    // Nothing is thrown when the port can't be held: the outcome lands in `bound`, which a test
    // has to assert before it relies on the port being taken.
    explicit PortHolder(uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // The listen is tried only after a successful bind. Connections are not accepted here;
        // occupying the port is enough to make another listener fail.
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0;
    }
    ~PortHolder() { ::close(fd); }
    int fd;
    bool bound;
};

// True only for an active refusal; a connect that fails with another error counts as not refused.
// When something does listen, this probe makes a real connection to it, which a forward may carry
// on to the echo server.
bool refused(uint16_t port) {
    LoopbackClient client(port);
    return !client.connected() && client.error() == ECONNREFUSED;
}

json forward(uint16_t local, const std::string& host, uint16_t remote) { return json::array({local, host, remote}); }

// What the fixture's peers forward to or collide with, there before the fixture is written: the
// echo server, a free port and one that another program holds.
struct Targets {
    // Asks the kernel for the holder's port instead of keeping a copy. The result means something
    // only while `holder.bound` is true.
    uint16_t taken() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(holder.fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

    // Members are built in this order, so the echo server already has its port when the fixture's
    // peers are described.
    LoopbackEchoServer echo;
    uint16_t free = closed_loopback_port();
    // Takes a port that was closed a moment ago and keeps it occupied until the test object is
    // destroyed.
    PortHolder holder{closed_loopback_port()};
};

// Targets has to remain a base class: bases are built before members, so the ports exist when the
// constructor passes `*this` to `peers`. As a member declared after `fixture` it would be read
// before it was built.
class PortForwardFlow : public Targets, public ::testing::Test {
  protected:
    using Peers = std::function<json(const Targets&)>;
    // `peers` runs during construction and is handed just the Targets part, since the derived
    // fixture does not exist yet at that point.
    explicit PortForwardFlow(const Peers& peers, AppHarness::Options options = {})
        : fixture(json{{"peers", peers(*this)}}), app(std::move(options)) {}

    // Opens a port-forward tab of `peer` from the main window, as "connect" does.
    void open(const std::string& peer, bool rdp = false, const std::optional<std::string>& password = {}) {
        // The two flags are opposites, so a request asks either for tunnelling or for RDP.
        QJsonObject request{{"id", QString::fromStdString(peer)}, {"isTcpTunneling", !rdp}, {"isRDP", rdp}};
        // Without a password the key is left out altogether, not sent as an empty string.
        if (password) request.insert("password", QString::fromStdString(*password));
        // An accepted request does not mean the page is there yet, hence the polling below. The
        // ASSERTs leave just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
        // the test as well.
        const auto result = app.call(0, 0, "connect", request);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_TRUE(eventually([&] { return page(peer) != nullptr; }))
            << app.objectNames(kWindow).join(",").toStdString();
    }
    // The page of `peer`'s tab in the port-forward window; null without one.
    QWidget* page(const std::string& peer) const {
        QWidget* root = app.window(kWindow);
        if (!root) return nullptr;
        // Pages of different peers share one object name and are told apart by their "peer"
        // property.
        for (QWidget* page : root->findChildren<QWidget*>(QStringLiteral("portForwardPage")))
            if (page->property("peer").toString().toStdString() == peer) return page;
        return nullptr;
    }
    template <class T = QWidget>
    T* in(const std::string& peer, const QString& name) const {
        // The search starts at the peer's own page because the field and button names repeat on
        // the other pages. Null means that either the page or the child is missing.
        QWidget* of = page(peer);
        return of ? of->findChild<T*>(name) : nullptr;
    }
    bool loggedIn(const std::string& peer) {
        // The defaults make a reply without a state or connections read as "not logged in", so
        // this can be polled from the start. One connected connection of the peer is enough.
        const json answer = app.peerControl({{"cmd", "state"}, {"peer", peer}});
        for (const json& connection : answer.value("state", json::object()).value("connections", json::array()))
            if (connection.value("phase", "") == "connected") return true;
        return false;
    }
    // Types a forward into the page's fields as a user does and presses "Add".
    void add(const std::string& peer, uint16_t local, const std::string& host, uint16_t remote) {
        // The three pairs must deduce to the same type for the list to compile; std::to_string and
        // the string host both give a pair of const char* and std::string.
        for (const auto& [name, text] :
             {std::pair{"localPortField", std::to_string(local)}, std::pair{"remoteHostField", host},
              std::pair{"remotePortField", std::to_string(remote)}}) {
            auto* field = in<QLineEdit>(peer, QString::fromLatin1(name));
            ASSERT_NE(field, nullptr) << name;
            // A failed add leaves its text in the fields, so old text is removed before typing.
            field->clear();
            // Key events pass through the field's own input handling, which setText would partly
            // bypass.
            QTest::keyClicks(field, QString::fromStdString(text));
        }
        auto* button = in<QPushButton>(peer, QStringLiteral("addForwardButton"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The rows the page of `peer` shows, by their local ports.
    QStringList rows(const std::string& peer) const {
        // "forwardRow:" is 11 characters long, so mid(11) turns "forwardRow:8080" into "8080".
        QStringList ports;
        if (QWidget* of = page(peer))
            for (QWidget* row : of->findChildren<QWidget*>())
                if (row->objectName().startsWith(QStringLiteral("forwardRow:")))
                    ports.append(row->objectName().mid(11));
        // The order is that of strings, not numbers: "10000" comes before "9000". A list compared
        // with this result has to be sorted the same way.
        ports.sort();
        return ports;
    }
    // The texts of the window's visible labels that contain `part`.
    QStringList shownTexts(const QString& part) const {
        // One entry per label, duplicates included, so the size tells how often a text is shown.
        // The search covers the whole window, not one peer's page.
        QStringList texts;
        if (QWidget* root = app.window(kWindow))
            for (QLabel* label : root->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(part)) texts.append(label->text());
        return texts;
    }
    // The page's reads of the peer's record: the tabs' labels and the title each read the peer's
    // alias before the record.
    int pageRecordReads() const {
        // With 5 record reads and 3 alias reads in the trace, 2 reads belong to the page. The
        // trace is counted from its beginning, so a test interested in one step compares the count
        // before and after it.
        int labels = 0;
        for (const json& call : app.trace.callsOf("main_get_peer_option_sync"))
            if (call["args"].value("key", "") == "alias") ++labels;
        return static_cast<int>(app.trace.callsOf("main_get_peer_sync").size()) - labels;
    }
    std::string echoed(uint16_t port, const std::string& payload) {
        LoopbackClient client(port);
        // An EXPECT, because gtest's ASSERT macros can't be used in a function that returns a
        // value.
        EXPECT_TRUE(client.connected()) << "port " << port << ": " << std::strerror(client.error());
        return client.exchange(payload);
    }
    // Every file under the test's home that holds `secret`.
    std::vector<std::string> filesHolding(const std::string& secret) const {
        // The qualifier is needed: unqualified, the name would find this member function instead
        // of the helper.
        return testing::filesHolding(app.home.path(), secret);
    }

    // Declared before `app` so that the fixture is complete when the App is built, and outlives it
    // on destruction.
    testing::CoreFixtureFile fixture;
    AppHarness app;
};

class ForwardsAddedThroughThePage : public PortForwardFlow {
  protected:
    ForwardsAddedThroughThePage()
        : PortForwardFlow([](const Targets&) {
              // The first peer has a password and the second has none, so tests open the second
              // without giving one.
              return json{{kPeer, {{"password", kPassword}}}, {kOtherPeer, json::object()}};
          }) {}
};

TEST_F(ForwardsAddedThroughThePage, AForwardEchoesAMebibyteByteForByteAndIsRefusedOnceRemoved) {
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_NO_FATAL_FAILURE(open(kPeer, false, kPassword));
    ASSERT_TRUE(eventually([&] { return loggedIn(kPeer); }));
    const uint16_t local = closed_loopback_port();
    // The blanks around the host are deliberate: the forward has to reach the echo server despite
    // them.
    ASSERT_NO_FATAL_FAILURE(add(kPeer, local, " 127.0.0.1 ", echo.port()));
    ASSERT_TRUE(eventually([&] { return rows(kPeer) == QStringList{QString::number(local)}; }));
    for (const char* name : {"localPortField", "remoteHostField", "remotePortField"})
        EXPECT_TRUE(in<QLineEdit>(kPeer, name)->text().isEmpty()) << name;
    EXPECT_TRUE(in(kPeer, "portForwardBanner")->isVisible());

    // A payload this large won't pass in a single read, so lost, repeated or reordered pieces
    // would show.
    const std::string payload = test_payload(kMebibyte);
    // The sizes are compared first to tell a cut-off transfer from altered bytes. The contents are
    // compared through EXPECT_TRUE, since EXPECT_EQ would print both payloads on a mismatch.
    const std::string back = echoed(local, payload);
    ASSERT_EQ(back.size(), payload.size());
    EXPECT_TRUE(back == payload) << "the bytes came back changed";

    auto* remove = in<QToolButton>(kPeer, QStringLiteral("removeForwardButton:") + QString::number(local));
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return rows(kPeer).isEmpty(); }));
    // The row's disappearance does not prove that the port is closed, so the refusal gets its own
    // wait.
    EXPECT_TRUE(eventually([&] { return refused(local); }, 5s));

    // The password went to the core, and nowhere else.
    ASSERT_FALSE(app.trace.callsOf("session_add_sync").empty());
    EXPECT_FALSE(app.log.any_contains(kPassword));
    EXPECT_EQ(app.trace.text().find(kPassword), std::string::npos);
    // Comparing with an empty vector, rather than testing for emptiness, makes a failure print the
    // files found.
    EXPECT_EQ(filesHolding(kPassword), std::vector<std::string>{});
}

TEST_F(ForwardsAddedThroughThePage, ASecondPeersTabForwardsOnItsOwnPortAtTheSameTime) {
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_NO_FATAL_FAILURE(open(kPeer, false, kPassword));
    ASSERT_NO_FATAL_FAILURE(open(kOtherPeer));
    // Both sessions have to be up before a forward is added to either.
    ASSERT_TRUE(eventually([&] { return loggedIn(kPeer) && loggedIn(kOtherPeer); }));
    const uint16_t first = closed_loopback_port();
    const uint16_t second = closed_loopback_port();
    ASSERT_NO_FATAL_FAILURE(add(kPeer, first, "127.0.0.1", echo.port()));
    ASSERT_NO_FATAL_FAILURE(add(kOtherPeer, second, "localhost", echo.port()));
    ASSERT_TRUE(eventually([&] {
        return rows(kPeer) == QStringList{QString::number(first)} &&
               rows(kOtherPeer) == QStringList{QString::number(second)};
    }));
    // Both carry their bytes at once, each through its own session.
    const std::string one = test_payload(256 * 1024);
    // 17 bytes longer than the first payload, 262161 against 262144, so replies that got crossed
    // would differ in length too.
    const std::string two = test_payload(256 * 1024 + 17);
    // launch::async puts each exchange on a thread of its own. The default policy may defer the
    // work to get(), which would run the two one after the other.
    auto a = std::async(std::launch::async, [&] { return LoopbackClient(first).exchange(one); });
    auto b = std::async(std::launch::async, [&] { return LoopbackClient(second).exchange(two); });
    EXPECT_TRUE(a.get() == one);
    EXPECT_TRUE(b.get() == two);
    // One accepted connection per forward. A probe with refused() on either port could add to this
    // count, so the test makes none.
    EXPECT_EQ(echo.accepted(), 2);
}

TEST_F(ForwardsAddedThroughThePage, ATakenLocalPortFailsWithItsTextShownAndTheFieldsKept) {
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_NO_FATAL_FAILURE(open(kOtherPeer));
    ASSERT_TRUE(eventually([&] { return loggedIn(kOtherPeer); }));
    // If the holder had failed to bind, the add below could succeed and the test would prove
    // nothing.
    ASSERT_TRUE(holder.bound);
    // `this->` is required, because the new local variable hides the member function of the same
    // name.
    const uint16_t taken = this->taken();
    // Taken before the add, because opening the page may already have read the record.
    const int readsBefore = pageRecordReads();
    ASSERT_NO_FATAL_FAILURE(add(kOtherPeer, taken, "127.0.0.1", echo.port()));
    const QString named = QStringLiteral("cannot listen on local port %1").arg(taken);
    ASSERT_TRUE(eventually([&] { return !shownTexts(named).isEmpty(); })) << app.savePng(kWindow, "no-text");
    // The three fields keep what was typed, unlike after a successful add, which empties them.
    EXPECT_EQ(in<QLineEdit>(kOtherPeer, "localPortField")->text(), QString::number(taken));
    EXPECT_EQ(in<QLineEdit>(kOtherPeer, "remoteHostField")->text(), "127.0.0.1");
    EXPECT_EQ(in<QLineEdit>(kOtherPeer, "remotePortField")->text(), QString::number(echo.port()));
    EXPECT_TRUE(rows(kOtherPeer).isEmpty());
    EXPECT_EQ(pageRecordReads(), readsBefore) << "no refresh after a failing add";
}

TEST_F(ForwardsAddedThroughThePage, ATargetOffThisMachineIsRefusedByThePeerAndTheListenerStays) {
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_NO_FATAL_FAILURE(open(kOtherPeer));
    ASSERT_TRUE(eventually([&] { return loggedIn(kOtherPeer); }));
    const uint16_t local = closed_loopback_port();
    // A documentation address: the peer refuses it without trying.
    ASSERT_NO_FATAL_FAILURE(add(kOtherPeer, local, "192.0.2.1", 80));
    // The row appears although the target is unacceptable: adding needs just the local listener,
    // and the peer judges the target when a connection arrives.
    ASSERT_TRUE(eventually([&] { return rows(kOtherPeer) == QStringList{QString::number(local)}; }));
    // The second round proves that the first refusal did not take the listener down.
    for (int attempt = 0; attempt < 2; ++attempt) {
        LoopbackClient client(local);
        // The local connect succeeds even here; the refusal reaches the client as a close.
        ASSERT_TRUE(client.connected()) << "the listener stays, attempt " << attempt;
        EXPECT_TRUE(client.closed_by_peer());
    }
    const json state = app.peerControl({{"cmd", "state"}, {"peer", kOtherPeer}})["state"];
    // Two connection attempts leave two tunnel rows at the peer.
    ASSERT_EQ(state["tunnels"].size(), 2u) << state.dump();
    for (const json& row : state["tunnels"]) {
        EXPECT_EQ(row["state"], "refused");
        EXPECT_EQ(row["host"], "192.0.2.1");
    }
}

// Two stored forwards of one peer, the second on a port another program holds.
class StoredForwards : public PortForwardFlow {
  protected:
    StoredForwards()
        : PortForwardFlow([](const Targets& t) {
              // The first forward can listen and the second can't, so one start covers both
              // outcomes.
              return json{{kPeer,
                           {{"port_forwards", json::array({forward(t.free, "127.0.0.1", t.echo.port()),
                                                           forward(t.taken(), "localhost", t.echo.port())})}}}};
          }) {}
};

TEST_F(StoredForwards, OneListensWhenThePageStartsAndTheTakenOneShowsOneBoxNamingIt) {
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_TRUE(holder.bound);
    const uint16_t taken = this->taken();
    // Shows that the later success comes from the session and not from something already on the
    // port.
    EXPECT_TRUE(refused(free)) << "nothing listens before a session";
    ASSERT_NO_FATAL_FAILURE(open(kPeer));
    // Each poll that gets through is a real connection, so this test does not count what the echo
    // server accepted.
    ASSERT_TRUE(eventually([&] { return !refused(free); }, 10s));
    EXPECT_EQ(echoed(free, "stored"), "stored");
    const QString named = QStringLiteral("cannot listen on local port %1").arg(taken);
    ASSERT_TRUE(eventually([&] { return !shownTexts(named).isEmpty(); })) << app.savePng(kWindow, "no-box");
    // Leaves time for a second box to appear; without the pause, the count of one could be taken
    // too early.
    AppHarness::settle(300ms);
    EXPECT_EQ(shownTexts(named).size(), 1);
    EXPECT_TRUE(shownTexts(QStringLiteral("local port %1").arg(free)).isEmpty()) << "the other forward is no failure";
    QStringList both{QString::number(free), QString::number(taken)};
    // Sorted as strings to match rows().
    both.sort();
    // A stored forward keeps its row even when its port can't be opened, whereas a failed add
    // creates none.
    EXPECT_EQ(rows(kPeer), both);
}

// An RDP page of a peer that has a stored forward.
class RdpPage : public PortForwardFlow {
  protected:
    RdpPage()
        : PortForwardFlow([](const Targets& t) {
              // The stored forward gives the page something it could wrongly open; without one,
              // the refused port would prove nothing.
              return json{{kPeer, {{"port_forwards", json::array({forward(t.free, "127.0.0.1", t.echo.port())})}}}};
          }) {}
};

TEST_F(RdpPage, NeverReadsTheRecordOpensNoListenerAndNewRdpShowsTheTextAsAToast) {
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_NO_FATAL_FAILURE(open(kPeer, true));
    ASSERT_TRUE(eventually([&] { return loggedIn(kPeer); }));
    // Absence can't be waited for, so a listener opened by mistake gets this long to show up.
    AppHarness::settle(300ms);
    EXPECT_TRUE(refused(free)) << "an RDP session opens no listener";
    // Zero over the whole run, opening included, so no earlier count is needed.
    EXPECT_EQ(pageRecordReads(), 0);
    // The core's argument is spelled "isRdp" while the request says "isRDP". at(0) throws if no
    // session was added, which fails the test.
    EXPECT_EQ(app.trace.callsOf("session_add_sync").at(0)["args"]["isRdp"], true);

    QWidget* rdp = page(kPeer);
    // Grabbed before the press as the reference for the comparison below.
    const QImage before = rdp->grab().toImage();
    auto* button = in<QPushButton>(kPeer, QStringLiteral("newRdpButton"));
    ASSERT_NE(button, nullptr);
    // click() triggers the button without a mouse event, so a click's focus change can't alter the
    // picture compared afterwards.
    button->click();
    const QString text = QStringLiteral("session_new_rdp: not supported on this platform");
    ASSERT_TRUE(eventually([&] {
        // The toast is looked up in the window, not on the page, and its text must match in full.
        auto* toast = app.find<QLabel>(kWindow, QStringLiteral("sessionToastText"));
        return toast && toast->isVisible() && toast->text() == text;
    })) << app.savePng(kWindow, "no-toast");
    EXPECT_EQ(app.trace.callsOf("session_new_rdp").size(), 1u);
    EXPECT_EQ(rdp->grab().toImage(), before) << "nothing on the page changed";
    // Exactly one visible label in the window carries the text, so it was not shown in a box or on
    // the page as well.
    EXPECT_TRUE(shownTexts(text).size() == 1) << "the toast alone shows it";
    EXPECT_EQ(pageRecordReads(), 0);
    // Checked again because the button press must not open the listener either.
    EXPECT_TRUE(refused(free));
}

struct ThemeCase {
    std::string name;
    std::string theme;
};

// gtest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const ThemeCase& c, std::ostream* os) { *os << c.name; }

// A page with two stored forwards, in each theme.
class PortForwardLook : public PortForwardFlow, public ::testing::WithParamInterface<ThemeCase> {
  protected:
    // GetParam() can be used this early because gtest sets the parameter before it constructs the
    // fixture.
    PortForwardLook()
        : PortForwardFlow(
              [](const Targets& t) {
                  return json{{kPeer,
                               {{"port_forwards", json::array({forward(t.free, "127.0.0.1", t.echo.port()),
                                                               forward(closed_loopback_port(), "localhost", 443)})}}}};
              },
              AppHarness::Options{.localOptions = {{"theme", GetParam().theme}}}) {}
};

TEST_P(PortForwardLook, APageWithTwoForwardsShowsThemUnderTheBanner) {
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_NO_FATAL_FAILURE(open(kPeer));
    // The page can exist before its window is shown, and the picture below needs a visible window.
    ASSERT_TRUE(app.waitForVisible(kWindow));
    ASSERT_TRUE(eventually([&] { return rows(kPeer).size() == 2; }));
    EXPECT_TRUE(eventually([&] { return in(kPeer, "portForwardBanner")->isVisible(); }));
    AppHarness::settle(200ms);
    const QImage shown = app.grab(kWindow);
    // A picture of a single colour would mean that nothing was painted. The theme's actual colours
    // are not checked here.
    EXPECT_FALSE(testing::isUniform(shown));
    // Named after the case, so the light and dark pictures can be told apart.
    app.savePng(kWindow, GetParam().name);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Themes, PortForwardLook, ::testing::Values(
    ThemeCase{.name = "light", .theme = "light"},
    ThemeCase{.name = "dark",  .theme = "dark"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

}  // namespace
}  // namespace quillmar
