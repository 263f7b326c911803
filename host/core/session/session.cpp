/*
 * Runs one session between the user interface's event stream and a peer connection. The
 * connection's listener leads each peer event into onPeerEvent, which handles quick ones on the
 * spot and queues slow work (textures, recorded pictures, print jobs, stored forwards) on m_work.
 * A frame goes from onFrame to a texture or into the frame slots, and its buffer travels back to
 * the peer through recycle. m_mutex guards the state these threads share; the connection is called
 * only after unlocking, on a copied pointer. Once close has set m_closed nothing resets it, so a
 * closed session cannot be started again.
 */
#include "host/core/session/session.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <nlohmann/json.hpp>

#include "host/core/peer/sim_peer.h"
#include "host/core/runtime/overloaded.h"
#include "host/core/session/png_encoder.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::session {
namespace {

using nlohmann::ordered_json;
using vorn_common::Error;
using vorn_common::ErrorKind;

constexpr const char* kLogTarget = "quillmar_core::session";
// These random bytes become a token of twice as many hex digits: 32 bytes give 64 characters.
constexpr size_t kTokenBytes = 32;
constexpr int32_t kFormatBgra = 1;

// Dumps on a single line. The replace handler swaps invalid UTF-8 for a replacement character; the
// default handler would throw, and texts such as paths or system messages can hold arbitrary
// bytes.
std::string eventText(ordered_json event) { return event.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

// A message box without a link or a retry.
std::string errorBox(const std::string& title, const std::string& text) {
    // hasRetry goes out as the text "false", not as a JSON boolean; record_status writes its start
    // value the same way.
    ordered_json box;
    box["name"] = "msgbox";
    box["type"] = "error";
    box["title"] = title;
    box["text"] = text;
    box["link"] = "";
    box["hasRetry"] = "false";
    return eventText(box);
}

// A peer ID as part of a directory name: letters, digits, "-" and "_" kept, anything else "_".
std::string nameSafe(const std::string& id) {
    // The unsigned char matters: isalnum is undefined for the negative values a plain char can
    // take. Dots and slashes become "_", so "../a" turns into "___a" and cannot lead out of the
    // recording directory.
    std::string out;
    for (unsigned char c : id) out += std::isalnum(c) || c == '-' || c == '_' ? char(c) : '_';
    return out.empty() ? std::string("peer") : out;
}

// Local time to the second, so two calls within a second, or around a clock change, can give the
// same text; startRecording adds a number when the name is taken. localtime_r fills a local struct
// because other threads may be converting times too.
std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

// The frame slots get two callbacks: one announces a frame on the stream and reports whether the
// stream took it, the other hands a buffer back to the peer. Both capture `this`, which is sound
// because m_frames is a member and dies with the session.
Session::Session(Setup setup, SessionServices services)
    : m_setup(std::move(setup)),
      m_idText(m_setup.id.text()),
      m_services(std::move(services)),
      m_frames([this](int64_t display) { return post(SessionStreamItem::rgba(display)); },
               [this](int64_t display, FrameSlots::Frame frame) { recycle(display, std::move(frame)); }) {
    m_setup.connect.sessionId = m_idText;
    // Without a socket watcher, or for RDP, m_forwards stays null; listen() then only probes the
    // port and a login opens no stored forwards.
    if (m_setup.kind == peer::SessionKind::PortForward && !m_setup.rdp && m_services.sockets)
        m_forwards = std::make_unique<PortForwards>(*m_services.sockets);
    if (m_setup.kind == peer::SessionKind::FileTransfer)
        m_files = std::make_unique<SessionFiles>(SessionFiles::Services{
            .clock = m_services.clock,
            .peerId = m_setup.peerId,
            .post = [this](const std::string& event) { postEvent(event); },
            .send = [this](peer::PeerRequest r) { return request(std::move(r)); },
            .unfinished = m_services.unfinishedJobs,
        });
}

void Session::drainWork() {
    m_work.drain();
    if (m_files) m_files->drain();
}

Session::~Session() { close(); }

// Whether this is the first start is decided under the lock, so two calls at once cannot both
// count as first. A later start that finds no connection falls through to the connecting part, so
// a missing peer gets its error box on the new stream as well.
void Session::start(StreamSink<SessionStreamItem> sink, const std::shared_ptr<peer::SimPeer>& peer,
                    const std::function<void(peer::ConnectParams&)>& prepare) {
    std::shared_ptr<peer::PeerConnection> connection;
    bool first;
    {
        std::lock_guard lock(m_mutex);
        // The refusal goes to the stream that was passed in, as the session no longer has one of
        // its own.
        if (m_closed) return sink.error(kBadArgumentCode, std::string(sink.operation()) + ": the session is closed");
        // The previous stream ends: its window gave the session to the window of the new one.
        if (m_sink) m_sink->end();
        // Swapped under the lock that post() takes, so an event lands either on the old stream
        // before its end or on the new one.
        m_sink = std::move(sink);
        first = !m_started;
        m_started = true;
        connection = m_connection;
    }
    if (!first && connection) {
        // The frames announced on the old stream start again on the new one.
        m_frames.restart();
        connection->request(peer::request::Start{.again = true});
        return;
    }
    if (!peer) return postMissingPeer();
    // Must run before connect(), and before the texture and login flags are copied from the same
    // parameters below.
    if (prepare) prepare(m_setup.connect);
    connection = peer->connect(m_setup.connect);
    // The session holds the connection and the connection holds this listener, so a strong pointer
    // here would keep both alive forever. Events that arrive after the session is gone are
    // dropped.
    connection->setListener([weak = weak_from_this()](peer::PeerEvent&& event) {
        if (auto self = weak.lock()) self->onPeerEvent(std::move(event));
    });
    // Set before the Start request, because the login it leads to opens the stored forwards over
    // this connection.
    if (m_forwards) m_forwards->setConnection(connection, peer->loop());
    {
        // Stored before Start is sent, so that a frame or a login arriving right after it finds
        // the connection and flags in place.
        std::lock_guard lock(m_mutex);
        m_connection = connection;
        m_textures = m_setup.connect.textures;
        m_loggedIn = m_setup.connect.attached;
    }
    connection->request(peer::request::Start{});
}

// Takes the shared state out under one lock and shuts it down unlocked, because the tasks and
// transfers it waits for below take m_mutex themselves when they post.
void Session::close() {
    std::shared_ptr<peer::PeerConnection> connection;
    std::optional<StreamSink<SessionStreamItem>> sink;
    std::optional<std::filesystem::path> printDir;
    {
        std::lock_guard lock(m_mutex);
        // Makes a second call harmless: the destructor calls close() again after an explicit one.
        if (m_closed) return;
        m_closed = true;
        // From here on request() returns false, and recycle() frees a buffer instead of sending it
        // back.
        connection = std::exchange(m_connection, nullptr);
        sink = std::exchange(m_sink, std::nullopt);
        m_recordDir.reset();
        m_screenshot.reset();
        printDir = std::exchange(m_printDir, std::nullopt);
        m_printJobs.clear();
    }
    if (sink) {
        // Added to the local sink, since m_sink is already empty and postEvent() would drop the
        // event.
        sink->add(SessionStreamItem::event("close"));
        sink->end();
    }
    m_services.textures.releaseSession(m_idText);
    // The transfers stop (their jobs kept for a later session) before the connection goes.
    if (m_files) m_files->close();
    if (connection) connection->close();
    // What runs now ends (a print job being written, or the stored forwards being opened,
    // included); the rest is dropped.
    m_work.stop();
    if (m_forwards) m_forwards->closeAll();
    m_frames.reset();
    // Removed only after m_work has stopped, as a print job still being written needs the
    // directory. A failure is logged and does not hold up the close.
    if (printDir) {
        std::error_code ec;
        std::filesystem::remove_all(*printDir, ec);
        if (ec) VORN_WARN(kLogTarget, "cannot remove the print jobs in {}: {}", printDir->string(), ec.message());
    }
}

// A failed request means there is no connection. The error box is posted only for a started, open
// session: before the first start there is no stream to show it on, and after the close nothing
// more should follow.
void Session::reconnect(bool forceRelay) {
    bool started;
    {
        std::lock_guard lock(m_mutex);
        started = m_started && !m_closed;
    }
    if (!request(peer::request::Reconnect{.forceRelay = forceRelay}) && started) postMissingPeer();
}

void Session::postMissingPeer() { postEvent(errorBox("Connection Error", "ID does not exist")); }

// The copied shared pointer keeps the connection alive through the call even if close() drops
// m_connection meanwhile. True means the request was handed over, not that the peer has answered.
bool Session::request(peer::PeerRequest request) {
    std::shared_ptr<peer::PeerConnection> connection;
    {
        std::lock_guard lock(m_mutex);
        connection = m_connection;
    }
    if (!connection) return false;
    connection->request(std::move(request));
    return true;
}

bool Session::registerTexture(int64_t display, uintptr_t address) {
    return m_services.textures.registerSink(m_idText, uint64_t(display), address);
}

bool Session::loggedIn() const {
    std::lock_guard lock(m_mutex);
    return m_loggedIn;
}

// The token is made at the first call after a login and then stays the same. A logout does not
// erase it but withholds it until the next login.
std::optional<std::string> Session::connToken() {
    std::lock_guard lock(m_mutex);
    if (!m_loggedIn || m_closed) return std::nullopt;
    if (m_token.empty()) {
        unsigned char bytes[kTokenBytes];
        randombytes_buf(bytes, sizeof bytes);
        // Two digits for each byte and the terminating zero: 65 characters for 32 bytes.
        char hex[kTokenBytes * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
        m_token = hex;
        // Unlike a plain memset just before the array goes out of scope, this wipe is not
        // optimized away.
        sodium_memzero(bytes, sizeof bytes);
    }
    return m_token;
}

// The check for an empty m_token is needed: before connToken() has made one, an empty `token`
// would match it, with equal sizes and zero bytes to compare. The size check must come first
// because sodium_memcmp reads m_token.size() bytes from both sides.
bool Session::admits(const std::string& token) const {
    std::lock_guard lock(m_mutex);
    if (m_closed || !m_loggedIn || m_token.empty() || token.size() != m_token.size()) return false;
    return sodium_memcmp(token.data(), m_token.data(), m_token.size()) == 0;
}

bool Session::privacyOn() const {
    std::lock_guard lock(m_mutex);
    return m_privacy;
}

vorn_common::Status Session::startRecording(const std::filesystem::path& directory) {
    if (directory.empty()) return Error{ErrorKind::NotFound, "there is no directory to record into"};
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) return Error{ErrorKind::Other, "cannot make " + directory.string() + ": " + ec.message()};
    std::filesystem::path made;
    std::string base = nameSafe(m_setup.peerId) + "_" + timestamp();
    // mkdir fails with EEXIST on a name in use, so a recording never shares a directory with an
    // earlier one. The names tried are the base, then base-1 up to base-99; an error other than
    // EEXIST ends the search at once.
    for (int attempt = 0; attempt < 100 && made.empty(); ++attempt) {
        auto path = directory / (attempt ? base + "-" + std::to_string(attempt) : base);
        if (::mkdir(path.c_str(), 0700) == 0)
            made = path;
        else if (errno != EEXIST)
            return Error{ErrorKind::Other, "cannot make " + path.string() + ": " + std::strerror(errno)};
    }
    if (made.empty()) return Error{ErrorKind::Other, "cannot make a new directory in " + directory.string()};
    {
        std::lock_guard lock(m_mutex);
        // Checked again because close() may have run while the directory was being made; it would
        // not come back to clear m_recordDir.
        if (m_closed) return Error{ErrorKind::InvalidInput, "the session is closed"};
        // A start during a recording moves on to the new directory, while pictures already queued
        // keep their old path. With the maps cleared, each display is recorded from its next frame
        // and numbered from 1 again.
        m_recordDir = made;
        m_lastRecorded.clear();
        m_recordedCount.clear();
    }
    postRecordStatus(true);
    return {};
}

// Posts nothing when no recording runs. Pictures already queued are still written, as they carry
// their own path and bytes.
void Session::stopRecording() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_recordDir) return;
        m_recordDir.reset();
    }
    postRecordStatus(false);
}

void Session::postRecordStatus(bool start) {
    ordered_json status;
    status["name"] = "record_status";
    status["start"] = start ? "true" : "false";
    // Behind the pictures still being written: a stop follows the last of them.
    m_work.post(WorkKind::Recording, [this, text = eventText(status)] { postEvent(text); });
}

bool Session::recording() const {
    std::lock_guard lock(m_mutex);
    return m_recordDir.has_value();
}

std::optional<std::filesystem::path> Session::recordingDirectory() const {
    std::lock_guard lock(m_mutex);
    return m_recordDir;
}

// Moving the pointer out leaves it null, so a second call returns none until the next Screenshot
// event. A new screenshot replaces one that was not taken.
std::unique_ptr<peer::FrameBuffer> Session::takeScreenshot() {
    std::lock_guard lock(m_mutex);
    return std::move(m_screenshot);
}

// Runs on the peer's thread. The visitor has one lambda for each event type and no catch-all, so a
// type added to PeerEvent does not compile until it is handled here.
void Session::onPeerEvent(peer::PeerEvent&& event) {
    // The answers to a transfer's calls, on the peer's thread: they only wake the transfer thread.
    auto answerFiles = [&](peer::PeerEvent& answer) {
        if (m_files) m_files->answer(answer);
    };
    std::visit(Overloaded{
                   [&](peer::event::Ui& e) { postEvent(e.json); },
                   [&](peer::event::Frame& e) { onFrame(e.display, std::move(e.frame)); },
                   [&](peer::event::Connected& e) {
                       {
                           // Set before the forwards are queued, since openStoredForwards() gives
                           // up when it finds the session logged out.
                           std::lock_guard lock(m_mutex);
                           m_loggedIn = true;
                       }
                       if (m_services.remember) m_services.remember(m_setup.peerId, e);
                       if (m_files) m_files->connected(e.platform);
                       if (m_forwards) m_work.post(WorkKind::Forwards, [this] { openStoredForwards(); });
                   },
                   [&](peer::event::Disconnected&) {
                       {
                           // Cleared first, so that a queued openStoredForwards() that has not
                           // begun yet opens no listener.
                           std::lock_guard lock(m_mutex);
                           m_loggedIn = false;
                       }
                       m_frames.reset();
                       if (m_forwards) m_forwards->closeAll();
                       if (m_files) m_files->disconnected();
                   },
                   [&](peer::event::DisplaySize& e) { m_frames.resized(e.display, e.width, e.height); },
                   [&](peer::event::TextureMode& e) {
                       std::lock_guard lock(m_mutex);
                       m_textures = e.on;
                   },
                   [&](peer::event::Privacy& e) {
                       std::lock_guard lock(m_mutex);
                       m_privacy = e.on;
                   },
                   [&](peer::event::Screenshot& e) {
                       std::lock_guard lock(m_mutex);
                       m_screenshot = std::move(e.picture);
                   },
                   [&](peer::event::PrintJob& e) {
                       m_work.post(WorkKind::PrintJobs, [this, job = std::move(e)] { writePrintJob(job); });
                   },
                   [&](peer::event::TunnelOpened& e) {
                       if (!e.error.empty())
                           VORN_DEBUG(kLogTarget, "session {}: the peer refused a tunnel: {}", m_idText, e.error);
                   },
                   [&](peer::event::FilesListed&) { answerFiles(event); },
                   [&](peer::event::FileProbed&) { answerFiles(event); },
                   [&](peer::event::FileInspected&) { answerFiles(event); },
                   [&](peer::event::ChunksRead&) { answerFiles(event); },
                   [&](peer::event::ChunksWritten&) { answerFiles(event); },
               },
               event);
}

vorn_common::Status Session::listen(const state::PortForward& forward) {
    if (m_forwards && loggedIn()) return m_forwards->open(forward);
    return PortForwards::probe(forward.localPort);
}

void Session::stopListening(int localPort) {
    if (m_forwards) m_forwards->close(localPort);
}

void Session::openStoredForwards() {
    // The task may have waited in the queue while the session logged out or closed, so both are
    // checked again. m_forwards needs no check: the task is queued only when it exists.
    if (!loggedIn() || !m_services.storedForwards) return;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
    }
    for (const auto& forward : m_services.storedForwards(m_setup.peerId)) {
        // Such a port was opened by listen() or by an earlier run, and opening it again would only
        // post a needless error box.
        if (m_forwards->listening(forward.localPort)) continue;
        if (auto opened = m_forwards->open(forward); !opened.ok())
            postEvent(errorBox("Port Forward", opened.error().text));
    }
}

void Session::postToast(const std::string& type, const std::string& text) {
    ordered_json toast;
    toast["name"] = "toast";
    toast["type"] = type;
    toast["text"] = text;
    postEvent(eventText(toast));
}

// Runs on the session's own threads. The directory is made at the first job, under the lock, so
// close() either finds it in m_printDir and removes it, or has already set m_closed and the job
// stops here.
void Session::writePrintJob(const peer::event::PrintJob& job) {
    std::filesystem::path file;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        if (!m_printDir) {
            std::error_code ec;
            auto base = std::filesystem::temp_directory_path(ec);
            if (ec) base = "/tmp";
            // mkdtemp makes the directory 0700: no other user reads the jobs or plants a file.
            std::string pattern = (base / "quillmar-print-XXXXXX").string();
            // mkdtemp replaces the X characters in place, so afterwards `pattern` holds the path
            // of the new directory.
            if (!::mkdtemp(pattern.data())) {
                VORN_WARN(kLogTarget, "cannot make a directory for print jobs in {}: {}", base.string(),
                          std::strerror(errno));
                return;
            }
            m_printDir = pattern;
        }
        // Numbered by the session's own counter, not the peer's job ID: two jobs with the same ID
        // become job-1.prn and job-2.prn instead of one overwriting the other.
        file = *m_printDir / ("job-" + std::to_string(++m_printFiles) + ".prn");
    }
    // Written without the lock, as a slow disk would otherwise hold up every post to the stream.
    auto written = writeFile(file, std::vector<uint8_t>(job.data.begin(), job.data.end()), 0600);
    if (!written.ok()) {
        VORN_WARN(kLogTarget, "cannot write a print job: {}", written.error().text);
        return;
    }
    {
        // Listed before the announcement below, because the user's answer may follow at once and
        // answerPrintJob() refuses a pair it does not find.
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_printJobs.emplace_back(job.id, file.string());
    }
    ordered_json request;
    request["name"] = "printer_request";
    request["id"] = job.id;
    request["path"] = file.string();
    postEvent(eventText(request));
}

vorn_common::Status Session::answerPrintJob(int32_t id, const std::string& path, const std::string& printerName) {
    {
        std::lock_guard lock(m_mutex);
        // ID and path must both match an announced job, so a caller cannot have some other file
        // printed. Finding and erasing under one lock lets only one of two simultaneous answers
        // through; the job counts as answered even if the request below fails.
        auto it = std::find(m_printJobs.begin(), m_printJobs.end(), std::pair(id, path));
        if (it == m_printJobs.end()) return Error{ErrorKind::InvalidInput, "no print job waits with this ID and path"};
        m_printJobs.erase(it);
    }
    if (!request(peer::request::PrinterResponse{id, path, printerName}))
        return Error{ErrorKind::InvalidInput, "the session is not connected to a peer"};
    return {};
}

// Takes over the buffer. Recording copies from it first, because the next step gives it away: to
// the texture task when textures are on and a stream listens, otherwise to the frame slots.
void Session::onFrame(int64_t display, std::unique_ptr<peer::FrameBuffer> frame) {
    if (!frame) return;
    bool textures, recording;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        // Without a listener the frame is parked among the slots (the peer then waits).
        textures = m_textures && m_sink && !m_sink->closed();
        recording = m_recordDir.has_value();
    }
    if (recording) recordFrame(display, *frame);
    if (!textures) return m_frames.offer(display, std::move(frame));
    // The lambda is mutable so that the buffer can be moved out of its capture.
    m_work.post(WorkKind::Textures,
                [this, display, frame = std::move(frame)]() mutable { writeTexture(display, std::move(frame)); });
}

void Session::writeTexture(int64_t display, std::unique_ptr<peer::FrameBuffer> frame) {
    // The row length is width times 4 bytes, so 1920 pixels take 7680 bytes.
    bool written = m_services.textures.write(m_idText, uint64_t(display), frame->bytes.data(), int32_t(frame->width),
                                             int32_t(frame->height), int32_t(frame->width * 4), kFormatBgra);
    if (written) post(SessionStreamItem::texture(display, false));
    // Returned whether or not the write succeeded, or the peer would not get this buffer back.
    recycle(display, std::move(frame));
}

void Session::recordFrame(int64_t display, const peer::FrameBuffer& frame) {
    std::filesystem::path file;
    {
        std::lock_guard lock(m_mutex);
        // The recording may have stopped since onFrame() looked.
        if (!m_recordDir) return;
        auto now = m_services.clock.now();
        auto last = m_lastRecorded.find(display);
        // Keeps at least one second between the pictures of a display. After one taken at 5000 ms,
        // a frame at 5900 is skipped and one at 6000 is taken; a display's first frame has no
        // entry and is taken at once.
        if (last != m_lastRecorded.end() && now - last->second < std::chrono::seconds(1)) return;
        m_lastRecorded[display] = now;
        // The longest name has 52 characters, so it fits. The third picture of display 0 is
        // display0-000003.png; the zeros keep the names in order when sorted.
        char name[64];
        std::snprintf(name, sizeof name, "display%lld-%06llu.png", static_cast<long long>(display),
                      static_cast<unsigned long long>(++m_recordedCount[display]));
        file = *m_recordDir / name;
    }
    // A copy: the frame itself goes on to the user interface at once.
    m_work.post(WorkKind::Recording,
                [file = std::move(file), bytes = frame.bytes, width = frame.width, height = frame.height] {
                    auto png = encodePng(bytes, width, height);
                    // An encoding error becomes a Status here, so one check covers both steps. A
                    // failed picture is only logged, and its number stays unused.
                    auto written = png.ok() ? writeFile(file, png.value(), 0600) : vorn_common::Status(png.error());
                    if (!written.ok()) VORN_WARN(kLogTarget, "recording: {}", written.error().text);
                });
}

// Adds under the lock so that the stream cannot be swapped or ended halfway. Callers must not hold
// m_mutex, which is not recursive. Without a stream, as after close(), it returns false and the
// item is dropped.
bool Session::post(const SessionStreamItem& item) {
    std::lock_guard lock(m_mutex);
    return m_sink && m_sink->add(item);
}

void Session::postEvent(const std::string& json) { post(SessionStreamItem::event(json)); }

std::optional<int64_t> Session::windowId() const {
    std::lock_guard lock(m_mutex);
    if (!m_sink || m_closed) return std::nullopt;
    return m_sink->windowId();
}

// The request carries the buffer itself back to the peer. Without a connection the buffer is freed
// on return.
void Session::recycle(int64_t display, std::unique_ptr<peer::FrameBuffer> frame) {
    std::shared_ptr<peer::PeerConnection> connection;
    {
        std::lock_guard lock(m_mutex);
        connection = m_connection;
    }
    if (connection) connection->request(peer::request::ReleaseFrame{display, std::move(frame)});
}

}  // namespace quillmar::core::session
