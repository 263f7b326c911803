/*
 * Serves file requests out of a sandbox directory and moves file contents in chunks over byte
 * streams. Requests for a path first pass serves(), and most then have the path resolved by
 * place(), which records what it refuses. Short actions answer directly or after a delay. A read
 * or write becomes a Transfer in m_transfers, and step() moves it one chunk at a time, coming back
 * through the loop or a stream's wake-up until endTransfer() removes it. Steps find their transfer
 * by key, so one that arrives late does nothing.
 */
#include "host/core/peer/peer_files.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::peer {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kLogTarget = "quillmar_core::peer";
constexpr size_t kRefusalsKept = 256;
constexpr const char* kOneWay = "one-way-file-transfer-tip";

std::string notThere(const std::string& path) { return std::string(std::strerror(ENOENT)) + ": " + path; }

std::string digestOf(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // Two hex digits a byte and the closing zero: 32 bytes need 65 characters.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

ordered_json jobEvent(const char* name, int32_t job, int32_t fileNum) {
    auto event = eventNamed(name);
    event["id"] = std::to_string(job);
    event["file_num"] = std::to_string(fileNum);
    return event;
}

// File names may hold bytes that are not UTF-8; dump() would throw on them by default, and here
// puts a replacement character in their place.
std::string dumped(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

// One running read or write. A read has either `reader` or `hostile`, a write has `writer`;
// `stream` is set for both, since requests without one are dropped.
struct PeerFiles::Transfer {
    enum class Direction { Read, Write } direction = Direction::Read;
    std::string session;
    int32_t job = 0;
    std::string path;
    uint64_t bytes = 0;  // moved so far, counting the offset or the kept bytes
    uint64_t size = 0;   // of a write
    std::shared_ptr<ByteStream> stream;
    std::unique_ptr<jobs::FileReader> reader;
    std::optional<std::string> hostile;  // the bytes of a hostile name, read instead of a file
    std::unique_ptr<jobs::TemporaryFile> writer;
    std::string pending;  // read from the file and not yet taken by the stream
    bool held = false;    // waits for the transfers to be let go
};

PeerFiles::PeerFiles(PeerContext& context) : m_context(context) {
    const auto& files = context.fixture().files;
    if (!files || files->root.empty()) return;
    m_sandbox.emplace(files->root, files->home, context.fixture().platform == "Windows");
}

PeerFiles::~PeerFiles() {
    // The streams outlive the peer on the sessions' side: nothing of the peer is woken any more.
    for (auto& [key, transfer] : m_transfers) {
        // A read's stream gets an empty callback in place of one that holds `this`.
        if (transfer->direction == Transfer::Direction::Read)
            transfer->stream->whenWritable([] {});
        else
            transfer->stream->cancel();
    }
}

// Must come first in a request: place() and the handlers use m_sandbox without testing it.
bool PeerFiles::serves(const Link& link) const { return m_sandbox && link.phase == Phase::Connected; }

void PeerFiles::refuse(Link& link, const char* op, const std::string& path) {
    m_refused.push_back({{"session", link.params.sessionId}, {"op", op}, {"path", path}});
    if (m_refused.size() > kRefusalsKept) m_refused.pop_front();
    VORN_DEBUG(kLogTarget, "peer {}: {} of a place outside its files or not there: {}", m_context.id(), op, path);
}

// Returns none for a path the sandbox does not resolve, after recording it, so callers need not
// call refuse() for that.
std::optional<fs::path> PeerFiles::place(Link& link, const char* op, const std::string& path) {
    auto resolved = m_sandbox->resolve(path);
    if (!resolved) refuse(link, op, path);
    return resolved;
}

// Matches by the end of the path, as the directory may stand in front: the name b.txt matches
// /a/b.txt, and also /a/ab.txt. An empty name would match every path and is skipped.
std::optional<std::string> PeerFiles::hostileBytes(const std::string& path) const {
    const auto& files = *m_context.fixture().files;
    auto endsWith = [&](const std::string& name) {
        return !name.empty() && path.size() >= name.size() &&
               path.compare(path.size() - name.size(), name.size(), name) == 0;
    };
    for (const auto* names : {&files.hostileNames, &files.hostileInnerPaths})
        for (const auto& name : *names)
            if (endsWith(name)) return files.hostileBytes;
    return std::nullopt;
}

void PeerFiles::readDir(Link& link, const request::ReadDir& r) {
    if (!serves(link)) return;
    // The request is copied because the answer runs later, when `r` may be gone; the link is
    // handed in anew at that time.
    auto answer = [this, r](Link& l) {
        std::vector<jobs::ListedEntry> entries;
        if (m_sandbox->isDriveList(r.path)) {
            entries = m_sandbox->drives();
        } else {
            auto dir = place(l, "session_read_remote_dir", r.path);
            if (!dir) return;
            auto listed = jobs::listDirectory(*dir, r.includeHidden, m_sandbox->links());
            if (!listed.ok()) return refuse(l, "session_read_remote_dir", r.path);
            entries = std::move(listed.value());
            // The hostile names need no file on disk: hostileBytes() supplies their contents when
            // one is read.
            for (const auto& name : m_context.fixture().files->hostileNames)
                entries.push_back({jobs::kFile, name, m_context.fixture().files->hostileBytes.size(), 0});
        }
        auto event = eventNamed("file_dir");
        // A listing that belongs to no job carries the id 0. An empty path is named by the home
        // text in the answer.
        event["value"] = dumped(jobs::listingJson(0, r.path.empty() ? m_sandbox->homeText() : r.path, entries));
        event["is_local"] = "false";
        m_context.send(l, event);
    };
    m_context.later(link, std::chrono::milliseconds(m_context.fixture().files->readDelayMs), true, answer);
}

void PeerFiles::readEmptyDirs(Link& link, const request::ReadEmptyDirs& r) {
    if (!serves(link)) return;
    auto answer = [this, r](Link& l) {
        auto dir = place(l, "session_read_remote_empty_dirs_recursive_sync", r.path);
        if (!dir) return;
        auto empty = jobs::emptyDirsUnder(*dir, r.includeHidden, m_sandbox->links());
        if (!empty.ok()) return refuse(l, "session_read_remote_empty_dirs_recursive_sync", r.path);
        auto list = ordered_json::array();
        for (const auto& d : empty.value()) list.push_back(jobs::listingJson(0, m_sandbox->textOf(d), {}));
        ordered_json value;
        value["path"] = r.path;
        value["empty_dirs"] = std::move(list);
        auto event = eventNamed("empty_dirs");
        event["value"] = dumped(value);
        event["is_local"] = "false";
        m_context.send(l, event);
    };
    m_context.later(link, std::chrono::milliseconds(m_context.fixture().files->readDelayMs), true, answer);
}

// Answered at once and under the job's id, unlike readDir, with the names in the sandbox's own
// separator.
void PeerFiles::readDirToRemove(Link& link, const request::ReadDirToRemove& r) {
    if (!serves(link)) return;
    auto dir = place(link, "session_read_dir_to_remove_recursive", r.path);
    if (!dir) return;
    auto files = jobs::filesUnder(*dir, r.includeHidden, m_sandbox->links(), m_sandbox->separator());
    if (!files.ok()) return refuse(link, "session_read_dir_to_remove_recursive", r.path);
    auto event = eventNamed("file_dir");
    event["value"] = dumped(jobs::listingJson(r.job, r.path, files.value()));
    event["is_local"] = "false";
    m_context.send(link, event);
}

void PeerFiles::done(Link& link, int32_t job, int32_t fileNum, const vorn_common::Status& status) {
    if (status.ok()) return m_context.send(link, jobEvent("job_done", job, fileNum));
    auto event = jobEvent("job_error", job, fileNum);
    event["err"] = status.error().text;
    m_context.send(link, event);
}

void PeerFiles::removeFile(Link& link, const request::RemoveFile& r) {
    if (!serves(link)) return;
    if (auto file = place(link, "session_remove_file", r.path)) done(link, r.job, r.fileNum, jobs::removeFile(*file));
}

void PeerFiles::removeEmptyDirs(Link& link, const request::RemoveEmptyDirs& r) {
    if (!serves(link)) return;
    if (auto dir = place(link, "session_remove_all_empty_dirs", r.path))
        done(link, r.job, 0, jobs::removeEmptyDirs(*dir));
}

void PeerFiles::createDir(Link& link, const request::CreateDir& r) {
    if (!serves(link)) return;
    if (auto dir = place(link, "session_create_dir", r.path)) done(link, r.job, 0, jobs::createDirectory(*dir));
}

void PeerFiles::renameFile(Link& link, const request::RenameFile& r) {
    if (!serves(link)) return;
    auto from = place(link, "session_rename_file", r.path);
    if (!from) return;
    // The new name stays in the same directory: a separator of either style is refused.
    bool plain = jobs::plainName(r.newName) && (!m_sandbox->windows() || r.newName.find('\\') == std::string::npos);
    if (!plain)
        return done(link, r.job, 0,
                    vorn_common::Error{vorn_common::ErrorKind::InvalidInput, "not a valid name: " + r.newName});
    done(link, r.job, 0, jobs::renameEntry(*from, r.newName));
}

// A single file gives one entry with an empty name and leaves `directory` false.
void PeerFiles::listFiles(Link& link, const request::ListFiles& r) {
    if (!serves(link)) return;
    event::FilesListed listed;
    listed.call = r.call;
    auto answer = [&] { link.conn->deliver(std::move(listed)); };
    // Checked before place(), because such a path need not exist in the sandbox.
    if (auto bytes = hostileBytes(r.path)) {
        listed.files.push_back({"", bytes->size()});
        return answer();
    }
    auto source = place(link, "session_list_files", r.path);
    struct stat info {};
    if (!source || ::stat(source->c_str(), &info) != 0) {
        listed.error = notThere(r.path);
        return answer();
    }
    if (!S_ISDIR(info.st_mode)) {
        listed.files.push_back({"", uint64_t(info.st_size)});
        return answer();
    }
    // The session's answer uses forward slashes on any platform; the copy for the interface below
    // is changed to backslashes for a Windows peer.
    auto files = jobs::filesUnder(*source, r.includeHidden, m_sandbox->links(), '/');
    if (!files.ok()) {
        listed.error = files.error().text;
        return answer();
    }
    listed.directory = true;
    for (const auto& inner : m_context.fixture().files->hostileInnerPaths)
        files.value().push_back({jobs::kFile, inner, m_context.fixture().files->hostileBytes.size(), 0});
    for (const auto& file : files.value()) listed.files.push_back({file.name, file.size});
    // The user interface learns the directory's files as a listing under the job's ID.
    auto named = files.value();
    if (m_sandbox->windows())
        for (auto& file : named) std::replace(file.name.begin(), file.name.end(), '/', '\\');
    auto event = eventNamed("file_dir");
    event["value"] = dumped(jobs::listingJson(r.job, r.path, named));
    event["is_local"] = "false";
    m_context.send(link, event);
    answer();
}

// The path is resolved before the one-way check, so a bad path is recorded even when the one-way
// error is what the session hears.
void PeerFiles::probeFile(Link& link, const request::ProbeFile& r) {
    if (!serves(link)) return;
    event::FileProbed probed;
    probed.call = r.call;
    auto file = place(link, "session_probe_file", r.path);
    if (m_context.fixture().files->oneWay) {
        probed.error = kOneWay;
    } else if (!file) {
        probed.error = notThere(r.path);
    } else if (auto state = jobs::inspectFile(*file, std::nullopt); !state.ok()) {
        probed.error = state.error().text;
    } else {
        probed.exists = state.value().exists;
        probed.size = state.value().size;
        // What an earlier write left in the temporary file, which a later write can keep; it
        // counts as 0 when it cannot be inspected.
        auto temporary = jobs::inspectFile(jobs::TemporaryFile::temporaryOf(*file), std::nullopt);
        probed.partial = temporary.ok() ? temporary.value().size : 0;
    }
    link.conn->deliver(std::move(probed));
}

void PeerFiles::inspectFile(Link& link, const request::InspectFile& r) {
    if (!serves(link)) return;
    event::FileInspected inspected;
    inspected.call = r.call;
    // The hostile bytes stand for the file itself, so a question about its temporary file goes on
    // to the sandbox.
    if (auto bytes = hostileBytes(r.path); bytes && !r.temporary) {
        inspected.exists = true;
        inspected.size = bytes->size();
        // The digest covers the first `length` bytes at most: a length of 10 on 4 bytes hashes
        // those 4.
        inspected.digest = digestOf(bytes->substr(0, size_t(std::min<uint64_t>(r.length, bytes->size()))));
    } else if (auto file = place(link, "session_inspect_file", r.path); !file) {
        inspected.error = notThere(r.path);
    } else {
        auto state = jobs::inspectFile(r.temporary ? jobs::TemporaryFile::temporaryOf(*file) : *file, r.length);
        if (state.ok()) {
            inspected.exists = state.value().exists;
            inspected.size = state.value().size;
            inspected.digest = state.value().digest;
        } else {
            inspected.error = state.error().text;
        }
    }
    link.conn->deliver(std::move(inspected));
}

void PeerFiles::readChunks(Link& link, const request::ReadChunks& r) {
    if (!serves(link) || !r.stream) return;
    auto transfer = std::make_unique<Transfer>();
    transfer->session = link.params.sessionId;
    transfer->job = r.job;
    transfer->path = r.path;
    transfer->bytes = r.offset;
    transfer->stream = r.stream;
    if (auto bytes = hostileBytes(r.path)) {
        // An offset past the end is cut to the size, as substr() would throw; the rest is then
        // empty and the read ends without sending a byte.
        transfer->hostile = bytes->substr(size_t(std::min<uint64_t>(r.offset, bytes->size())));
    } else {
        auto file = place(link, "session_read_chunks", r.path);
        // A refused path becomes a NotFound result, so it and a failed open are reported in one
        // place.
        auto reader = file ? jobs::FileReader::open(*file, r.offset)
                           : vorn_common::Result<std::unique_ptr<jobs::FileReader>>(
                                 vorn_common::Error{vorn_common::ErrorKind::NotFound, notThere(r.path)});
        if (!reader.ok()) {
            link.conn->deliver(event::ChunksRead{r.call, reader.error().text});
            r.stream->finish();
            return;
        }
        transfer->reader = std::move(reader.value());
    }
    // Call numbers are paired with the link's id, so equal numbers of two links do not meet.
    Key key{link.id, r.call};
    m_transfers[key] = std::move(transfer);
    step(key);
}

void PeerFiles::writeChunks(Link& link, const request::WriteChunks& r) {
    if (!serves(link) || !r.stream) return;
    // The answer goes first: the session finds the reason when it sees the stream cancelled.
    auto refuse = [&](const std::string& error) {
        link.conn->deliver(event::ChunksWritten{r.call, error});
        r.stream->cancel();
    };
    if (m_context.fixture().files->oneWay) return refuse(kOneWay);
    auto file = place(link, "session_write_chunks", r.path);
    if (!file) return refuse(notThere(r.path));
    auto writer = jobs::TemporaryFile::open(*file, r.keep);
    if (!writer.ok()) return refuse(writer.error().text);
    auto transfer = std::make_unique<Transfer>();
    transfer->direction = Transfer::Direction::Write;
    transfer->session = link.params.sessionId;
    transfer->job = r.job;
    transfer->path = r.path;
    // Counts from the kept bytes on, because writeStep compares the total with `size`: with 4096
    // kept of 10000, another 5904 must arrive.
    transfer->bytes = r.keep;
    transfer->size = r.size;
    transfer->stream = r.stream;
    transfer->writer = std::move(writer.value());
    Key key{link.id, r.call};
    m_transfers[key] = std::move(transfer);
    step(key);
}

void PeerFiles::stopTransfer(Link& link, const request::StopTransfer& r) {
    auto it = m_transfers.find({link.id, r.call});
    if (it == m_transfers.end()) return;
    if (it->second->writer && !r.keep) it->second->writer->discard();
    endTransfer(it->first);
}

void PeerFiles::closeLink(Link& link) {
    // The keys are sorted by link first, so the link's transfers stand together. The iterator
    // moves on before endTransfer() erases the entry it was on.
    for (auto it = m_transfers.lower_bound({link.id, 0}); it != m_transfers.end() && it->first.first == link.id;)
        endTransfer((it++)->first);
}

// The key is taken by value because callers pass the one inside the map entry that is erased here.
// References to the transfer are dead afterwards, so the steps return right after calling this.
void PeerFiles::endTransfer(Key key) {
    auto it = m_transfers.find(key);
    if (it == m_transfers.end()) return;
    auto& transfer = *it->second;
    if (transfer.direction == Transfer::Direction::Read)
        transfer.stream->whenWritable([] {});
    else
        transfer.stream->cancel();
    m_transfers.erase(it);
}

void PeerFiles::pause(bool paused) {
    m_paused = paused;
    if (paused) return;
    // The steps are posted and not called here, since a step can erase its entry from the map this
    // loop walks.
    for (auto& [key, transfer] : m_transfers)
        if (transfer->held) {
            transfer->held = false;
            m_context.loop().post([this, key = key] { step(key); });
        }
}

// The stream's callback only posts to the loop, so the step never runs inside the stream's own
// call. It holds the key and not the transfer, which may have ended by then.
std::function<void()> PeerFiles::wakeFor(Key key) {
    return [this, key] { m_context.loop().post([this, key] { step(key); }); };
}

void PeerFiles::after(Key key, bool chunkDone) {
    auto delay = m_context.fixture().files->chunkDelayMs;
    if (chunkDone && delay > 0)
        m_context.loop().postAfter(std::chrono::milliseconds(delay), [this, key] { step(key); });
    else
        m_context.loop().post([this, key] { step(key); });
}

// Moves one transfer on by at most one chunk. Whatever it does, the transfer must end, be held, or
// have its next step arranged, or it would stay in the map without moving.
void PeerFiles::step(Key key) {
    auto it = m_transfers.find(key);
    if (it == m_transfers.end()) return;
    Transfer& transfer = *it->second;
    Link* link = nullptr;
    for (const auto& l : m_context.links())
        if (l->id == key.first) link = l.get();
    // A connection that ended mid-way leaves the transfer where it is (kept for a resume).
    if (!link || link->phase != Phase::Connected) return endTransfer(key);
    // No wake-up is left for a held transfer; pause(false) posts its next step.
    if (m_paused) {
        transfer.held = true;
        return;
    }
    transfer.direction == Transfer::Direction::Read ? readStep(key, transfer, *link) : writeStep(key, transfer, *link);
}

// A new chunk is read only when the last one is gone. If the stream takes 60 of 100 bytes, 40 stay
// in `pending`, `bytes` grows by 60, and the step resumes once the stream can take more.
void PeerFiles::readStep(Key key, Transfer& transfer, Link& link) {
    if (transfer.stream->cancelled()) return endTransfer(key);
    if (transfer.pending.empty()) {
        vorn_common::Result<std::string> chunk = std::string();
        if (transfer.hostile) {
            chunk = transfer.hostile->substr(0, jobs::kChunkSize);
            transfer.hostile->erase(0, jobs::kChunkSize);
        } else {
            chunk = transfer.reader->read();
        }
        // An empty chunk is the end of the data and gives an empty error text. The result is
        // delivered before finish(), so the session can have it when it sees the end.
        if (!chunk.ok() || chunk.value().empty()) {
            link.conn->deliver(event::ChunksRead{key.second, chunk.ok() ? std::string() : chunk.error().text});
            transfer.stream->finish();
            return endTransfer(key);
        }
        transfer.pending = std::move(chunk.value());
    }
    size_t taken = transfer.stream->write(transfer.pending);
    transfer.bytes += taken;
    transfer.pending.erase(0, taken);
    if (!transfer.pending.empty()) return transfer.stream->whenWritable(wakeFor(key));
    after(key, true);
}

void PeerFiles::writeStep(Key key, Transfer& transfer, Link& link) {
    auto chunk = transfer.stream->read(jobs::kChunkSize);
    if (chunk.empty()) {
        // No bytes can mean that none have come yet or that the session has sent them all; atEnd()
        // tells which.
        if (!transfer.stream->atEnd()) return transfer.stream->whenReadable(wakeFor(key));
        // The file is committed only when the total is exact; fewer or more bytes give an error
        // and the temporary file is discarded, as after a failed commit.
        vorn_common::Status committed =
            transfer.bytes == transfer.size
                ? transfer.writer->commit()
                : vorn_common::Status(vorn_common::Error{vorn_common::ErrorKind::UnexpectedEof,
                                                         "the file ended early: " + transfer.path});
        if (!committed.ok()) transfer.writer->discard();
        link.conn->deliver(event::ChunksWritten{key.second, committed.ok() ? std::string() : committed.error().text});
        return endTransfer(key);
    }
    if (auto written = transfer.writer->write(chunk); !written.ok()) {
        transfer.writer->discard();
        link.conn->deliver(event::ChunksWritten{key.second, written.error().text});
        return endTransfer(key);
    }
    transfer.bytes += chunk.size();
    after(key, true);
}

// While everything is paused each job shows as paused, even one whose next step has not come round
// to be held yet.
void PeerFiles::writeState(json& state) const {
    auto jobs = json::array();
    for (const auto& [key, transfer] : m_transfers)
        jobs.push_back({{"id", transfer->job},
                        {"session", transfer->session},
                        {"file", transfer->path},
                        {"bytes", transfer->bytes},
                        {"paused", m_paused || transfer->held},
                        {"direction", transfer->direction == Transfer::Direction::Read ? "read" : "write"}});
    state["files"] = {{"paused", m_paused}, {"jobs", jobs}, {"refused", json(m_refused)}};
}

}  // namespace quillmar::core::peer
