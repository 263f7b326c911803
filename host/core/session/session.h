#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/core/peer/peer_connection.h"
#include "host/core/peer/peer_messages.h"
#include "host/core/peer/task_loop.h"
#include "host/core/runtime/reply.h"
#include "host/core/runtime/texture_slots.h"
#include "host/core/runtime/value.h"
#include "host/core/session/frame_slots.h"
#include "host/core/session/port_forwards.h"
#include "host/core/session/session_files.h"
#include "host/core/session/session_work.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::peer {
class SimPeer;
}

namespace quillmar::core::session {

// What a session needs from the core around it.
struct SessionServices {
    TextureSlots& textures;
    peer::Clock& clock;
    // Stores the peer of a successful login (called on the peer's thread; it should not wait).
    std::function<void(const std::string& peerId, const peer::event::Connected& login)> remember;
    // What a port-forward session's listeners need: the watcher of their sockets and the peer's
    // stored forwards (read on the session's own thread). Without them a session listens on no
    // port.
    peer::SocketWatcher* sockets = nullptr;
    std::function<std::vector<state::PortForward>(const std::string& peerId)> storedForwards;
    // Where a file-transfer session keeps the jobs it leaves unfinished (none: nowhere).
    jobs::UnfinishedJobs* unfinishedJobs = nullptr;
};

// One session of the user interface with a peer: its event stream, the frames and textures of
// its displays, its recording and screenshot, and its connection to the simulated peer. Made by
// session_add_sync (or session_add_existed_sync), live until session_close. A session whose
// peer does not exist has no connection: its start reports the error and nothing follows.
// Events arrive on the peer's thread; what takes longer than a post to the stream (writing a
// texture, a recorded picture, a print job) goes to the session's own threads (SessionWork).
class Session : public std::enable_shared_from_this<Session> {
  public:
    struct Setup {
        SessionId id;
        std::string peerId;
        peer::SessionKind kind = peer::SessionKind::Desktop;
        // The session whose connection this one shares (itself when it made its own).
        std::string group;
        peer::ConnectParams connect;
        // A port-forward session that carries one RDP forward: it listens on no port.
        bool rdp = false;
    };

    Session(Setup setup, SessionServices services);
    ~Session();

    const SessionId& id() const { return m_setup.id; }
    const std::string& idText() const { return m_idText; }
    const std::string& peerId() const { return m_setup.peerId; }
    peer::SessionKind kind() const { return m_setup.kind; }
    const std::string& group() const { return m_setup.group; }
    bool attached() const { return m_setup.connect.attached; }

    // Starts the stream. The first start connects to `peer` (none: the peer does not exist and
    // the error box is posted), with the connection's parameters completed by `prepare`; a later
    // one ends the previous stream and carries on in the new one.
    void start(StreamSink<SessionStreamItem> sink, const std::shared_ptr<peer::SimPeer>& peer,
               const std::function<void(peer::ConnectParams&)>& prepare = {});
    // Runs the login again on the same stream (for a peer that does not exist: its error again).
    void reconnect(bool forceRelay);
    // Posts "close", ends the stream, withdraws the textures and ends the connection.
    void close();

    // The forwarded ports. A port-forward session that is not RDP listens, from its login on,
    // on the local port of every stored forward; one that cannot posts a message box naming the
    // port and the reason, and the others listen. A logout or close ends the listeners.
    // listen() opens a new forward's listener while the session listens, else only checks that
    // its port could be listened on; the error names the port and the system's reason.
    vorn_common::Status listen(const state::PortForward& forward);
    void stopListening(int localPort);
    // Posts a "toast" event of `type` ("info", "error") with `text`.
    void postToast(const std::string& type, const std::string& text);

    // Sends a request to the peer; false when the session has no connection.
    bool request(peer::PeerRequest request);
    // Blocks until the slow work posted so far (textures, recording, print jobs, file work) has
    // run (tests).
    void drainWork();

    // The file side of a file-transfer session; none for the other kinds.
    SessionFiles* files() { return m_files.get(); }
    // Posts a session event (a JSON text) to the user interface.
    void postEvent(const std::string& json);
    // The window whose stream the session posts to; none before the first start and after the close.
    std::optional<int64_t> windowId() const;

    // The frames (any thread).
    uint64_t frameSize(int64_t display) const { return m_frames.size(display); }
    const uint8_t* frameBytes(int64_t display) const { return m_frames.bytes(display); }
    void releaseFrame(int64_t display) { m_frames.release(display); }
    bool registerTexture(int64_t display, uintptr_t address);

    // Whether the login succeeded (a further view of a live connection counts as logged in).
    bool loggedIn() const;
    // The token that admits a further session to the peer while this one lives; none before login.
    std::optional<std::string> connToken();
    // Whether `token` is this session's token (compared in constant time).
    bool admits(const std::string& token) const;
    bool privacyOn() const;

    // Recording: a PNG of each display's picture every second into a new directory (0700)
    // inside `directory`; "record_status" tells the user interface, the stop after the last
    // picture is written.
    vorn_common::Status startRecording(const std::filesystem::path& directory);
    void stopRecording();
    bool recording() const;
    std::optional<std::filesystem::path> recordingDirectory() const;

    // The picture of the last screenshot, taken away (none when there is none).
    std::unique_ptr<peer::FrameBuffer> takeScreenshot();

    // Print jobs of the peer: each is written to a file in a private directory of the session
    // (removed when the session closes) and announced as "printer_request" with its ID and path.
    // The user's answer names the printer of a job still waiting: the job's ID and path as they
    // were announced; it is then sent to the peer, and the job waits no longer.
    vorn_common::Status answerPrintJob(int32_t id, const std::string& path, const std::string& printerName);

  private:
    void onPeerEvent(peer::PeerEvent&& event);
    void onFrame(int64_t display, std::unique_ptr<peer::FrameBuffer> frame);
    void writeTexture(int64_t display, std::unique_ptr<peer::FrameBuffer> frame);
    void recordFrame(int64_t display, const peer::FrameBuffer& frame);
    bool post(const SessionStreamItem& item);
    void postMissingPeer();
    void postRecordStatus(bool start);
    void recycle(int64_t display, std::unique_ptr<peer::FrameBuffer> frame);
    void writePrintJob(const peer::event::PrintJob& job);
    // On the session's own thread, after the login: the listeners of the stored forwards.
    void openStoredForwards();

    Setup m_setup;
    std::string m_idText;
    SessionServices m_services;
    FrameSlots m_frames;

    mutable std::mutex m_mutex;  // guards the members below
    std::optional<StreamSink<SessionStreamItem>> m_sink;
    std::shared_ptr<peer::PeerConnection> m_connection;
    bool m_started = false;
    bool m_closed = false;
    bool m_loggedIn = false;
    bool m_textures = false;
    bool m_privacy = false;
    std::string m_token;
    std::unique_ptr<peer::FrameBuffer> m_screenshot;
    std::optional<std::filesystem::path> m_recordDir;
    std::map<int64_t, std::chrono::milliseconds> m_lastRecorded;
    std::map<int64_t, uint64_t> m_recordedCount;
    std::optional<std::filesystem::path> m_printDir;
    std::vector<std::pair<int32_t, std::string>> m_printJobs;  // waiting for a printer
    uint64_t m_printFiles = 0;

    // Port-forward sessions that are not RDP only.
    std::unique_ptr<PortForwards> m_forwards;
    // File-transfer sessions only.
    std::unique_ptr<SessionFiles> m_files;

    // Last, so that its threads end before the members their tasks use.
    SessionWork m_work;
};

}  // namespace quillmar::core::session
