/*
 * Carries out clients' file actions on this machine's disk. An action queues a task on the runner;
 * the task resolves the client's path with place, does the work, logs it through action and
 * answers Done. A sent file takes longer: send records a Transfer under a new runner job ID and
 * starts a job fed by the client's byte stream, and the runner's events return through heard,
 * which updates the record, reports it and finally answers. The mutex guards that map and is
 * released before the log or a Done is called.
 */
#include "host/core/cm/cm_files.h"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/jobs/local_files.h"
#include "host/core/peer/file_sandbox.h"

namespace quillmar::core::cm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using vorn_common::Error;
using vorn_common::ErrorKind;

// The bytes a client sends, as a source of one file. Its digest is unknown (the bytes are the
// client's and come once), so an existing file of the same size never counts as the same one,
// and a temporary of an earlier attempt is written anew.
class StreamReader : public jobs::ChunkReader {
  public:
    explicit StreamReader(std::shared_ptr<peer::ByteStream> stream) : m_stream(std::move(stream)) {}
    // Letting the reader go cancels the stream, whether the file was finished or not, so a stream
    // can be cancelled more than once, for example here and in endConnection.
    ~StreamReader() override { m_stream->cancel(); }
    void read(jobs::Then<std::string> then) override {
        // The callback holds the stream itself and not this reader, so it can still run after the
        // reader is destroyed.
        m_stream->whenReadable([stream = m_stream, then = std::move(then)] { then(stream->read(jobs::kChunkSize)); });
    }

  private:
    std::shared_ptr<peer::ByteStream> m_stream;
};

class StreamSource : public jobs::JobSource {
  public:
    StreamSource(std::shared_ptr<peer::ByteStream> stream, uint64_t size) : m_stream(std::move(stream)), m_size(size) {}
    void list(jobs::Then<jobs::JobListing> then) override {
        // A single file with an empty name: there is no directory level, and the size is the one
        // the client announced.
        then(jobs::JobListing{.directory = false, .files = {jobs::JobFile{"", m_size}}});
    }
    void inspect(const jobs::JobFile& file, std::optional<uint64_t>, jobs::Then<jobs::FileState> then) override {
        then(jobs::FileState{.exists = true, .size = file.size, .digest = {}});
    }
    void open(const jobs::JobFile&, uint64_t offset, jobs::Then<std::unique_ptr<jobs::ChunkReader>> then) override {
        // The bytes come once and in order, so an attempt to resume, say at offset 4096, is
        // refused.
        if (offset != 0) return then(Error{ErrorKind::Unsupported, "a file of a client is sent whole"});
        then(std::unique_ptr<jobs::ChunkReader>(std::make_unique<StreamReader>(m_stream)));
    }

  private:
    std::shared_ptr<peer::ByteStream> m_stream;
    uint64_t m_size;
};

// Invalid UTF-8 is replaced, where the default handler would throw; file names on Linux can hold
// such bytes.
std::string dump(const ordered_json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// The runner's callback uses this object, so the runner is built after the log, the mutex and the
// map.
CmFiles::CmFiles(peer::Clock& clock, std::optional<fs::path> root, Log log)
    : m_root(std::move(root)),
      m_log(std::move(log)),
      m_runner(clock, [this](const std::string& event) { heard(event); }) {}

CmFiles::~CmFiles() { stop(); }

// The runner stops first, then whatever is still in the map is cancelled and dropped without a
// report or a Done. A second call, as from the destructor, finds the map empty.
void CmFiles::stop() {
    m_runner.stop();
    std::lock_guard lock(m_mutex);
    for (auto& [id, transfer] : m_transfers) transfer.stream->cancel();
    m_transfers.clear();
}

void CmFiles::drain() { m_runner.drain(); }

vorn_common::Result<fs::path> CmFiles::place(const std::string& path, bool rootAllowed) const {
    if (!m_root) return Error{ErrorKind::Unsupported, "this machine offers no files to clients"};
    std::error_code ec;
    // Tested on each call, since the directory can disappear while the program runs.
    if (!fs::is_directory(*m_root, ec)) return Error{ErrorKind::NotFound, "the directory offered to clients is gone"};
    // System calls end a path at a zero byte, so the path checked would differ from the path used.
    if (path.find('\0') != std::string::npos) return Error{ErrorKind::InvalidInput, "a path outside the offered files"};
    peer::FileSandbox sandbox(*m_root, "", false);
    // relative_path drops the leading slash: with the root /srv/files, "/a/b" becomes
    // /srv/files/a/b. Joined as it stands, an absolute path would replace the root altogether.
    auto resolved = sandbox.resolve((*m_root / fs::path(path).relative_path()).string());
    if (!resolved) return Error{ErrorKind::InvalidInput, "a path outside the offered files: " + path};
    // Both sides are made canonical, so other spellings of the root such as "/" or "." are
    // recognised too. The weak form also accepts a path that does not exist yet, which a new file
    // or directory needs.
    if (!rootAllowed && fs::weakly_canonical(*resolved, ec) == fs::weakly_canonical(*m_root, ec))
        return Error{ErrorKind::InvalidInput, "the offered directory itself cannot be changed"};
    return *resolved;
}

// The record is encoded twice: the event holds it as a string of JSON text, which a reader must
// parse again.
void CmFiles::action(const char* key, const ordered_json& record) {
    ordered_json event;
    event["name"] = "cm_file_transfer_log";
    event[key] = dump(record);
    m_log(dump(event));
}

// Running and Failed both leave "done" and "cancel" false; a failure shows only in its error text.
void CmFiles::report(const Transfer& transfer, Outcome outcome, const std::string& error) {
    ordered_json record;
    record["connId"] = transfer.connId;
    record["id"] = transfer.job;
    record["path"] = transfer.path;
    record["isRemote"] = false;
    record["totalSize"] = transfer.size;
    record["finishedSize"] = transfer.finished;
    record["transferred"] = transfer.finished;
    record["done"] = outcome == Outcome::Done;
    record["cancel"] = outcome == Outcome::Cancelled;
    record["error"] = error;
    action("transfer", record);
}

void CmFiles::send(int32_t connId, peer::incoming::SendFile request, Done done) {
    m_runner.run([this, connId, request = std::move(request), done = std::move(done)]() mutable {
        auto target = place(request.path, false);
        if (!target.ok()) {
            // No job will read this stream, so it is cancelled here.
            request.stream->cancel();
            return done(target.error().text);
        }
        Transfer transfer{.connId = connId,
                          .job = request.job,
                          .path = target.value().string(),
                          .size = request.size,
                          .overwrite = request.overwrite,
                          .stream = request.stream,
                          .done = std::move(done)};
        int32_t id = 0;
        {
            std::lock_guard lock(m_mutex);
            // Clients choose their own job numbers, so two may collide: job 5 of connection 1 and
            // job 5 of connection 2 become, for instance, runner jobs 1 and 2.
            id = ++m_lastRunnerJob;
            // Entered before the job starts, because heard ignores events of an ID it does not
            // find. The map gets a copy; the local one is reported without the lock.
            m_transfers.emplace(id, transfer);
        }
        report(transfer, Outcome::Running);
        jobs::JobSides sides{std::make_unique<StreamSource>(request.stream, request.size),
                             jobs::localDestination(transfer.path)};
        auto started = m_runner.start(jobs::JobSpec{.id = id,
                                                    .upload = false,
                                                    .source = request.path,
                                                    .destination = transfer.path,
                                                    .includeHidden = false,
                                                    .fileNum = 0},
                                      std::move(sides));
        // A job that could not start is fed to heard as a job_error, so erasing, reporting and
        // answering stay in one place. The ID goes as text, since heard drops events without a
        // string ID.
        if (!started.ok())
            heard(dump(ordered_json{{"name", "job_error"}, {"id", std::to_string(id)}, {"err", started.error().text}}));
    });
}

void CmFiles::heard(const std::string& eventJson) {
    // Parsing without exceptions: malformed text gives a discarded value, which is not an object
    // and is dropped on the next line.
    auto event = json::parse(eventJson, nullptr, false);
    if (!event.is_object() || !event.contains("id") || !event["id"].is_string()) return;
    const std::string name = event.value("name", "");
    int32_t id = std::stoi(event["id"].get<std::string>());
    if (name == "override_file_confirm") {
        bool overwrite = true;
        {
            std::lock_guard lock(m_mutex);
            if (auto it = m_transfers.find(id); it != m_transfers.end()) overwrite = it->second.overwrite;
        }
        // The client decided when it sent the file; answered once the runner has asked.
        int32_t fileNum = std::stoi(event.value("file_num", "0"));
        return m_runner.run([this, id, fileNum, overwrite] { (void)m_runner.answer(id, fileNum, overwrite, true); });
    }
    Transfer transfer;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_transfers.find(id);
        // Transfers taken out by endConnection or stop are no longer here, so late events of their
        // jobs cause no second report or answer.
        if (it == m_transfers.end()) return;
        if (name == "job_progress") it->second.finished = std::stoull(event.value("finished_size", "0"));
        // The last progress event may lie below the total: after 4096 of 5000 bytes, the final
        // record still shows 5000.
        if (name == "job_done") it->second.finished = it->second.size;
        // Copied after the update, so the report carries the new count, and before the erase,
        // which destroys the record.
        transfer = it->second;
        // Erasing at the end of a job means a repeated final event cannot call Done again.
        if (name == "job_done" || name == "job_error") m_transfers.erase(it);
    }
    if (name == "job_progress") return report(transfer, Outcome::Running);
    if (name == "job_done") {
        report(transfer, Outcome::Done);
        return transfer.done("");
    }
    if (name == "job_error") {
        const std::string error = event.value("err", "");
        report(transfer, Outcome::Failed, error);
        transfer.done(error);
    }
}

void CmFiles::endConnection(int32_t connId) {
    // In order with the connection's actions still queued: a file it sent last stops too.
    m_runner.run([this, connId] {
        // Taken out under the lock and cancelled after it: events of a cancelled job go to heard,
        // which locks the same mutex, and there they find no record, so only the cancellation is
        // reported.
        std::vector<std::pair<int32_t, Transfer>> ended;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_transfers.begin(); it != m_transfers.end();) {
                if (it->second.connId != connId) {
                    ++it;
                    continue;
                }
                ended.emplace_back(it->first, std::move(it->second));
                // erase returns the next element, which is why the loop header advances nothing.
                it = m_transfers.erase(it);
            }
        }
        for (auto& [id, transfer] : ended) {
            m_runner.cancel(id);
            transfer.stream->cancel();
            // Done is not called, as the connection it would answer has ended.
            report(transfer, Outcome::Cancelled);
        }
    });
}

void CmFiles::remove(int32_t connId, int32_t job, const std::string& path, Done done) {
    m_runner.run([this, connId, job, path, done = std::move(done)] {
        auto target = place(path, false);
        if (!target.ok()) return done(target.error().text);
        const fs::path& dir = target.value();
        // Logs one entry and is called only after that entry is gone from the disk.
        auto removed = [&](const fs::path& what, bool isDir) {
            ordered_json record;
            record["connId"] = connId;
            record["id"] = job;
            record["path"] = what.string();
            record["dir"] = isDir;
            action("remove", record);
        };
        std::error_code ec;
        // symlink_status does not follow a link, so a link to a directory is removed as a single
        // entry and its target's contents are left alone. A path that does not exist takes this
        // branch too and answers with removeFile's error.
        if (!fs::is_directory(fs::symlink_status(dir, ec))) {
            if (auto gone = jobs::removeFile(dir); !gone.ok()) return done(gone.error().text);
            removed(dir, false);
            return done("");
        }
        // A directory goes file by file, then its empty directories, as a client removes one.
        peer::FileSandbox sandbox(*m_root, "", false);
        auto files = jobs::filesUnder(dir, true, sandbox.links());
        if (!files.ok()) return done(files.error().text);
        // The first failure ends the removal without undoing anything: with files a, b and c, if b
        // fails, a is gone and logged, the client gets b's error, and c remains.
        for (const auto& file : files.value()) {
            fs::path inner = dir / file.name;
            if (auto gone = jobs::removeFile(inner); !gone.ok()) return done(gone.error().text);
            removed(inner, false);
        }
        if (auto gone = jobs::removeEmptyDirs(dir); !gone.ok()) return done(gone.error().text);
        // One record stands for the whole tree; its inner directories are not logged singly.
        removed(dir, true);
        done("");
    });
}

void CmFiles::createDir(int32_t connId, int32_t job, const std::string& path, Done done) {
    m_runner.run([this, connId, job, path, done = std::move(done)] {
        auto target = place(path, false);
        if (!target.ok()) return done(target.error().text);
        // A failure goes to the client alone; the log hears only of a directory that was made.
        if (auto made = jobs::createDirectory(target.value()); !made.ok()) return done(made.error().text);
        ordered_json record;
        record["connId"] = connId;
        record["id"] = job;
        record["path"] = target.value().string();
        record["dir"] = true;
        action("create_dir", record);
        done("");
    });
}

void CmFiles::rename(int32_t connId, const std::string& path, const std::string& newName, Done done) {
    m_runner.run([this, connId, path, newName, done = std::move(done)] {
        auto target = place(path, false);
        if (!target.ok()) return done(target.error().text);
        if (auto renamed = jobs::renameEntry(target.value(), newName); !renamed.ok()) return done(renamed.error().text);
        // The path is the entry's old place, with the new name beside it. There is no job ID,
        // since a rename comes without one.
        ordered_json record;
        record["connId"] = connId;
        record["path"] = target.value().string();
        record["newName"] = newName;
        action("rename", record);
        done("");
    });
}

}  // namespace quillmar::core::cm
