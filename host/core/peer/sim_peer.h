#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/peer/peer_connection.h"
#include "host/core/peer/peer_input.h"
#include "host/core/peer/peer_messages.h"
#include "host/core/peer/task_loop.h"
#include "host/core/state/peer_fixture.h"

namespace quillmar::core::peer {

// One simulated peer: a machine with displays, a cursor, permissions and a user, built from its
// fixture entry, that sessions connect to. All of its state lives on its own thread; connections
// reach it with requests, and every event it sends is made from that state when it is sent.
// Each connection runs the login flow of the fixture (password, OS login, two-factor code,
// session choice), then shows its displays as numbered test patterns, one frame of a display at
// a time (the next only after the last came back), at the fixture's rate or as fast as frames
// come back, and reports the quality each second. It records the input of every session as it
// arrives and, while it grants the keyboard to a connected remote-desktop session, acts on it:
// the session's mouse moves its cursor (drawn into the pictures) and its keys type.
class SimPeer : public std::enable_shared_from_this<SimPeer> {
  public:
    SimPeer(std::string id, state::PeerFixture fixture, Clock& clock);
    ~SimPeer();

    const std::string& id() const { return m_id; }
    const state::PeerFixture& fixture() const { return m_fixture; }

    // A new connection (not yet started: the session starts it with request::Start).
    std::shared_ptr<PeerConnection> connect(ConnectParams params);

    // From PeerConnection: queues a request for the peer's thread.
    void receive(std::shared_ptr<PeerConnection> from, PeerRequest request);

    // One command of the test control, run on the peer's thread; the answer is a JSON object.
    nlohmann::json control(const nlohmann::json& command);

    // Waits until the peer has nothing left to do now.
    void drain() { m_loop.drain(); }

  private:
    enum class Phase { Idle, Connecting, Accepting, Password, OsLogin, TwoFactor, WindowsSession, Connected, Ended };

    struct DisplayStream {
        std::vector<std::unique_ptr<FrameBuffer>> free;
        int owned = 0;  // buffers of this stream, free or with the session
        uint64_t counter = 0;
        TaskLoop::TimerId timer = 0;
        bool refreshPending = false;
        // Released in the current second: frames, bytes, and the summed time they were out.
        int64_t released = 0;
        uint64_t releasedBytes = 0;
        int64_t outMs = 0;
        std::map<uint64_t, std::chrono::milliseconds> sentAt;
    };

    struct Link {
        std::shared_ptr<PeerConnection> conn;
        ConnectParams params;
        Phase phase = Phase::Idle;
        uint64_t generation = 0;  // moves on with every connection attempt
        std::string password;
        event::Connected::Remember remember = event::Connected::Remember::Keep;
        bool passwordChecked = false;
        std::optional<std::pair<std::string, std::string>> osAccount;
        bool sessionChosen = false;
        std::vector<int64_t> viewed;
        std::map<int64_t, DisplayStream> streams;
        TaskLoop::TimerId qualityTimer = 0;
        bool textures = false;
        int64_t fps = 30;
        std::map<size_t, int64_t> stepsFired;
    };

    struct DisplayState {
        double x = 0, y = 0;
        int64_t width = 0, height = 0, scale = 100;
        bool cursorEmbedded = false;
        int64_t originalWidth = 0, originalHeight = 0;
        std::vector<std::pair<int64_t, int64_t>> resolutions;
        uint32_t colour = 0;
        int64_t virtualIndex = 0;  // 1..4 for a virtual display, 0 for a physical one
    };

    void handle(Link& link, PeerRequest& request);
    Link* linkOf(const std::shared_ptr<PeerConnection>& conn);
    void removeLink(Link& link);

    // The login flow.
    void startAttempt(Link& link);
    void afterAccept(Link& link, uint64_t generation);
    void authenticate(Link& link);
    void connected(Link& link);
    void end(Link& link, const std::optional<nlohmann::json>& box);
    void announcePrompt(Link& link);
    void login(Link& link, const request::Login& r);
    void twoFactor(Link& link, const request::SendTwoFactor& r);

    // Steps of the fixture. Answers whether a "fail" or "drop" among them ends the attempt.
    bool trigger(Link& link, const std::string& on);
    void apply(Link* link, const nlohmann::json& actions);

    // Pictures.
    void startFrames(Link& link);
    void stopFrames(Link& link);
    void tick(Link& link, int64_t display, uint64_t generation);
    bool sendFrame(Link& link, int64_t display);
    void release(Link& link, request::ReleaseFrame& r);
    void refresh(Link& link, int64_t display);
    void reportQuality(Link& link, uint64_t generation);
    void setTextures(Link& link, bool on);
    void screenshot(Link& link, int64_t display);

    // Displays and views.
    void switchDisplay(Link& link, request::SwitchDisplay& r);
    void changeResolution(request::ChangeResolution& r);
    void toggleVirtualDisplay(request::ToggleVirtualDisplay& r);
    void replaceDisplays(std::vector<DisplayState> displays);
    void displaysChanged();
    void command(Link& link, request::Command& r);

    // Input: whether the link's input acts on the peer, and the displays the cursor stays on.
    bool takesInput(const Link& link);
    std::vector<DesktopRect> desktop() const;
    // Sends the link a print job (fixture action "printer_request").
    void sendPrintJob(Link& link, const nlohmann::json& job);
    // The cursor's position on a display, none when it is on another.
    std::optional<std::pair<int64_t, int64_t>> cursorOn(int64_t display) const;

    // The peer's service runs elevated: the waiting box goes and the portable service runs.
    void elevate(Link& link);
    // Events made from the state.
    void send(Link& link, const nlohmann::ordered_json& event);
    void sendToConnected(const nlohmann::ordered_json& event, bool picturesOnly = false);
    void box(Link& link, const std::string& type, const std::string& title, const std::string& text, bool retry = false,
             const std::string& link_ = {});
    nlohmann::ordered_json peerInfo(const Link& link) const;
    nlohmann::ordered_json switchDisplayEvent(int64_t display) const;
    nlohmann::ordered_json permissionEvent() const;
    std::string displaysJson() const;
    std::string platformAdditionsJson() const;
    std::string resolutionsJson(int64_t display) const;
    void sendCursors(Link& link);
    nlohmann::json stateJson() const;
    bool connectedWithPictures(const Link& link) const;
    uint32_t colourOf(int64_t display) const;
    DisplayState displayFrom(const state::PeerDisplayFixture& fixture) const;
    DisplayState virtualDisplay(const std::vector<DisplayState>& beside, int64_t index) const;

    std::string m_id;
    state::PeerFixture m_fixture;
    TaskLoop m_loop;

    // Everything below lives on the loop's thread.
    std::vector<std::unique_ptr<Link>> m_links;
    std::vector<DisplayState> m_displays;
    int64_t m_currentDisplay = 0;
    std::map<std::string, bool> m_permissions;
    PeerInput m_input;
    std::string m_cursorId;
    bool m_privacy = false;
    std::string m_privacyImpl;
    bool m_inputBlocked = false;
    bool m_locked = false;
    bool m_trusted = false;  // a client that ticked "Trust this device" skips the code
    bool m_paused = false;
    bool m_unthrottled = false;
    std::string m_codec = "VP9";
    bool m_i444 = false;
    std::string m_quality = "balanced";
    int64_t m_customQuality = 50;
    int64_t m_countedVirtual = 0;
    int64_t m_ctrlAltDel = 0;
    int64_t m_switchSides = 0;
    int64_t m_osPasswordsTyped = 0;
    int32_t m_printJobs = 0;
    bool m_osPasswordMatched = false;
    bool m_elevated = false;
    std::vector<std::string> m_notes;
    std::map<int64_t, std::pair<int64_t, int64_t>> m_viewSizes;
    struct ReceivedCall {
        CallRecord call;
        std::string session;
    };
    std::deque<ReceivedCall> m_calls;
    std::deque<ReceivedCall> m_inputRecords;  // the input rows, apart from the other calls
};

}  // namespace quillmar::core::peer
