// Sessions with the simulated peers: the login flows of the fixture, what follows the login, the
// frames of a display one at a time, a second start, reconnecting, closing, the connection token
// and further views of a connection.

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "libs/vorn_common/src/config/names.h"
#include "tests/host/core/session/session_harness.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;
namespace harness = quillmar::testing;

// Shared by the cases that need just one fixture peer, so that the id in the fixture, in the
// session calls and in the test control is the same.
constexpr const char* kPeer = "123456789";

// The centre pixel of a BGRA frame of `width` x `height`, as 0xRRGGBB.
uint32_t centreOf(const std::vector<uint8_t>& frame, int64_t width, int64_t height) {
    // Byte offset of the pixel, for rows packed without padding. At 320 x 200 it is (100 * 320 +
    // 160) * 4 = 128640.
    size_t at = (size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4;
    // A frame too short to hold its centre gives a value that no 24-bit colour can equal, so a
    // comparison fails and nothing is read past the end.
    if (frame.size() < at + 4) return 0xffffffff;
    // The bytes lie as blue, green, red, alpha, so 80 40 20 in hex reads as 0x204080. The alpha
    // byte is left out.
    return uint32_t(frame[at + 2]) << 16 | uint32_t(frame[at + 1]) << 8 | frame[at];
}

// What the user would answer last: the type of the last message box, or the name of the last
// chooser event.
std::string lastPrompt(const Heard& heard) {
    // Held in a local so that both reverse iterators belong to the same list.
    auto events = heard.events();
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        // The search runs from the newest event back and passes over the others, so a prompt still
        // counts as the last one when permissions, cursors or frames have followed it.
        if ((*it)["name"] == "msgbox") return (*it)["type"];
        if ((*it)["name"] == "set_multiple_windows_session") return (*it)["name"];
    }
    // An empty string means that nothing has been asked yet. It equals none of the expected
    // prompts, so a missing prompt fails the comparison.
    return {};
}

// The size is cast to int so that it compares with plain literals without a signed/unsigned
// warning.
int count(const Heard& heard, const std::string& name) { return int(heard.named(name).size()); }

// The missing peer shows only at the start: the add still returns the empty text that means
// success, and the session stays counted after its error box.
TEST_F(SessionTest, AnUnknownPeerIdAddsTheSessionAndItsStartReportsThatTheIdDoesNotExist) {
    make(onePeer(kPeer, "{}"));
    QUuid session = QUuid::createUuid();
    EXPECT_EQ(add(session, "987654321"), QString());
    auto& heard = start(session, "987654321");
    // An assertion and not an expectation, because the next check indexes the first event. A count
    // of one also rules out a peer description or a permission event beside the box.
    ASSERT_EQ(heard.events().size(), 1u);
    EXPECT_EQ(heard.events()[0], json::parse(R"({"name":"msgbox","type":"error","title":"Connection Error",
                                                 "text":"ID does not exist","link":"","hasRetry":"false"})"));
    // Reconnecting says the same again; nothing else ever comes.
    await(impl->sessionReconnect(session, false));
    // Gives a late frame or event time to show up. The two boxes are the one from the start and
    // the one from the reconnect.
    advance(std::chrono::seconds(2));
    EXPECT_EQ(count(heard, "msgbox"), 2);
    EXPECT_EQ(heard.frames(0), 0);
    EXPECT_TRUE(heard.errors.empty());
    EXPECT_EQ(impl->peerGetSessionsCount(QString::fromLatin1("987654321"), 0), 1u);
}

// The add reports failure by its returned text, which is empty on success. The refused second add
// must leave the live session as it was, hence the final count of one.
TEST_F(SessionTest, AddRefusesAnEmptyPeerIdAndASecondAddOfALiveSession) {
    make(onePeer(kPeer, "{}"));
    QUuid session = QUuid::createUuid();
    EXPECT_FALSE(add(session, "").isEmpty());
    EXPECT_EQ(add(session, kPeer), QString());
    EXPECT_FALSE(add(session, kPeer).isEmpty());
    EXPECT_EQ(impl->peerGetSessionsCount(QString::fromLatin1(kPeer), 0), 1u);
}

TEST_F(SessionTest, AFixturePeerConnectsAndSendsItsDescriptionThenFrames) {
    // The second display begins at x 320, where the first one ends, and differs in size, so a
    // mix-up of the two shows in the checks on position, width and resolution.
    make(onePeer(kPeer, R"({"password": "pw", "colour": "#204080", "platform": "Mac OS", "version": "1.2.4",
                            "secure": false, "direct": true,
                            "displays": [{"width": 320, "height": 200}, {"x": 320, "width": 100, "height": 50}]})"));
    QUuid session = QUuid::createUuid();
    EXPECT_EQ(add(session, kPeer, "pw"), QString());
    auto& heard = start(session, kPeer);
    auto names = heard.names();
    std::vector<std::string> expected{"connection_ready", "permission",  "peer_info",
                                      "msgbox",           "cursor_data", "cursor_id"};
    // Guards the begin() + 6 below. Only the first six events have a fixed order here; whatever
    // follows them is not compared.
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6), expected);
    // at() throws when the event never came, so the test fails there and does not read past the
    // end. The flags arrive as the strings "true" and "false", not as JSON booleans.
    EXPECT_EQ(heard.named("connection_ready").at(0),
              json::parse(R"({"name":"connection_ready","secure":"false","direct":"true"})"));
    auto info = heard.named("peer_info").at(0);
    EXPECT_EQ(info["platform"], "Mac OS");
    EXPECT_EQ(info["version"], "1.2.4");
    EXPECT_EQ(info["current_display"], "0");
    EXPECT_EQ(info["sas_enabled"], "false");
    // The display list travels as JSON text inside a string field, so it needs a second parse. The
    // numbers inside are real numbers, unlike the string fields around them.
    auto displays = json::parse(info["displays"].get<std::string>());
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[1]["x"], 320);
    EXPECT_EQ(displays[1]["width"], 100);
    EXPECT_EQ(displays[1]["cursor_embedded"], 0);
    // Only the size of the current display is listed; the 100 x 50 of the second one does not
    // appear.
    EXPECT_EQ(json::parse(info["resolutions"].get<std::string>()),
              json::parse(R"({"resolutions":[{"width":320,"height":200}]})"));
    EXPECT_EQ(heard.named("msgbox").at(0), json::parse(R"({"name":"msgbox","type":"success","title":"Successful",
                              "text":"Connected, waiting for image...","link":"","hasRetry":"false"})"));
    EXPECT_EQ(heard.named("permission").at(0)["keyboard"], "true");
    auto cursor = heard.named("cursor_data").at(0);
    EXPECT_EQ(cursor["width"], "12");
    // One array entry for each byte of a 12 x 12 picture with four bytes a pixel, 576 in all.
    EXPECT_EQ(json::parse(cursor["colors"].get<std::string>()).size(), 12u * 12u * 4u);
    // One frame of the display in view, in the fixture's colour, and nothing more before it is released.
    EXPECT_EQ(heard.frames(0), 1);
    EXPECT_EQ(heard.frames(1), 0);
    advance(std::chrono::milliseconds(500));
    EXPECT_EQ(heard.frames(0), 1);
    // Reading also releases the frame, which is what lets the second one be announced after the
    // next 100 ms. The 500 ms before brought none because the first was still out.
    auto frame = readFrame(session, 0);
    ASSERT_EQ(frame.size(), 320u * 200u * 4u);
    EXPECT_EQ(centreOf(frame, 320, 200), 0x204080u);
    advance(std::chrono::milliseconds(100));
    EXPECT_EQ(heard.frames(0), 2);
}

// One way through a login: the prompt the peer shows, and the user's answer to it.
struct Answer {
    // Compared with lastPrompt() before the reply is sent, so it holds either a message box type
    // or the name of the chooser event.
    std::string prompt;
    std::function<bridge::Future<void>(bridge::QuillmarImpl&, const QUuid&)> reply;
};

// The answers are given in order, one for each prompt. An empty list means that the peer must
// connect at the start without asking anything.
struct LoginCase {
    std::string label;
    std::string peer;
    std::string passwordAtAdd;
    std::vector<Answer> answers;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// LoginCase. Failures then show the label and not a dump of the object's bytes.
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.label; }

// The strings are captured by copy because the reply runs long after this function has returned.
// The final false leaves the password unremembered.
Answer login(std::string prompt, QString osUser, QString osPassword, QString password) {
    return {std::move(prompt), [=](bridge::QuillmarImpl& impl, const QUuid& s) {
                return impl.sessionLogin(s, osUser, osPassword, password, false);
            }};
}

// The final false does not ask the peer to trust this device, so a code is not skipped because of
// an earlier answer.
Answer twoFactor(std::string prompt, QString code) {
    return {std::move(prompt),
            [=](bridge::QuillmarImpl& impl, const QUuid& s) { return impl.sessionSend2Fa(s, code, false); }};
}

Answer reconnect(std::string prompt) {
    return {std::move(prompt),
            [](bridge::QuillmarImpl& impl, const QUuid& s) { return impl.sessionReconnect(s, false); }};
}

// The prompt is fixed, since the chooser arrives as an event of its own and not as a message box
// with a type.
Answer chooseSession(QString sid) {
    return {"set_multiple_windows_session",
            [=](bridge::QuillmarImpl& impl, const QUuid& s) { return impl.sessionSendSelectedSessionId(s, sid); }};
}

// The parameter interface is added beside SessionTest, which stays a plain fixture for the TEST_F
// cases while these share its helpers.
class LoginFlow : public SessionTest, public ::testing::WithParamInterface<LoginCase> {};

// With "password asked, wrong then right" the loop sees input-password and sends "bad", then sees
// re-input-password and sends "pw", and only then may the connection be ready.
TEST_P(LoginFlow, EachPromptIsAnsweredUntilThePeerConnects) {
    const auto& c = GetParam();
    make(onePeer(kPeer, c.peer));
    QUuid session = QUuid::createUuid();
    ASSERT_EQ(add(session, kPeer, c.passwordAtAdd), QString());
    auto& heard = start(session, kPeer);
    for (const auto& answer : c.answers) {
        // Catches a peer that lets the user in too early; without it, an answer that was not
        // needed could go unnoticed.
        ASSERT_EQ(count(heard, "connection_ready"), 0) << "connected before " << answer.prompt;
        ASSERT_EQ(lastPrompt(heard), answer.prompt);
        await(answer.reply(*impl, session));
        // Lets what the reply set off arrive before the next pass looks at the last prompt.
        settle();
    }
    // Exactly one of each: failed attempts and wrong answers must not announce a connection, and
    // the successful one must do so once.
    EXPECT_EQ(count(heard, "connection_ready"), 1);
    EXPECT_EQ(count(heard, "peer_info"), 1);
    EXPECT_EQ(heard.frames(0), 1);
}

// Both secrets are needed. With the password given at the add, only the system account is asked
// for; without it, one box asks for the two together.
const char* kOsLogin = R"({"password": "pw", "os_login": {"username": "u", "password": "osp"}})";
// The start and the first reconnect use up the two failures, so the second reconnect gets through.
// That is why the case lists two answers.
const char* kTwoRetries = R"({"steps": [{"on": "connect", "times": 2, "fail": {"text": "Timeout"}}]})";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fixtures, LoginFlow, ::testing::Values(
    LoginCase{.label = "no password", .peer = "{}", .passwordAtAdd = "", .answers = {}},
    LoginCase{.label = "password at add", .peer = R"({"password": "pw"})", .passwordAtAdd = "pw", .answers = {}},
    LoginCase{.label = "password asked, wrong then right", .peer = R"({"password": "pw"})", .passwordAtAdd = "",
              .answers = {login("input-password", "", "", "bad"), login("re-input-password", "", "", "pw")}},
    LoginCase{.label = "wrong password at add", .peer = R"({"password": "pw"})", .passwordAtAdd = "bad",
              .answers = {login("re-input-password", "", "", "pw")}},
    LoginCase{.label = "OS login after the password", .peer = kOsLogin, .passwordAtAdd = "pw",
              .answers = {login("session-login", "u", "bad", ""), login("session-re-login", "u", "osp", "")}},
    LoginCase{.label = "OS login with the password", .peer = kOsLogin, .passwordAtAdd = "",
              .answers = {login("session-login-password", "u", "osp", "pw")}},
    LoginCase{.label = "two-factor code, wrong then right", .peer = R"({"two_factor": "123456"})", .passwordAtAdd = "",
              .answers = {twoFactor("input-2fa", "000000"), twoFactor("input-2fa", "123456")}},
    LoginCase{.label = "Windows session chosen",
              .peer = R"({"windows_sessions": [{"sid": "1", "name": "Console"}, {"sid": "2", "name": "RDP"}]})",
              .passwordAtAdd = "", .answers = {chooseSession("2")}},
    LoginCase{.label = "two retry boxes then success", .peer = kTwoRetries, .passwordAtAdd = "",
              .answers = {reconnect("error"), reconnect("error")}}),
    harness::ByLabel{});
// clang-format on

TEST_F(SessionTest, AFailedAttemptOffersARetryAndTheChooserListsTheSessions) {
    // Without "times" the step fails a single attempt, so the reconnect below gets as far as the
    // session chooser.
    make(onePeer(kPeer, R"({"steps": [{"on": "connect", "fail": {"text": "Timeout"}}],
                            "windows_sessions": [{"sid": "1", "name": "Console"}]})"));
    QUuid session = QUuid::createUuid();
    add(session, kPeer);
    auto& heard = start(session, kPeer);
    // A failed attempt offers a retry, while the box for an id that does not exist says "false"
    // here.
    EXPECT_EQ(heard.named("msgbox").at(0), json::parse(R"({"name":"msgbox","type":"error","title":"Connection Error",
                                                           "text":"Timeout","link":"","hasRetry":"true"})"));
    await(impl->sessionReconnect(session, false));
    auto chooser = heard.named("set_multiple_windows_session").at(0);
    EXPECT_EQ(json::parse(chooser["windows_sessions"].get<std::string>()),
              json::parse(R"([{"sid":"1","name":"Console"}])"));
    // A session the peer does not have is not taken: the chooser comes again.
    await(impl->sessionSendSelectedSessionId(session, QStringLiteral("9")));
    EXPECT_EQ(count(heard, "set_multiple_windows_session"), 2);
    EXPECT_EQ(count(heard, "connection_ready"), 0);
}

TEST_F(SessionTest, ThePeersUserAcceptsAfterTheFixturesDelay) {
    make(onePeer(kPeer, R"({"accept_after_ms": 3000})"));
    QUuid session = QUuid::createUuid();
    add(session, kPeer);
    auto& heard = start(session, kPeer);
    EXPECT_EQ(lastPrompt(heard), "wait-remote-accept-nook");
    // One millisecond short of the delay and then the last one: the two checks pin the acceptance
    // to 3000 ms exactly.
    advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(count(heard, "connection_ready"), 0);
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(count(heard, "connection_ready"), 1);
}

TEST_F(SessionTest, ATrustedDeviceSkipsTheCodeNextTime) {
    make(onePeer(kPeer, R"({"two_factor": "123456", "trusted_devices": true})"));
    QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    add(first, kPeer);
    auto& heard = start(first, kPeer);
    EXPECT_TRUE(impl->sessionGetEnableTrustedDevices(first));
    // The true asks the peer to trust this device. The second session has an id of its own and
    // sends no code, so the trust must outlast the session that earned it.
    await(impl->sessionSend2Fa(first, QStringLiteral("123456"), true));
    EXPECT_EQ(count(heard, "connection_ready"), 1);
    add(second, kPeer);
    auto& again = start(second, kPeer);
    EXPECT_EQ(count(again, "msgbox"), 1);  // only the waiting box
    EXPECT_EQ(count(again, "connection_ready"), 1);
}

// The peer files lie in a "peers" folder beside the main configuration file. A file that cannot be
// opened reads as empty.
std::string peerFile(vorn_common::config::Store& store, const std::string& id) {
    QFile file(QString::fromStdString(
        (vorn_common::config::config_file_path("", store).parent_path() / "peers" / (id + ".json")).string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

TEST_F(SessionTest, ARememberedLoginStoresThePasswordSealedAndTheNextSessionUsesIt) {
    const std::string password = "correct-horse-7";
    make(onePeer(kPeer, R"({"password": ")" + password + R"(", "hostname": "box"})"));
    QUuid first = QUuid::createUuid();
    add(first, kPeer);
    auto& heard = start(first, kPeer);
    // The fallback is the value that would fail, so a missing answer is not taken for "not
    // remembered". The check on the second session uses false for the same reason.
    EXPECT_FALSE(await(impl->sessionGetRemember(first)).value_or(true));
    await(impl->sessionLogin(first, QString(), QString(), QString::fromStdString(password), true));
    ASSERT_EQ(count(heard, "connection_ready"), 1);
    settle();
    EXPECT_TRUE(await(impl->mainPeerHasPassword(QString::fromLatin1(kPeer))));
    std::string stored = peerFile(store, kPeer);
    // Proves that the file was found and written. An empty text would otherwise satisfy the next
    // check, that the password does not appear in it.
    EXPECT_NE(stored.find("\"box\""), std::string::npos);
    EXPECT_EQ(stored.find(password), std::string::npos);
    EXPECT_EQ(await(impl->mainGetLastRemoteId()), QString::fromLatin1(kPeer));

    // The next session logs in with the stored password, and its dialog would start ticked.
    QUuid second = QUuid::createUuid();
    // No password is passed and none is typed, so a connection can come only from the stored one.
    add(second, kPeer);
    auto& next = start(second, kPeer);
    EXPECT_EQ(count(next, "connection_ready"), 1);
    EXPECT_TRUE(await(impl->sessionGetRemember(second)).value_or(false));
}

TEST_F(SessionTest, ALoginWithoutRememberForgetsAStoredPassword) {
    make(onePeer(kPeer, R"({"password": "pw"})"));
    QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    add(first, kPeer);
    start(first, kPeer);
    await(impl->sessionLogin(first, QString(), QString(), QStringLiteral("pw"), true));
    settle();
    ASSERT_TRUE(await(impl->mainPeerHasPassword(QString::fromLatin1(kPeer))));
    // The password given at the add goes before the stored one: the stored "pw" would be right,
    // yet the peer asks again.
    add(second, kPeer, "wrong");
    auto& heard = start(second, kPeer);
    EXPECT_EQ(lastPrompt(heard), "re-input-password");
    // A login that succeeds without the remember flag removes what the first session stored,
    // although the password is the same.
    await(impl->sessionLogin(second, QString(), QString(), QStringLiteral("pw"), false));
    settle();
    EXPECT_EQ(count(heard, "connection_ready"), 1);
    EXPECT_FALSE(await(impl->mainPeerHasPassword(QString::fromLatin1(kPeer))));
}

TEST_F(SessionTest, EveryFrameIsAnnouncedOnceAndStaysUnchangedUntilReleased) {
    make(onePeer(kPeer, R"({"unthrottled": true, "displays": [{"width": 64, "height": 48}]})"));
    QUuid session = QUuid::createUuid();
    add(session, kPeer);
    auto& heard = start(session, kPeer);
    // The core is called directly here and takes the id as text without the braces that QUuid
    // writes by default.
    std::string id = session.toString(QUuid::WithoutBraces).toStdString();
    for (int n = 1; n <= 20; ++n) {
        ASSERT_EQ(heard.frames(0), n);
        // This is a pointer and not a copy, so the bytes must hold still while the frame is out.
        // The vector below keeps a copy of the 64 * 48 * 4 = 12288 bytes to compare with.
        const uint8_t* out = core->sessionGetRgba(id, 0);
        ASSERT_NE(out, nullptr);
        std::vector<uint8_t> before(out, out + 64 * 48 * 4);
        // However long the user interface holds it, no other frame is announced and the bytes stay.
        advance(std::chrono::seconds(1));
        ASSERT_EQ(heard.frames(0), n);
        ASSERT_EQ(std::vector<uint8_t>(out, out + 64 * 48 * 4), before);
        // Only this release lets the next frame be announced, so pass n finds a count of exactly
        // n.
        impl->sessionNextRgba(session, 0);
        settle();
    }
    // With the pictures paused, the frame waiting behind is the last; a release without a frame
    // out changes nothing.
    control.pauseFrames(kPeer, true);
    // The loop leaves frame 21 out. The first read releases it and brings out frame 22, which was
    // waiting; the second releases that one, and nothing follows. The size of 0 shows that no
    // frame is out.
    readFrame(session, 0);
    readFrame(session, 0);
    EXPECT_EQ(impl->sessionGetRgbaSize(session, 0), 0u);
    impl->sessionNextRgba(session, 0);
    settle();
    EXPECT_EQ(heard.frames(0), 22);
}

TEST_F(SessionTest, FramesFollowTheFixturesRateAndTheFrameCounterMovesOn) {
    // The counter ends at pixel 8 + 32 * 4 = 136 of a row, so the display must be wider than that;
    // 200 leaves room. At 10 frames a second, each pass of 100 ms covers one frame.
    make(onePeer(kPeer, R"({"fps": 10, "displays": [{"width": 200, "height": 100}]})"));
    QUuid session = QUuid::createUuid();
    add(session, kPeer);
    auto& heard = start(session, kPeer);
    uint32_t previous = 0;
    for (int n = 0; n < 5; ++n) {
        advance(std::chrono::milliseconds(100));
        auto frame = readFrame(session, 0);
        ASSERT_EQ(frame.size(), 200u * 100u * 4u);
        // The counter is drawn as 32 cells of 4 x 4 pixels right of the 8-pixel corner marker.
        uint32_t counter = 0;
        // Reads the first byte of each cell in the top row, highest bit first. If only the last
        // two cells are white and dark, the value is binary 10, or 2.
        for (int bit = 0; bit < 32; ++bit) counter = counter << 1 | (frame[size_t(8 + bit * 4) * 4] == 0xff);
        // The counter has to grow but not by exactly one, so the test does not depend on every
        // drawn frame being announced. Starting from 0 also rules out a first counter of 0.
        EXPECT_GT(counter, previous);
        previous = counter;
        EXPECT_EQ(frame[0], 0xff);  // the white corner marker
    }
    settle();
    // One frame from the start and one after each of the five releases.
    EXPECT_EQ(heard.frames(0), 6);
}

TEST_F(SessionTest, ASecondStartUnderALiveIdEndsTheOldStreamAndFeedsTheNewOne) {
    make(onePeer(kPeer, R"({"fps": 10})"));
    QUuid session = QUuid::createUuid();
    add(session, kPeer);
    auto& first = start(session, kPeer);
    ASSERT_EQ(first.frames(0), 1);
    // The old window never releases its frame; the new stream gets a frame at once all the same.
    auto& second = start(session, kPeer);
    EXPECT_TRUE(first.ended);
    EXPECT_EQ(second.frames(0), 1);
    // The new stream joins the connection that is already up, so no second login is announced on
    // it.
    EXPECT_EQ(count(second, "connection_ready"), 0);
    // The old stream's count is taken after the second start, so its own ending is included and
    // anything heard later shows as a difference.
    size_t heardBefore = first.items.size();
    readFrame(session, 0);
    // Three frame periods at 10 a second, yet only one frame is added, because that one is not
    // released.
    advance(std::chrono::milliseconds(300));
    EXPECT_EQ(first.items.size(), heardBefore);
    EXPECT_EQ(second.frames(0), 2);
    EXPECT_EQ(impl->peerGetSessionsCount(QString::fromLatin1(kPeer), 0), 1u);
}

TEST_F(SessionTest, ReconnectRunsTheLoginAgainOnTheSameStream) {
    make(onePeer(kPeer, R"({"password": "pw"})"));
    QUuid session = QUuid::createUuid();
    add(session, kPeer, "pw");
    auto& heard = start(session, kPeer);
    ASSERT_EQ(count(heard, "connection_ready"), 1);
    // No prompt is answered after this, so the password from the add has to serve for the second
    // login as well.
    await(impl->sessionReconnect(session, true));
    EXPECT_EQ(count(heard, "connection_ready"), 2);
    EXPECT_EQ(count(heard, "peer_info"), 2);
    EXPECT_FALSE(heard.ended);
    EXPECT_EQ(control.countCalls(kPeer, "session_reconnect"), 1);
}

TEST_F(SessionTest, CloseSendsCloseEndsTheStreamAndWithdrawsTheTextures) {
    make(onePeer(kPeer, "{}"));
    QUuid session = QUuid::createUuid();
    add(session, kPeer);
    auto& heard = start(session, kPeer);
    CountingSink& sink = newSink();
    // Registering takes one reference on the sink, and closing the session must give it back, or
    // the texture would stay held after its session.
    impl->sessionRegisterPixelbufferTexture(session, 0, sink.address());
    EXPECT_EQ(sink.refs, 1);
    await(impl->sessionClose(session));
    settle();
    // The close event has to be the last one on the stream, after anything still on its way.
    EXPECT_EQ(heard.names().back(), "close");
    EXPECT_TRUE(heard.ended);
    EXPECT_EQ(sink.refs, 0);
    EXPECT_EQ(impl->peerGetSessionsCount(QString::fromLatin1(kPeer), 0), 0u);
    EXPECT_EQ(control.countCalls(kPeer, "session_close"), 1);
    // The session is gone: closing again is no error, anything else is.
    EXPECT_EQ(errorOf(impl->sessionClose(session)), "");
    EXPECT_NE(errorOf(impl->sessionRefresh(session, 0)).find("no such session"), std::string::npos);
    // This call returns its value directly and not through a future, so the error comes as an
    // exception at the call itself.
    EXPECT_THROW(impl->sessionGetRgbaSize(session, 0), bridge::BridgeError);
}

TEST_F(SessionTest, TheConnectionTokenAdmitsAFurtherSessionToThatPeerOnlyWhileItsSessionLives) {
    make(R"({"peers": {"111111111": {"password": "pw"}, "222222222": {"password": "pw"}}})");
    QUuid owner = QUuid::createUuid();
    add(owner, "111111111");
    auto& ownerHeard = start(owner, "111111111");
    EXPECT_EQ(impl->sessionGetConnToken(owner), std::nullopt);  // not logged in yet
    await(impl->sessionLogin(owner, QString(), QString(), QStringLiteral("pw"), false));
    ASSERT_EQ(count(ownerHeard, "connection_ready"), 1);
    auto token = impl->sessionGetConnToken(owner);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 64);
    EXPECT_EQ(impl->sessionGetConnToken(owner), token);
    // QByteArray::fromHex skips characters that are not hex digits, so 32 bytes out of 64
    // characters shows that each character is one.
    EXPECT_TRUE(QByteArray::fromHex(token->toLatin1()).size() == 32);

    // Each try opens a new session with an empty password, so only the token can let it in.
    // "success" is the type of the box that waits for the first picture.
    auto withToken = [&](const std::string& peer, const std::optional<std::string>& t) {
        QUuid s = QUuid::createUuid();
        add(s, peer, "", t);
        return lastPrompt(start(s, peer));
    };
    EXPECT_EQ(withToken("111111111", token->toStdString()), "success");
    // This peer has the same password, so the refusal shows that the token belongs to one peer and
    // not to a password.
    EXPECT_EQ(withToken("222222222", token->toStdString()), "input-password");
    std::string altered = token->toStdString();
    // Changes a single digit and keeps the token well formed and of the same length: 'a' becomes
    // 'b', and any other digit becomes 'a'.
    altered[0] = altered[0] == 'a' ? 'b' : 'a';
    EXPECT_EQ(withToken("111111111", altered), "input-password");
    await(impl->sessionClose(owner));
    // The session admitted by the token has not been closed here, yet the token no longer works:
    // it lives only as long as the session that issued it.
    EXPECT_EQ(withToken("111111111", token->toStdString()), "input-password");
}

TEST_F(SessionTest, AFurtherViewAttachesToTheLiveConnectionForItsDisplays) {
    make(onePeer(kPeer, R"({"version": "1.3.0", "displays": [{"width": 64, "height": 48},
                                                               {"x": 64, "width": 32, "height": 24}]})"));
    QUuid owner = QUuid::createUuid(), view = QUuid::createUuid();
    // A view needs a live connection to attach to, so the same call is refused here and accepted
    // once the owner has started.
    EXPECT_FALSE(impl->sessionAddExistedSync(QString::fromLatin1(kPeer), view, {1}, false).isEmpty());
    add(owner, kPeer);
    auto& ownerHeard = start(owner, kPeer);
    EXPECT_FALSE(impl->sessionIsMultiUiSession(owner));
    EXPECT_EQ(impl->sessionAddExistedSync(QString::fromLatin1(kPeer), view, {1}, false), QString());
    // The id of the view is taken by now, so adding it again is refused just like a second add of
    // an ordinary session.
    EXPECT_FALSE(impl->sessionAddExistedSync(QString::fromLatin1(kPeer), view, {1}, false).isEmpty());
    // Declared before the subscription, since the listener writes into it by reference. It must
    // outlive the listening, which is cancelled at the end of the test.
    Heard viewHeard;
    auto subscription = impl->sessionStartWithDisplays(view, QString::fromLatin1(kPeer), {1})
                            .listen([&](const bridge::EventToUI& item) { viewHeard.items.push_back(item); });
    settle();
    EXPECT_EQ(viewHeard.frames(1), 1);
    EXPECT_EQ(viewHeard.frames(0), 0);
    // The view uses the owner's login and so hears of no connection of its own.
    EXPECT_EQ(count(viewHeard, "connection_ready"), 0);
    EXPECT_EQ(readFrame(view, 1).size(), 32u * 24u * 4u);
    EXPECT_EQ(impl->peerGetSessionsCount(QString::fromLatin1(kPeer), 0), 2u);
    EXPECT_TRUE(impl->sessionIsMultiUiSession(owner));
    EXPECT_TRUE(impl->sessionIsMultiUiSession(view));
    // The view asks for the first messages of its display.
    await(impl->sessionRequestNewDisplayInitMsgs(view, 1));
    auto switched = viewHeard.named("switch_display").at(0);
    EXPECT_EQ(switched["display"], "1");
    EXPECT_EQ(switched["width"], "32");
    EXPECT_EQ(ownerHeard.frames(1), 0);
    subscription.cancel();
}

TEST_F(SessionTest, SessionsAreCountedByKind) {
    make(onePeer(kPeer, "{}"));
    QUuid desktop = QUuid::createUuid(), files = QUuid::createUuid();
    add(desktop, kPeer);
    // The first flag makes this a file-transfer session, which is counted under kind 1 and not
    // under 0.
    EXPECT_EQ(impl->sessionAddSync(files, QString::fromLatin1(kPeer), true, false, false, false, QString(), false,
                                   QString(), false, std::nullopt),
              QString());
    EXPECT_EQ(impl->peerGetSessionsCount(QString::fromLatin1(kPeer), 0), 1u);
    EXPECT_EQ(impl->peerGetSessionsCount(QString::fromLatin1(kPeer), 1), 1u);
    EXPECT_EQ(impl->peerGetSessionsCount(QString::fromLatin1(kPeer), 3), 0u);
    // Kind 3 above is known but has no session here, which gives 0. An unknown kind is an error
    // and is not reported as an empty count.
    EXPECT_THROW(impl->peerGetSessionsCount(QString::fromLatin1(kPeer), 7), bridge::BridgeError);
    // A file-transfer session is described but gets no pictures.
    auto& heard = start(files, kPeer);
    EXPECT_EQ(count(heard, "peer_info"), 1);
    EXPECT_EQ(count(heard, "msgbox"), 0);
    EXPECT_EQ(heard.frames(0), 0);
}

TEST_F(SessionTest, RestartingThePeerShowsItsBoxAndEndsThePictures) {
    make(R"({"peers": {"111111111": {"fps": 10}, "222222222": {"permissions": {"restart": false}}}})");
    QUuid session = QUuid::createUuid(), refused = QUuid::createUuid();
    add(session, "111111111");
    auto& heard = start(session, "111111111");
    readFrame(session, 0);
    await(impl->sessionRestartRemoteDevice(session));
    EXPECT_EQ(lastPrompt(heard), "restarting");
    int frames = heard.frames(0);
    readFrame(session, 0);
    advance(std::chrono::seconds(1));
    EXPECT_LE(heard.frames(0), frames + 1);
    add(refused, "222222222");
    start(refused, "222222222");
    // The second peer withholds the restart permission. The refusal comes back as the failure of
    // the call, not as a message box.
    EXPECT_NE(errorOf(impl->sessionRestartRemoteDevice(refused)).find("does not allow"), std::string::npos);
}

TEST_F(SessionTest, TheOneShotCommandsReachThePeer) {
    make(onePeer(kPeer, R"({"elevation": {"ok": true, "username": "admin", "password": "root-pw"}})"));
    QUuid session = QUuid::createUuid();
    add(session, kPeer);
    auto& heard = start(session, kPeer);
    await(impl->sessionLockScreen(session));
    await(impl->sessionCtrlAltDel(session));
    await(impl->sessionSwitchSides(session));
    await(impl->sessionSendNote(session, QStringLiteral("fixed the printer")));
    await(impl->sessionElevateWithLogon(session, QStringLiteral("admin"), QStringLiteral("wrong")));
    EXPECT_EQ(lastPrompt(heard), "elevation-error");
    await(impl->sessionElevateWithLogon(session, QStringLiteral("admin"), QStringLiteral("root-pw")));
    EXPECT_EQ(heard.named("portable_service_running").at(0)["running"], "true");
    EXPECT_EQ(heard.named("cancel_msgbox").at(0)["tag"], "wait-uac");
    // Read from the peer's side, so it shows that the commands arrived and not merely that the
    // calls returned without an error.
    auto state = control.state(kPeer);
    EXPECT_EQ(state["locked"], true);
    EXPECT_EQ(state["ctrl_alt_del"], 1);
    EXPECT_EQ(state["switch_sides"], 1);
    EXPECT_EQ(state["notes"], json::array({"fixed the printer"}));
    EXPECT_EQ(state["elevated"], true);
    // The calls are recorded with their secrets masked.
    auto calls = control.calls(kPeer);
    auto elevate =
        std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.op == "session_elevate_with_logon"; });
    // Stops the test before the iterator is used. The search finds the first of the two elevation
    // calls, the one with the wrong password, and that is masked too.
    ASSERT_NE(elevate, calls.end());
    EXPECT_EQ(elevate->args["password"], "***");
    EXPECT_EQ(elevate->session, session.toString(QUuid::WithoutBraces).toStdString());
}

TEST_F(SessionTest, TheWaitingBoxTypesTheStoredOsPasswordAndTheCallIsCountedNotShown) {
    make(onePeer(kPeer, R"({"os_login": {"username": "u", "password": "os-secret"}})"));
    QUuid session = QUuid::createUuid();
    add(session, kPeer);
    start(session, kPeer);
    await(impl->sessionPeerOption(session, QStringLiteral("os-password"), QStringLiteral("os-secret")));
    // The empty text asks for the stored password, so the peer can report a match only if the
    // option set above was read.
    await(impl->sessionInputOsPassword(session, QString()));
    settle();
    auto state = control.state(kPeer);
    EXPECT_EQ(state["os_passwords_typed"], 1);
    EXPECT_EQ(state["os_password_matched"], true);
    // Without this count, a call that was never recorded would pass, since the loop would have
    // nothing to check.
    int typed = 0;
    for (const auto& call : control.calls(kPeer)) {
        if (call.op != "session_input_os_password") continue;
        ++typed;
        EXPECT_EQ(call.args["value"], "***");
    }
    EXPECT_EQ(typed, 1);
}

TEST_F(SessionTest, StepsRunAfterTheirTriggerForTheirNumberOfTimes) {
    // The delays count from the same moment, so 100 ms and then 2400 ms more reach the step at
    // 2500. "times": 0 sets no limit, which is why two locks give two boxes.
    make(onePeer(kPeer, R"({"steps": [
        {"after_ms": 2500, "cursor_position": {"x": 10, "y": 20.5}},
        {"on": "session_lock_screen", "times": 0, "box": {"type": "info", "title": "Locked", "text": "bye"}},
        {"on": "session_send_note", "drop": true},
        {"after_ms": 100, "permissions": {"keyboard": false}, "emit": {"name": "toast", "text": "hi"}}]})"));
    QUuid session = QUuid::createUuid();
    add(session, kPeer);
    auto& heard = start(session, kPeer);
    advance(std::chrono::milliseconds(100));
    EXPECT_EQ(heard.named("toast").at(0)["text"], "hi");
    EXPECT_EQ(heard.named("permission").back()["keyboard"], "false");
    advance(std::chrono::milliseconds(2400));
    EXPECT_EQ(heard.named("cursor_position").at(0), json::parse(R"({"name":"cursor_position","x":"10","y":"20.5"})"));
    await(impl->sessionLockScreen(session));
    await(impl->sessionLockScreen(session));
    EXPECT_EQ(count(heard, "msgbox") - 1, 2);  // beside the waiting box
    await(impl->sessionSendNote(session, QStringLiteral("x")));
    auto last = heard.named("msgbox").back();
    EXPECT_EQ(last["text"], "Connection reset by peer");
    EXPECT_EQ(last["hasRetry"], "true");
    // The step drops the connection in place of handling the note, so the peer's list stays empty.
    EXPECT_EQ(control.state(kPeer)["notes"], json::array());
}

TEST_F(SessionTest, TheTestControlDrivesThePeerAndRefusesWithoutPeers) {
    make(onePeer(kPeer, R"({"fps": 10})"));
    QUuid session = QUuid::createUuid();
    add(session, kPeer);
    auto& heard = start(session, kPeer);
    control.sendEvent(kPeer, {{"name", "clipboard"}, {"content", "copied"}});
    control.box(kPeer, {{"type", "on-uac"}, {"title", "Prompt"}, {"text", "uac"}});
    control.setPermissions(kPeer, {{"clipboard", false}});
    settle();
    EXPECT_EQ(heard.named("clipboard").at(0)["content"], "copied");
    EXPECT_EQ(lastPrompt(heard), "on-uac");
    EXPECT_EQ(heard.named("permission").back()["clipboard"], "false");
    control.pauseFrames(kPeer, true);
    readFrame(session, 0);
    int frames = heard.frames(0);
    // Releases the frame so that one could be announced. The second that follows therefore shows
    // the pause at work and not just a frame still being held.
    readFrame(session, 0);
    advance(std::chrono::seconds(1));
    EXPECT_EQ(heard.frames(0), frames);
    control.pauseFrames(kPeer, false);
    settle();
    // Resuming brings one frame at once, and no more, since it is not released yet.
    EXPECT_EQ(heard.frames(0), frames + 1);
    control.drop(kPeer);
    settle();
    EXPECT_EQ(heard.named("msgbox").back()["text"], "Connection reset by peer");
    // The test control reports a refusal as an "error" field in its reply and does not throw. The
    // empty default stands for a reply without that field.
    EXPECT_NE(control.command({{"cmd", "nonsense"}, {"peer", kPeer}}).value("error", ""), "");
    EXPECT_NE(control.command({{"cmd", "state"}, {"peer", "000"}}).value("error", ""), "");

    // Builds the harness again with a fixture that has no "peers" entry, where even listing the
    // peers is refused.
    make(R"({"permissions": {"accessibility": true}})");
    EXPECT_EQ(control.command({{"cmd", "peers"}})["error"], "the core fixture declares no peers");
}

}  // namespace
}  // namespace quillmar::core::testing
