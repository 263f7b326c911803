#pragma once

// What a session and its simulated peer tell each other over their connection: typed requests
// from the session, typed events from the peer. New kinds of requests join the variants here.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/peer/byte_stream.h"
#include "host/core/peer/frame_pattern.h"

namespace quillmar::core::peer {

// The kind of a session, numbered as the user interface numbers its connection types.
enum class SessionKind : int32_t { Desktop = 0, FileTransfer = 1, PortForward = 2, Camera = 3 };

inline bool showsPictures(SessionKind kind) { return kind == SessionKind::Desktop || kind == SessionKind::Camera; }

// How a connection to a peer begins.
struct ConnectParams {
    std::string sessionId;
    SessionKind kind = SessionKind::Desktop;
    std::string password;  // given in advance or stored for the peer; empty when none
    bool forceRelay = false;
    std::string switchUuid;
    // Admitted without any login: the connection token of a live session to the same peer.
    bool preauthorised = false;
    // A further user-interface session of a live connection, showing only `displays`.
    bool attached = false;
    std::vector<int32_t> displays;
    // The OS account the user stored for the peer, tried before asking.
    std::optional<std::pair<std::string, std::string>> osAccount;
    // Whether the picture starts in texture mode (the local option the user interface reads).
    bool textures = false;
};

// The two byte streams of one tunnel of a forwarded port, each under its own credit window:
// `up` carries what the local client sends (the session writes, the peer reads and sends it on
// to the target), `down` what the target answers (the peer writes, the session reads). Either
// end finishing its stream, or cancelling the one it reads, ends the tunnel.
struct TunnelStreams {
    explicit TunnelStreams(size_t window) : up(window), down(window) {}
    ByteStream up;
    ByteStream down;
};

// Answers a request that can be refused: an empty text for success, else the reason.
using Done = std::function<void(const std::string& error)>;

namespace request {
struct Start {
    bool again = false;  // a second start under a live session ID (a new stream)
};
struct Reconnect {
    bool forceRelay = false;
};
struct Login {
    std::string osUsername, osPassword, password;
    bool remember = false;
};
struct SendTwoFactor {
    std::string code;
    bool trust = false;
};
struct SelectWindowsSession {
    std::string sid;
};
struct WaitingShown {};
struct TypeOsPassword {
    std::string value;
};
// The one-shot commands without arguments: "session_restart_remote_device",
// "session_lock_screen", "session_ctrl_alt_del", "session_switch_sides", "session_elevate_direct".
struct Command {
    std::string op;
    Done done;
};
struct ElevateWithLogon {
    std::string username, password;
};
struct SendNote {
    std::string note;
};
struct SwitchDisplay {
    std::vector<int32_t> displays;
    Done done;
};
// Refresh, SetViewSize and RequestDisplayInit are refused for a display the peer lacks.
struct Refresh {
    int64_t display = 0;
    Done done;
};
struct ChangeResolution {
    int64_t display = 0, width = 0, height = 0;
    Done done;
};
struct SetViewSize {
    int64_t display = 0, width = 0, height = 0;
    Done done;
};
struct ToggleVirtualDisplay {
    int64_t index = 0;
    bool on = false;
    Done done;
};
struct TogglePrivacy {
    std::string implKey;  // empty: the privacy-mode toggle of a peer without implementations
    bool on = false;
    Done done;
};
struct BlockInput {
    bool on = false;
    Done done;
};
struct SetCodec {
    std::string codec;  // "auto", "vp8", "vp9", "av1", "h264", "h265" or empty
    bool i444 = false;
};
struct SetImageQuality {
    std::string quality;
    std::optional<int64_t> customQuality;
};
struct SetFps {
    int64_t fps = 30;
};
struct TakeScreenshot {
    int64_t display = 0;
};
struct RequestDisplayInit {
    int64_t display = 0;
    Done done;
};
// A frame the session is done with, handed back for the peer to draw into again.
struct ReleaseFrame {
    int64_t display = 0;
    std::unique_ptr<FrameBuffer> frame;
};
struct Close {};

// A client connected to the forwarded local port `localPort`: the peer connects to host:port as
// its machine would and relays the tunnel's streams both ways. `tunnel` is unique in the session.
struct OpenTunnel {
    uint64_t tunnel = 0;
    int32_t localPort = 0;
    std::string host;
    int32_t port = 0;
    std::shared_ptr<TunnelStreams> streams;
};
// The session ended a tunnel (its client went away, its forward was removed or the session
// closes), having sent `sent` bytes up and received `received` down.
struct CloseTunnel {
    uint64_t tunnel = 0;
    uint64_t sent = 0;
    uint64_t received = 0;
};

// The input of the user interface. The peer records each of these as it arrives, with its
// texts unchanged, and acts on it while it grants the keyboard.
struct EnterOrLeave {
    bool enter = false;
};
// The session became the core's current one.
struct CurrentSession {};
// A key of the "translate" path: the character it produced, its USB HID usage, the lock states.
struct KeyEvent {
    std::string character;
    int32_t usbHid = 0;
    int32_t lockModes = 0;
    bool down = false;
};
struct RawKeyEvent {
    std::string name;
    int32_t platformCode = 0;
    int32_t positionCode = 0;
    int32_t lockModes = 0;
    bool down = false;
};
// A key by its legacy name: a first down (down), a stroke or repeat (press), or an up (neither).
struct InputKey {
    std::string name;
    bool down = false, press = false;
    bool alt = false, ctrl = false, shift = false, command = false;
};
struct InputString {
    std::string value;
};
// A mouse, wheel or trackpad message, and a touch or pinch message: JSON texts as sent.
struct Mouse {
    std::string msg;
};
struct Pointer {
    std::string msg;
};
// The printer the user chose for a print job the peer sent (empty: the default printer).
struct PrinterResponse {
    int32_t id = 0;
    std::string path;
    std::string printerName;
};

// The file side of a file-transfer session. Paths are the peer's path texts as the user
// interface names them; `job` is the user interface's job ID. Listings and the results of
// removal, renaming and new directories come back as session events ("file_dir",
// "empty_dirs", "job_done", "job_error"); a transfer's calls are numbered (`call`, unique in the
// session) and each is answered by the event of the same number.
struct ReadDir {
    std::string path;
    bool includeHidden = false;
};
struct ReadEmptyDirs {
    std::string path;
    bool includeHidden = false;
};
// Every file below a directory that is to be removed, as "file_dir" with "id" the job.
struct ReadDirToRemove {
    int32_t job = 0;
    std::string path;
    bool includeHidden = true;
};
struct RemoveFile {
    int32_t job = 0;
    std::string path;
    int32_t fileNum = 0;
};
struct RemoveEmptyDirs {
    int32_t job = 0;
    std::string path;
};
struct CreateDir {
    int32_t job = 0;
    std::string path;
};
struct RenameFile {
    int32_t job = 0;
    std::string path;
    std::string newName;
};
// The files a transfer from the peer reads: the file at `path`, or every file below the
// directory there (answered by event::FilesListed).
struct ListFiles {
    uint64_t call = 0;
    int32_t job = 0;
    std::string path;
    bool includeHidden = false;
};
// A destination file of a transfer to the peer and its temporary (event::FileProbed).
struct ProbeFile {
    uint64_t call = 0;
    int32_t job = 0;
    std::string path;
};
// The SHA-256 of the first `length` bytes of a file or of its temporary (event::FileInspected).
struct InspectFile {
    uint64_t call = 0;
    int32_t job = 0;
    std::string path;
    bool temporary = false;
    uint64_t length = 0;
};
// The peer writes the bytes of the file at `path` from `offset` into `stream`, 64 KiB a chunk,
// as the stream's credit allows, then answers event::ChunksRead and finishes the stream.
struct ReadChunks {
    uint64_t call = 0;
    int32_t job = 0;
    std::string path;
    uint64_t offset = 0;
    std::shared_ptr<ByteStream> stream;
};
// The peer reads the `size` bytes of the file at `path` from `stream` into its temporary,
// which keeps its first `keep` bytes; at the stream's end it renames the temporary over the
// file and answers event::ChunksWritten.
struct WriteChunks {
    uint64_t call = 0;
    int32_t job = 0;
    std::string path;
    uint64_t keep = 0;
    uint64_t size = 0;
    std::shared_ptr<ByteStream> stream;
};
// A transfer call ends early: a writer's temporary stays (`keep`, for a resume) or goes.
struct StopTransfer {
    uint64_t call = 0;
    bool keep = false;
};

// A chat message of this side's user to the peer's.
struct SendChat {
    std::string text;
};
// Asks the peer's user for a voice call; answered with "on_voice_call_waiting", then started or
// closed as the peer's user decides.
struct RequestVoiceCall {};
// Ends the voice call, or withdraws the request ("on_voice_call_closed").
struct CloseVoiceCall {};
}  // namespace request

using PeerRequest =
    std::variant<request::Start, request::Reconnect, request::Login, request::SendTwoFactor,
                 request::SelectWindowsSession, request::WaitingShown, request::TypeOsPassword, request::Command,
                 request::ElevateWithLogon, request::SendNote, request::SwitchDisplay, request::Refresh,
                 request::ChangeResolution, request::SetViewSize, request::ToggleVirtualDisplay, request::TogglePrivacy,
                 request::BlockInput, request::SetCodec, request::SetImageQuality, request::SetFps,
                 request::TakeScreenshot, request::RequestDisplayInit, request::ReleaseFrame, request::Close,
                 request::EnterOrLeave, request::CurrentSession, request::KeyEvent, request::RawKeyEvent,
                 request::InputKey, request::InputString, request::Mouse, request::Pointer, request::PrinterResponse,
                 request::OpenTunnel, request::CloseTunnel, request::ReadDir, request::ReadEmptyDirs,
                 request::ReadDirToRemove, request::RemoveFile, request::RemoveEmptyDirs, request::CreateDir,
                 request::RenameFile, request::ListFiles, request::ProbeFile, request::InspectFile, request::ReadChunks,
                 request::WriteChunks, request::StopTransfer, request::SendChat, request::RequestVoiceCall,
                 request::CloseVoiceCall>;

// The operation a request stands for and its arguments, with secrets masked, as the peer records
// it in its list of received calls. A typed text (session_input_string) longer than 256 bytes is
// kept as its first characters, with "length" its whole length in bytes.
struct CallRecord {
    std::string op;
    nlohmann::json args = nlohmann::json::object();
};
CallRecord describe(const PeerRequest& request);
// Whether a request is input of the user interface (kept apart from the other calls).
bool isInput(const PeerRequest& request);

namespace event {
// A session event for the user interface: the JSON text of an object with "name".
struct Ui {
    std::string json;
};
// The next picture of a display, to be shown and handed back with ReleaseFrame.
struct Frame {
    int64_t display = 0;
    std::unique_ptr<FrameBuffer> frame;
};
// The login succeeded.
struct Connected {
    std::string hostname, username, platform;
    std::string password;  // the password that was accepted (empty when none was asked)
    enum class Remember { Keep, Store, Forget } remember = Remember::Keep;
};
// The connection ended (failed, dropped or restarted): no more frames until the next attempt.
struct Disconnected {};
// A display's size changed: frames of another size are stale.
struct DisplaySize {
    int64_t display = 0, width = 0, height = 0;
};
struct TextureMode {
    bool on = false;
};
struct Privacy {
    bool on = false;
    std::string implKey;
};
// The picture of a screenshot, held for session_handle_screenshot.
struct Screenshot {
    std::unique_ptr<FrameBuffer> picture;
};
// A print job for this machine: the session writes its bytes to a file and asks the user
// interface for a printer ("printer_request").
struct PrintJob {
    int32_t id = 0;
    std::string data;
};
// The peer's answer to OpenTunnel: connected to the target (an empty `error`), or refused with
// the reason (the tunnel is over then, and its `down` stream finished).
struct TunnelOpened {
    uint64_t tunnel = 0;
    std::string error;
};

// The answers to a transfer's calls, each under the number of its call. `error` is empty on
// success, else the reason.
struct ListedFile {
    std::string relative;  // "/" between the parts; empty for the one file of a file's listing
    uint64_t size = 0;
};
struct FilesListed {
    uint64_t call = 0;
    std::string error;
    bool directory = false;
    std::vector<ListedFile> files;
};
struct FileProbed {
    uint64_t call = 0;
    std::string error;
    bool exists = false;
    uint64_t size = 0;
    uint64_t partial = 0;  // bytes of the temporary left by an earlier attempt
};
struct FileInspected {
    uint64_t call = 0;
    std::string error;
    bool exists = false;
    uint64_t size = 0;
    std::string digest;
};
// Sent before the stream of a ReadChunks finishes.
struct ChunksRead {
    uint64_t call = 0;
    std::string error;
};
struct ChunksWritten {
    uint64_t call = 0;
    std::string error;
};
}  // namespace event

using PeerEvent =
    std::variant<event::Ui, event::Frame, event::Connected, event::Disconnected, event::DisplaySize, event::TextureMode,
                 event::Privacy, event::Screenshot, event::PrintJob, event::TunnelOpened, event::FilesListed,
                 event::FileProbed, event::FileInspected, event::ChunksRead, event::ChunksWritten>;

}  // namespace quillmar::core::peer
