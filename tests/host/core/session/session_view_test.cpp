// Sessions with the simulated peers: switching and sizing displays, resolutions, virtual
// displays, privacy mode, blocked input, codecs, the quality report, textures, recording and
// screenshots.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/host/core/session/session_harness.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;
namespace harness = quillmar::testing;

// Runs session views against a simulated peer described by JSON and checks each feature by the
// events the session hears, the frames it can read, the files it writes or the peer's own state.
// ViewTest::connect builds the core, adds the session and starts it; a test that needs an option
// or a texture sink before the start does these steps itself. A display has one frame out at a
// time, and readFrame releases it so that the next can come. Hence tests read a frame before they
// expect another. Between steps, settle lets pending work finish and advance moves the time.
constexpr const char* kPeer = "123456789";
// Display 0 offers its own 64 x 48 and also 80 x 60. Display 1 lies to its right, at x = 64, and
// is green; it lists no resolutions, so it offers just its own size, 32 x 24.
const char* kTwoDisplays = R"({"fps": 10, "displays": [
    {"width": 64, "height": 48, "resolutions": [{"width": 64, "height": 48}, {"width": 80, "height": 60}]},
    {"x": 64, "width": 32, "height": 24, "colour": "#00ff00"}]})";

// The cast to int lets tests compare with plain numbers and add to the result without mixing
// signed and unsigned values.
int count(const Heard& heard, const std::string& name) { return int(heard.named(name).size()); }

class ViewTest : public SessionTest {
  protected:
    // The argument is the JSON that describes the peer, not its id, which is always kPeer. A
    // second call builds a new core and starts the same session id on it.
    Heard& connect(const std::string& peer) {
        make(onePeer(kPeer, peer));
        add(session, kPeer);
        return start(session, kPeer);
    }
    QUuid session = QUuid::createUuid();
};

TEST_F(ViewTest, SwitchingDisplaysSendsTheDisplayAndItsFrames) {
    auto& heard = connect(kTwoDisplays);
    ASSERT_EQ(heard.frames(0), 1);
    // The list replaces the displays shown: with {1}, display 0 is dropped, not kept beside it.
    await(impl->sessionSwitchDisplay(true, session, {1}));
    auto switched = heard.named("switch_display").at(0);
    // Numbers travel as strings in this event, and the resolutions are JSON text within a string,
    // so the comparison expects "32" and not 32.
    EXPECT_EQ(switched, json::parse(R"({"name":"switch_display","display":"1","x":"64","y":"0","width":"32",
        "height":"24","cursor_embedded":"0","original_width":"32","original_height":"24",
        "resolutions":"{\"resolutions\":[{\"height\":24,\"width\":32}]}"})"));
    EXPECT_EQ(heard.frames(1), 1);
    auto frame = readFrame(session, 1);
    ASSERT_EQ(frame.size(), 32u * 24u * 4u);
    // Row 12, column 16 is the middle of the picture: (12 * 32 + 16) * 4 = 1600 is where its pixel
    // starts, and byte 1 of the four is green whether red or blue comes first.
    EXPECT_EQ(frame[(12 * 32 + 16) * 4 + 1], 0xff);  // green
    // Display 0 is no longer shown: releasing its old frame brings no new one.
    readFrame(session, 0);
    // At 10 frames a second this would be time for about ten frames if display 0 were still shown.
    advance(std::chrono::seconds(1));
    EXPECT_EQ(heard.frames(0), 1);
    // Both displays in one view.
    await(impl->sessionSwitchDisplay(true, session, {0, 1}));
    // The earlier frame of display 0 was released above, so nothing holds back a new one when it
    // is shown again.
    EXPECT_EQ(heard.frames(0), 2);
    // An unknown display and an empty list are both errors; a view cannot be left without a
    // display this way.
    EXPECT_NE(errorOf(impl->sessionSwitchDisplay(true, session, {2})).find("no display 2"), std::string::npos);
    EXPECT_NE(errorOf(impl->sessionSwitchDisplay(true, session, {})), "");
}

TEST_F(ViewTest, ARefreshSendsAFrameAtOnceOrRightAfterTheOneOut) {
    // One frame a second, and the test never advances the time, so the extra frames counted here
    // come from the refreshes and not from the pace.
    auto& heard = connect(R"({"fps": 1})");
    await(impl->sessionRefresh(session, 0));
    EXPECT_EQ(heard.frames(0), 1);  // one is out: the fresh one waits behind it
    readFrame(session, 0);
    settle();
    EXPECT_EQ(heard.frames(0), 2);
    readFrame(session, 0);
    // Now no frame is out, so the refresh need not wait for a release and the third frame is there
    // at once.
    await(impl->sessionRefresh(session, 0));
    EXPECT_EQ(heard.frames(0), 3);
}

TEST_F(ViewTest, RequestsForADisplayThePeerLacksAnswerItsErrorAndChangeNothing) {
    auto& heard = connect(kTwoDisplays);
    settle();
    int frames = heard.frames(0);
    int switches = count(heard, "switch_display");
    struct Request {
        const char* op;
        // Takes the display as its argument so that the same request can be sent to a display that
        // is missing and to one that exists.
        std::function<bridge::Future<void>(uint64_t display)> send;
    };
    const Request kRequests[] = {
        {"session_refresh", [&](uint64_t d) { return impl->sessionRefresh(session, d); }},
        {"session_request_new_display_init_msgs",
         [&](uint64_t d) { return impl->sessionRequestNewDisplayInitMsgs(session, d); }},
        {"session_set_size", [&](uint64_t d) { return impl->sessionSetSize(session, d, 320, 200); }},
    };
    for (const auto& request : kRequests) {
        SCOPED_TRACE(request.op);
        // The peer has displays 0 and 1, so 2 is the first missing one. The error must start from
        // the name of the operation, which is why the table carries it.
        EXPECT_NE(errorOf(request.send(2)).find(std::string(request.op) + ": the peer has no display 2"),
                  std::string::npos);
        EXPECT_EQ(errorOf(request.send(1)), "");
    }
    // Display 1 is not shown in this view, so a successful refresh of it leaves the frames of
    // display 0 alone.
    EXPECT_EQ(heard.frames(0), frames);
    EXPECT_EQ(count(heard, "switch_display"), switches + 1);  // the display init of display 1
    // The braces build the object {"1": [320, 200]}: the size asked for display 2 left no trace.
    EXPECT_EQ(control.state(kPeer)["view_sizes"], json({{"1", {320, 200}}}));
}

// One request to change a display's resolution, and whether the peer takes it.
struct ResolutionCase {
    std::string label;
    int32_t display, width, height;
    // False also means that the call answers an error and that the display keeps its size.
    bool taken;
};

// gtest finds this by argument-dependent lookup and prints the label for a failing case instead of
// the raw bytes of the struct.
void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << c.label; }

class ResolutionChange : public ViewTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(ResolutionChange, OnlyASizeTheDisplayOffersIsTaken) {
    const auto& c = GetParam();
    auto& heard = connect(kTwoDisplays);
    // Releases the first frame, so that another one in the old size is already waiting when the
    // resolution changes.
    readFrame(session, 0);
    settle();
    std::string error = errorOf(impl->sessionChangeResolution(session, c.display, c.width, c.height));
    EXPECT_EQ(error.empty(), c.taken) << error;
    settle();
    // After a refusal no switch is announced and display 0 is still 64 wide, including in the case
    // that names display 5.
    if (!c.taken) {
        EXPECT_EQ(count(heard, "switch_display"), 0);
        EXPECT_EQ(control.state(kPeer)["displays"][0]["width"], 64);
        return;
    }
    // In the offered case the event says "80" and "60", and the next frame read has 80 * 60 * 4 =
    // 19200 bytes.
    auto switched = heard.named("switch_display").at(0);
    EXPECT_EQ(switched["width"], std::to_string(c.width));
    EXPECT_EQ(switched["height"], std::to_string(c.height));
    // The frame that waited in the old size is dropped; the next ones have the new size.
    EXPECT_EQ(readFrame(session, 0).size(), uint64_t(c.width) * uint64_t(c.height) * 4u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, ResolutionChange, ::testing::Values(
    ResolutionCase{.label = "offered", .display = 0, .width = 80, .height = 60, .taken = true},
    ResolutionCase{.label = "not offered", .display = 0, .width = 800, .height = 600, .taken = false},
    ResolutionCase{.label = "zero", .display = 0, .width = 0, .height = 60, .taken = false},
    ResolutionCase{.label = "negative", .display = 0, .width = -80, .height = 60, .taken = false},
    ResolutionCase{.label = "too large", .display = 0, .width = 16385, .height = 60, .taken = false},
    ResolutionCase{.label = "largest side overflows 32 bits", .display = 0, .width = 16384, .height = 16384, .taken = false},
    ResolutionCase{.label = "no such display", .display = 5, .width = 80, .height = 60, .taken = false}),
    harness::ByLabel{});
// clang-format on

TEST_F(ViewTest, VirtualDisplaysArePluggedInAndOutAndAnnounced) {
    auto& heard = connect(R"({"idd_impl": "quillmar_idd", "virtual_displays": [2]})");
    auto info = heard.named("peer_info").at(0);
    // One real display and the virtual display 2, plugged in from the start.
    EXPECT_EQ(json::parse(info["displays"].get<std::string>()).size(), 2u);
    auto additions = json::parse(info["platform_additions"].get<std::string>());
    EXPECT_EQ(additions["idd_impl"], "quillmar_idd");
    EXPECT_EQ(additions["quillmar_virtual_displays"], json::array({2}));
    await(impl->sessionToggleVirtualDisplay(session, 1, true));
    auto synced = heard.named("sync_peer_info").back();
    auto displays = json::parse(synced["displays"].get<std::string>());
    ASSERT_EQ(displays.size(), 3u);
    // Virtual displays line up to the right: the real one is 640 wide and the first virtual one
    // 1920, so the new one starts at 2560.
    EXPECT_EQ(displays[2]["x"], 640 + 1920);
    EXPECT_EQ(displays[2]["original_width"], 0);
    auto plugged = json::parse(heard.named("sync_platform_additions").back()["platform_additions"].get<std::string>());
    // The indices stand in the order they were plugged in, not sorted.
    EXPECT_EQ(plugged["quillmar_virtual_displays"], json::array({2, 1}));
    // Index -1 with false unplugs every virtual display at once, which leaves the real one.
    await(impl->sessionToggleVirtualDisplay(session, -1, false));
    EXPECT_EQ(json::parse(heard.named("sync_peer_info").back()["displays"].get<std::string>()).size(), 1u);
    EXPECT_NE(errorOf(impl->sessionToggleVirtualDisplay(session, 7, true)), "");
}

TEST_F(ViewTest, ACountingDriverAddsAtMostFourVirtualDisplays) {
    auto& heard = connect(R"({"idd_impl": "counted_idd"})");
    // This driver keeps a number rather than a list of indices, so the same index 0 can be plugged
    // in repeatedly. The fifth attempt is refused, and unplugging one takes the number from 4 to
    // 3.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(errorOf(impl->sessionToggleVirtualDisplay(session, 0, true)), "");
    EXPECT_NE(errorOf(impl->sessionToggleVirtualDisplay(session, 0, true)), "");
    auto additions =
        json::parse(heard.named("sync_platform_additions").back()["platform_additions"].get<std::string>());
    EXPECT_EQ(additions["counted_virtual_displays"], 4);
    EXPECT_EQ(errorOf(impl->sessionToggleVirtualDisplay(session, 0, false)), "");
    additions = json::parse(heard.named("sync_platform_additions").back()["platform_additions"].get<std::string>());
    EXPECT_EQ(additions["counted_virtual_displays"], 3);
}

TEST_F(ViewTest, APeerWithoutADriverRefusesVirtualDisplays) {
    // Without "idd_impl" in the description the peer has no driver, and the error must say so.
    connect("{}");
    EXPECT_NE(errorOf(impl->sessionToggleVirtualDisplay(session, 1, true)).find("no virtual display driver"),
              std::string::npos);
}

TEST_F(ViewTest, PrivacyModeWithAnImplementationIsThePeersStateAndItsKeyAnOption) {
    auto& heard = connect(R"({"privacy_mode_impls": [["privacy_mode_impl_virtual_display", "Virtual display"]]})");
    auto additions = json::parse(heard.named("peer_info").at(0)["platform_additions"].get<std::string>());
    // Each implementation is a pair of its key and the name to show; the calls below use the key.
    EXPECT_EQ(additions["supported_privacy_mode_impl"],
              json::parse(R"([["privacy_mode_impl_virtual_display","Virtual display"]])"));
    EXPECT_FALSE(impl->sessionGetToggleOptionSync(session, QStringLiteral("privacy-mode")));
    await(impl->sessionTogglePrivacyMode(session, QStringLiteral("privacy_mode_impl_virtual_display"), true));
    EXPECT_EQ(count(heard, "update_privacy_mode"), 1);
    // The toggle is read back after the peer's update, so it follows the state of the peer.
    EXPECT_TRUE(impl->sessionGetToggleOptionSync(session, QStringLiteral("privacy-mode")));
    // The key of the implementation in use is kept as an option of the session.
    EXPECT_EQ(await(impl->sessionGetOption(session, QStringLiteral("privacy-mode-impl-key"))),
              QStringLiteral("privacy_mode_impl_virtual_display"));
    // A key the peer did not announce is refused.
    EXPECT_NE(errorOf(impl->sessionTogglePrivacyMode(session, QStringLiteral("other"), true)), "");
    await(impl->sessionTogglePrivacyMode(session, QStringLiteral("privacy_mode_impl_virtual_display"), false));
    EXPECT_FALSE(impl->sessionGetToggleOptionSync(session, QStringLiteral("privacy-mode")));
}

TEST_F(ViewTest, ThePrivacyToggleOfAPeerWithoutImplementations) {
    auto& heard = connect(R"({"privacy_mode": true})");
    EXPECT_EQ(json::parse(heard.named("peer_info").at(0)["features"].get<std::string>()),
              json::parse(R"({"privacy_mode":true})"));
    // Here there is no implementation to name, so the plain toggle is used: each call flips the
    // state, first on, then off.
    await(impl->sessionToggleOption(session, QStringLiteral("privacy-mode")));
    EXPECT_TRUE(impl->sessionGetToggleOptionSync(session, QStringLiteral("privacy-mode")));
    EXPECT_EQ(count(heard, "update_privacy_mode"), 1);
    await(impl->sessionToggleOption(session, QStringLiteral("privacy-mode")));
    EXPECT_FALSE(impl->sessionGetToggleOptionSync(session, QStringLiteral("privacy-mode")));

    // The same session id on a new core, now with a peer that does not offer privacy mode: the
    // toggle must fail.
    make(onePeer(kPeer, "{}"));
    add(session, kPeer);
    start(session, kPeer);
    EXPECT_NE(errorOf(impl->sessionToggleOption(session, QStringLiteral("privacy-mode"))), "");
}

TEST_F(ViewTest, BlockingInputNeedsThePeersPermission) {
    auto& heard = connect("{}");
    await(impl->sessionToggleOption(session, QStringLiteral("block-input")));
    EXPECT_EQ(heard.named("update_block_input_state").back()["input_state"], "on");
    EXPECT_EQ(control.state(kPeer)["input_blocked"], true);
    // Unblocking has an option name of its own; "block-input" is not toggled a second time to turn
    // it off.
    await(impl->sessionToggleOption(session, QStringLiteral("unblock-input")));
    EXPECT_EQ(heard.named("update_block_input_state").back()["input_state"], "off");
    // The permission is withdrawn while the session runs. The next request must fail and leave
    // both the last announced state and the peer's own state at off.
    control.setPermissions(kPeer, {{"block_input", false}});
    EXPECT_NE(errorOf(impl->sessionToggleOption(session, QStringLiteral("block-input"))), "");
    EXPECT_EQ(heard.named("update_block_input_state").back()["input_state"], "off");
    EXPECT_EQ(control.state(kPeer)["input_blocked"], false);
}

TEST_F(ViewTest, TheQualityReportComesEachSecondWithTheFramesReleased) {
    auto& heard = connect(R"({"unthrottled": true, "codecs": {"vp8": false, "h265": true},
                              "displays": [{"width": 16, "height": 16}]})");
    // The fixture sets only vp8 and h265; the av1 and h264 values expected here are what the peer
    // offers by default.
    EXPECT_EQ(json::parse(await(impl->sessionAlternativeCodecs(session)).toStdString()),
              json::parse(R"({"vp8":false,"av1":true,"h264":false,"h265":true})"));
    // An unthrottled peer sends the next frame as soon as one is released. All seven releases
    // happen before the time moves, so they fall into the same report.
    for (int i = 0; i < 7; ++i) {
        readFrame(session, 0);
        settle();
    }
    advance(std::chrono::seconds(1));
    ASSERT_EQ(count(heard, "update_quality_status"), 1);
    auto status = heard.named("update_quality_status").at(0);
    EXPECT_EQ(json::parse(status["fps"].get<std::string>()), json::parse(R"({"0":7})"));
    EXPECT_EQ(status["codec_format"], "VP9");
    EXPECT_EQ(status["chroma"], "4:2:0");
    // That is 7 * 1024 = 7168 bytes in a second, and a kB is 1024 bytes here.
    EXPECT_EQ(status["speed"], "7.00kB/s");  // 7 frames of 16 x 16 x 4 bytes
    // A preferred codec the peer offers is taken; "i444" changes the chroma.
    await(impl->sessionPeerOption(session, QStringLiteral("codec-preference"), QStringLiteral("h265")));
    await(impl->sessionToggleOption(session, QStringLiteral("i444")));
    // The preference is first stored as an option; this call makes the session choose its codec
    // anew.
    await(impl->sessionChangePreferCodec(session));
    advance(std::chrono::seconds(1));
    status = heard.named("update_quality_status").back();
    EXPECT_EQ(status["codec_format"], "H265");
    EXPECT_EQ(status["chroma"], "4:4:4");
    // No frame was released in this second. The display is still listed, with 0.
    EXPECT_EQ(json::parse(status["fps"].get<std::string>()), json::parse(R"({"0":0})"));
    await(impl->sessionPeerOption(session, QStringLiteral("codec-preference"), QStringLiteral("vp8")));
    await(impl->sessionChangePreferCodec(session));
    advance(std::chrono::seconds(1));
    // The peer does not offer vp8, so the choice falls back to VP9.
    EXPECT_EQ(heard.named("update_quality_status").back()["codec_format"], "VP9");
}

TEST_F(ViewTest, TheCustomRateChangesThePace) {
    auto& heard = connect(R"({"fps": 1})");
    readFrame(session, 0);
    // 4 is refused as a rate, while 20 is accepted and also kept as an option.
    EXPECT_NE(errorOf(impl->sessionSetCustomFps(session, 4)), "");
    await(impl->sessionSetCustomFps(session, 20));
    EXPECT_EQ(await(impl->sessionGetOption(session, QStringLiteral("custom-fps"))), QStringLiteral("20"));
    // The pace in force runs its next frame at once, then every 50 ms.
    advance(std::chrono::milliseconds(1000));
    for (int i = 0; i < 4; ++i) {
        readFrame(session, 0);
        advance(std::chrono::milliseconds(50));
    }
    settle();
    // One frame from the start, one after the long wait and up to one for each of the four 50 ms
    // steps make about six; five leaves room for one at the edge. At the old pace of one a second,
    // 1.2 seconds could not bring that many.
    EXPECT_GE(heard.frames(0), 5);
}

TEST_F(ViewTest, WithTheLocalTextureOptionFramesGoIntoTheSinkUntilZeroIsRegistered) {
    make(onePeer(kPeer, R"({"colour": "#a0b0c0", "fps": 10})"));
    // Set before the session starts, so that it runs with textures from its first frame.
    await(impl->mainSetLocalOption(QStringLiteral("use-texture-render"), QStringLiteral("Y")));
    add(session, kPeer);
    CountingSink& sink = newSink();
    // Registered before the start as well, so the first frame already has a sink to go to.
    impl->sessionRegisterPixelbufferTexture(session, 0, sink.address());
    auto& heard = start(session, kPeer);
    EXPECT_EQ(count(heard, "use_texture_render"), 0);  // the user interface read the option itself
    advance(std::chrono::milliseconds(300));
    // At 10 frames a second, 300 ms bring at least three writes. None of them waits for readFrame,
    // because no frame is handed out as a buffer.
    EXPECT_GE(sink.writes, 3);
    EXPECT_EQ(sink.centre, 0xa0b0c0u);
    EXPECT_EQ(heard.frames(0), 0);
    // Each write into the sink is announced by one texture event, and by no frame event.
    EXPECT_EQ(heard.textures(0), sink.writes);
    impl->sessionRegisterPixelbufferTexture(session, 0, 0);
    // Registering address 0 removes the sink, and the session must give up its reference right
    // then, since the owner may free the sink afterwards.
    EXPECT_EQ(sink.refs, 0);
    int written = sink.writes;
    advance(std::chrono::milliseconds(300));
    EXPECT_EQ(sink.writes, written);
    EXPECT_EQ(heard.textures(0), written);
    // A sink of another version is refused.
    QuillmarPixelBufferSink other = sink.sink;
    // Only the version differs from the working sink. Registration is a direct call without a
    // future, so the refusal is thrown and not delivered through errorOf.
    other.version = 99;
    EXPECT_THROW(impl->sessionRegisterPixelbufferTexture(session, 0, reinterpret_cast<uint64_t>(&other)),
                 bridge::BridgeError);
}

TEST_F(ViewTest, ThePeerSwitchesARunningSessionToTexturesAndBack) {
    auto& heard = connect(R"({"texture_mode": true, "fps": 10})");
    CountingSink& sink = newSink();
    impl->sessionRegisterPixelbufferTexture(session, 0, sink.address());
    // The switch came from the peer, so here the user interface has to be told by an event.
    EXPECT_EQ(heard.named("use_texture_render").at(0)["v"], "Y");
    advance(std::chrono::milliseconds(200));
    EXPECT_GE(sink.writes, 2);
    EXPECT_EQ(heard.frames(0), 1);  // the first frame, sent before the switch
    control.setTextureMode(kPeer, false);
    settle();
    EXPECT_EQ(heard.named("use_texture_render").back()["v"], "N");
    int written = sink.writes;
    // The first frame was never released while textures were in use; until it is read, no further
    // buffer can be sent.
    readFrame(session, 0);
    advance(std::chrono::milliseconds(200));
    EXPECT_EQ(sink.writes, written);
    EXPECT_GE(heard.frames(0), 2);
    // A GPU texture is refused, yet clearing one with 0 in the next line is accepted, so a caller
    // may always unregister.
    EXPECT_THROW(impl->sessionRegisterGpuTexture(session, 0, 1234), bridge::BridgeError);
    impl->sessionRegisterGpuTexture(session, 0, 0);
    // Takes the sink out of the session before the test ends.
    impl->sessionRegisterPixelbufferTexture(session, 0, 0);
}

// Answers no bytes both for an empty file and for one that cannot be opened; callers can only tell
// whether there is content.
std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    auto bytes = file.readAll();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST_F(ViewTest, RecordingWritesAPictureASecondIntoANewPrivateDirectory) {
    auto& heard = connect(R"({"fps": 10, "displays": [{"width": 40, "height": 30}]})");
    auto videos = home.path() / "videos";
    await(impl->mainSetLocalOption(QStringLiteral("video-save-directory"), QString::fromStdString(videos.string())));
    EXPECT_FALSE(impl->sessionGetIsRecording(session));
    await(impl->sessionRecordScreen(session, true));
    EXPECT_TRUE(impl->sessionGetIsRecording(session));
    EXPECT_EQ(heard.named("record_status").at(0)["start"], "true");
    // 25 steps of 100 ms make 2.5 seconds. With a picture at the start and one after each full
    // second, that gives the three files expected below.
    for (int i = 0; i < 25; ++i) {
        readFrame(session, 0);
        advance(std::chrono::milliseconds(100));
    }
    await(impl->sessionRecordScreen(session, false));
    EXPECT_EQ(heard.named("record_status").back()["start"], "false");
    std::vector<std::filesystem::path> made;
    for (const auto& entry : std::filesystem::directory_iterator(videos)) made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(made[0].c_str(), &info), 0);
    // Only the permission bits are compared: the owner may do everything, group and others
    // nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::vector<std::string> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(made[0])) pictures.push_back(entry.path().filename());
    // A directory iterator has no defined order. The zero-padded numbers make the order of the
    // names the order of the pictures.
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ(pictures,
              (std::vector<std::string>{"display0-000001.png", "display0-000002.png", "display0-000003.png"}));
    QImage picture;
    ASSERT_TRUE(picture.load(QString::fromStdString((made[0] / pictures[0]).string()), "PNG"));
    EXPECT_EQ(picture.size(), QSize(40, 30));
    // Samples the middle of the picture, with the alpha byte masked off; the value is the peer's
    // default colour.
    EXPECT_EQ(picture.pixelColor(20, 15).rgb() & 0xffffff, 0x3366ccu);
    // A second recording goes into a directory of its own.
    await(impl->sessionRecordScreen(session, true));
    await(impl->sessionRecordScreen(session, false));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(videos), std::filesystem::directory_iterator()), 2);
}

TEST_F(ViewTest, AScreenshotIsSavedCopiedOrDiscarded) {
    auto& heard = connect(R"({"screenshot": {"delay_ms": 200}, "displays": [{"width": 24, "height": 12}]})");
    EXPECT_EQ(impl->sessionGetCommonSync(session, QStringLiteral("is_screenshot_supported"), QString()),
              QStringLiteral("true"));
    // With no screenshot to act on, the answer is a text and not a failed call. The same text
    // shows later that a screenshot is used up.
    EXPECT_EQ(await(impl->sessionHandleScreenshot(session, QStringLiteral("1"))),
              QStringLiteral("No screenshot was taken"));
    await(impl->sessionTakeScreenshot(session, 0));
    // The delay is 200 ms: nothing may come at 199, and the one further millisecond must bring it.
    advance(std::chrono::milliseconds(199));
    EXPECT_EQ(count(heard, "screenshot"), 0);
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(heard.named("screenshot").at(0)["msg"], "");
    auto path = home.path() / "shot.png";
    // The action is a code in a string: "0:" and a path saves the picture, "1" copies it, "2"
    // discards it.
    EXPECT_EQ(await(impl->sessionHandleScreenshot(session, QString::fromStdString("0:" + path.string()))), QString());
    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(path.string()), "PNG"));
    EXPECT_EQ(saved.size(), QSize(24, 12));
    // Each screenshot is acted on once.
    EXPECT_EQ(await(impl->sessionHandleScreenshot(session, QStringLiteral("1"))),
              QStringLiteral("No screenshot was taken"));
    await(impl->sessionTakeScreenshot(session, 0));
    advance(std::chrono::milliseconds(200));
    EXPECT_EQ(await(impl->sessionHandleScreenshot(session, QStringLiteral("1"))), QString());
    ASSERT_EQ(copiedImages.size(), 1u);
    // The first four bytes of the PNG signature show that the picture is copied as an encoded file
    // and not as raw pixels.
    EXPECT_EQ(std::vector<uint8_t>(copiedImages[0].begin(), copiedImages[0].begin() + 4),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
    await(impl->sessionTakeScreenshot(session, 0));
    advance(std::chrono::milliseconds(200));
    EXPECT_EQ(await(impl->sessionHandleScreenshot(session, QStringLiteral("2"))), QString());
    EXPECT_EQ(await(impl->sessionHandleScreenshot(session, QString::fromStdString("0:" + path.string()))),
              QStringLiteral("No screenshot was taken"));
    // A path that cannot be written answers its error.
    await(impl->sessionTakeScreenshot(session, 0));
    advance(std::chrono::milliseconds(200));
    // A failed save is answered with a text that is not empty, where success answers an empty one.
    EXPECT_NE(await(impl->sessionHandleScreenshot(session, QStringLiteral("0:/nonexistent-dir/x.png"))), QString());
    // The picture saved at the beginning is still there: neither the discarded screenshot nor the
    // failed save touched it.
    EXPECT_FALSE(fileBytes(path).empty());
}

TEST_F(ViewTest, AScreenshotThatFailsSaysWhyAndOneThatNeverComesSaysNothing) {
    auto& failing = connect(R"({"screenshot": {"error": "Capture failed"}, "screenshot_supported": false})");
    EXPECT_EQ(impl->sessionGetCommonSync(session, QStringLiteral("is_screenshot_supported"), QString()),
              QStringLiteral("false"));
    // The support flag is only reported: a request is still sent when it is false, and the peer's
    // error arrives in the event's message.
    await(impl->sessionTakeScreenshot(session, 0));
    EXPECT_EQ(failing.named("screenshot").at(0)["msg"], "Capture failed");
    auto& never = connect(R"({"screenshot": {"never": true}})");
    await(impl->sessionTakeScreenshot(session, 0));
    // Even after 30 seconds there is no event and no made-up timeout error.
    advance(std::chrono::seconds(30));
    EXPECT_EQ(count(never, "screenshot"), 0);
}

TEST_F(ViewTest, ADisplayThatGoesAwayIsAnnouncedAndNoLongerShown) {
    auto& heard = connect(kTwoDisplays);
    await(impl->sessionSwitchDisplay(true, session, {1}));
    // Releases the frame of display 1, so that a frame still sent for it would not be held back
    // and would show in the count below.
    readFrame(session, 1);
    // The new list has a single display, so index 1 ceases to exist while it is the one being
    // shown.
    control.act(kPeer, {{"displays", json::array({{{"width", 50}, {"height", 40}}})}});
    settle();
    auto displays = json::parse(heard.named("sync_peer_info").back()["displays"].get<std::string>());
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0]["width"], 50);
    int before = heard.frames(1);
    advance(std::chrono::seconds(1));
    EXPECT_EQ(heard.frames(1), before);
    // The peer asks the view to follow display 0; the event carries the index as a string.
    control.act(kPeer, {{"follow_display", 0}});
    settle();
    EXPECT_EQ(heard.named("follow_current_display").at(0)["display_idx"], "0");
}

}  // namespace
}  // namespace quillmar::core::testing
