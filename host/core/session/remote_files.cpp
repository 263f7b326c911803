/*
 * Lets transfer jobs list, inspect, read and write files on a peer by matching numbered requests
 * with their answers. RemoteSource and RemoteDestination take a number from nextCall() and pass
 * request and handler to call(); answer() later finds the handler by that number and runs it. File
 * contents travel apart from the answers, through a ByteStream that the request shares with a
 * RemoteReader or RemoteWriter, and the answer tells how the transfer ended. Retries after waiting
 * on a stream go through run().
 */
#include "host/core/session/remote_files.h"

#include <algorithm>
#include <utility>

#include "host/core/peer/byte_stream.h"

namespace quillmar::core::session {
namespace {

using vorn_common::Error;
using vorn_common::ErrorKind;

constexpr const char* kNotConnected = "the session is not connected to a peer";

Error failure(const std::string& text) { return Error{ErrorKind::Other, text}; }

// The peer's path of a job's file: the job's path, or the file's path below it.
std::string below(const std::string& base, const std::string& relative, char separator) {
    if (relative.empty()) return base;
    // Relative paths use '/' and get the peer's separator here: with a backslash, D:\in and
    // a/b.txt give D:\in\a\b.txt. A base that already ends in a separator gets no second one,
    // while an empty base still gets one, so a becomes /a with '/'.
    std::string inner = relative;
    std::replace(inner.begin(), inner.end(), '/', separator);
    if (!base.empty() && (base.back() == '/' || base.back() == separator)) return base + inner;
    return base + separator + inner;
}

// What a reading call learnt: whether the peer is done, and its error.
struct ReadEnd {
    std::mutex mutex;
    bool ended = false;
    std::string error;
};

// Hands out the bytes that arrive in the stream. Its State is a separate object so that a wake-up
// waiting on the stream can refer to it weakly and do nothing once the reader is destroyed.
class RemoteReader : public jobs::ChunkReader {
  public:
    struct State : std::enable_shared_from_this<State> {
        std::shared_ptr<RemoteFiles> files;
        uint64_t call = 0;
        std::shared_ptr<peer::ByteStream> stream;
        std::shared_ptr<ReadEnd> end;

        // Passes on the bytes already in the stream at once; an empty string means the end of the
        // file. With nothing there yet it waits and calls itself again, so `then` may run later.
        void read(jobs::Then<std::string> then) {
            auto bytes = stream->read(jobs::kChunkSize);
            if (!bytes.empty()) return then(std::move(bytes));
            if (stream->atEnd()) {
                // The end of the stream alone does not prove that the file is whole. The peer's
                // answer must have been noted as well, and without an error, or a transfer that
                // broke off would pass for a shorter file.
                std::lock_guard lock(end->mutex);
                if (!end->error.empty()) return then(failure(end->error));
                if (!end->ended) return then(failure("the peer stopped sending the file"));
                return then(std::string());
            }
            // The wake-up owns `files`, which it needs for run(), but holds the state weakly.
            // Reading resumes in the task given to run() and not inside the stream's callback.
            stream->whenReadable([weak = weak_from_this(), then, files = files] {
                files->run([weak, then] {
                    if (auto self = weak.lock()) self->read(then);
                });
            });
        }
    };

    explicit RemoteReader(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    ~RemoteReader() override {
        // This happens after a complete read too, so StopTransfer is sent for each reader, however
        // far it got.
        m_state->stream->cancel();
        m_state->files->send(peer::request::StopTransfer{m_state->call, false});
    }
    void read(jobs::Then<std::string> then) override { m_state->read(std::move(then)); }

  private:
    std::shared_ptr<State> m_state;
};

// Feeds a file to the peer through the stream, ended by commit() or abandon(). Both set m_over; a
// writer destroyed with neither called is abandoned with `keep` set.
class RemoteWriter : public jobs::ChunkWriter {
  public:
    struct State : std::enable_shared_from_this<State> {
        std::shared_ptr<RemoteFiles> files;
        uint64_t call = 0;
        std::shared_ptr<peer::ByteStream> stream;
        std::mutex mutex;                   // guards the members below
        std::optional<std::string> result;  // the peer's answer: empty, or its error
        jobs::Finished committed;

        void write(std::string bytes, jobs::Finished then) {
            size_t taken = stream->write(bytes);
            // If the peer has already answered with an error, that text explains the cancelled
            // stream better than the general one. An empty answer is no error, so it gets the
            // general text.
            if (stream->cancelled()) {
                std::lock_guard lock(mutex);
                return then(failure(result && !result->empty() ? *result : "the peer stopped taking the file"));
            }
            if (taken == bytes.size()) return then({});
            // Only the rest is tried again: if 4 of 10 bytes were taken, 6 wait for room. `then`
            // succeeds once the last byte is in the stream, which holds the job to the pace of the
            // peer.
            bytes.erase(0, taken);
            stream->whenWritable([weak = weak_from_this(), bytes = std::move(bytes), then, files = files]() mutable {
                files->run([weak, bytes = std::move(bytes), then]() mutable {
                    if (auto self = weak.lock()) self->write(std::move(bytes), then);
                });
            });
        }
        // Takes the peer's answer, or the error of a request that could not be sent. A waiting
        // commit() gets it now; otherwise it is kept for write() and commit() to find. The
        // callback is taken out under the lock and run after it, so it runs once and may use the
        // writer again.
        void answered(const std::string& error) {
            jobs::Finished then;
            {
                std::lock_guard lock(mutex);
                result = error;
                then = std::exchange(committed, nullptr);
            }
            if (then) then(error.empty() ? vorn_common::Status() : vorn_common::Status(failure(error)));
        }
    };

    explicit RemoteWriter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    ~RemoteWriter() override {
        if (!m_over) abandon(true);
    }
    void write(std::string bytes, jobs::Finished then) override { m_state->write(std::move(bytes), std::move(then)); }
    void commit(jobs::Finished then) override {
        m_over = true;
        {
            std::lock_guard lock(m_state->mutex);
            // The check and the storing of the callback share one lock with answered(), so an
            // answer arriving at this moment is either seen here or finds `committed` set.
            // finish() comes afterwards, when the callback is already in place.
            if (!m_state->result) {
                m_state->committed = std::move(then);
                then = nullptr;
            }
        }
        // Still set when the peer answered before the commit, for example with an error halfway
        // through the file. The handler of a call runs once, so the result no longer changes and
        // is read without the lock.
        if (then) {
            const auto& error = *m_state->result;
            return then(error.empty() ? vorn_common::Status() : vorn_common::Status(failure(error)));
        }
        m_state->stream->finish();
    }
    void abandon(bool keep) override {
        m_over = true;
        m_state->stream->whenWritable([] {});
        m_state->files->send(peer::request::StopTransfer{m_state->call, keep});
    }

  private:
    std::shared_ptr<State> m_state;
    bool m_over = false;
};

class RemoteSource : public jobs::JobSource {
  public:
    RemoteSource(std::shared_ptr<RemoteFiles> files, int32_t job, std::string path, bool includeHidden, char separator)
        : m_files(std::move(files)), m_job(job), m_path(std::move(path)), m_hidden(includeHidden), m_sep(separator) {}

    void list(jobs::Then<jobs::JobListing> then) override {
        // The number goes both into the request and into the table of waiting handlers, which is
        // how the answer finds its way back. A failure reaches `then` by two routes: as an error
        // inside the answer, or through the last callback when the request could not be sent.
        uint64_t call = m_files->nextCall();
        m_files->call<peer::event::FilesListed>(
            call, peer::request::ListFiles{call, m_job, m_path, m_hidden},
            [then](peer::event::FilesListed& e) {
                if (!e.error.empty()) return then(failure(e.error));
                jobs::JobListing listing{e.directory, {}};
                for (auto& file : e.files) listing.files.push_back({std::move(file.relative), file.size});
                then(std::move(listing));
            },
            [then](const std::string& error) { then(failure(error)); });
    }
    // A missing prefix is sent as 0, so the peer cannot tell the two apart. The false in the
    // request is the place where RemoteDestination passes `temporary`.
    void inspect(const jobs::JobFile& file, std::optional<uint64_t> prefix, jobs::Then<jobs::FileState> then) override {
        uint64_t call = m_files->nextCall();
        m_files->call<peer::event::FileInspected>(
            call,
            peer::request::InspectFile{call, m_job, below(m_path, file.relative, m_sep), false, prefix.value_or(0)},
            [then](peer::event::FileInspected& e) {
                if (!e.error.empty()) return then(failure(e.error));
                then(jobs::FileState{e.exists, e.size, std::move(e.digest)});
            },
            [then](const std::string& error) { then(failure(error)); });
    }
    // Gives the reader to `then` without waiting for the peer, so an error of the peer, such as
    // one for a missing file, comes out of a later read().
    void open(const jobs::JobFile& file, uint64_t offset,
              jobs::Then<std::unique_ptr<jobs::ChunkReader>> then) override {
        auto state = std::make_shared<RemoteReader::State>();
        state->files = m_files;
        state->call = m_files->nextCall();
        state->stream = std::make_shared<peer::ByteStream>(RemoteFiles::kWindow);
        state->end = std::make_shared<ReadEnd>();
        // The handlers hold the end and the stream but not the state; otherwise a call still
        // waiting would keep the state of a destroyed reader alive.
        auto end = state->end;
        auto noteEnd = [end](const std::string& error) {
            std::lock_guard lock(end->mutex);
            end->ended = true;
            end->error = error;
        };
        m_files->call<peer::event::ChunksRead>(
            state->call,
            peer::request::ReadChunks{state->call, m_job, below(m_path, file.relative, m_sep), offset, state->stream},
            [noteEnd](peer::event::ChunksRead& e) { noteEnd(e.error); },
            [noteEnd, stream = state->stream](const std::string& error) {
                // Nothing was sent, so no peer will end this stream. The error is noted before
                // finish(), because read() looks for it as soon as it sees the end.
                noteEnd(error);
                stream->finish();
            });
        then(std::unique_ptr<jobs::ChunkReader>(std::make_unique<RemoteReader>(std::move(state))));
    }

  private:
    std::shared_ptr<RemoteFiles> m_files;
    int32_t m_job;
    std::string m_path;
    bool m_hidden;
    char m_sep;
};

class RemoteDestination : public jobs::JobDestination {
  public:
    RemoteDestination(std::shared_ptr<RemoteFiles> files, int32_t job, std::string path, char separator)
        : m_files(std::move(files)), m_job(job), m_path(std::move(path)), m_sep(separator) {}

    std::string pathOf(const std::string& relative) const override { return below(m_path, relative, m_sep); }
    void probe(const std::string& relative, jobs::Then<jobs::TargetState> then) override {
        uint64_t call = m_files->nextCall();
        m_files->call<peer::event::FileProbed>(
            call, peer::request::ProbeFile{call, m_job, pathOf(relative)},
            [then](peer::event::FileProbed& e) {
                if (!e.error.empty()) return then(failure(e.error));
                // A probe brings no digest, so that field stays empty; inspect() is the call that
                // fills it.
                then(jobs::TargetState{jobs::FileState{e.exists, e.size, {}}, e.partial});
            },
            [then](const std::string& error) { then(failure(error)); });
    }
    void inspect(const std::string& relative, bool temporary, uint64_t prefix,
                 jobs::Then<jobs::FileState> then) override {
        uint64_t call = m_files->nextCall();
        m_files->call<peer::event::FileInspected>(
            call, peer::request::InspectFile{call, m_job, pathOf(relative), temporary, prefix},
            [then](peer::event::FileInspected& e) {
                if (!e.error.empty()) return then(failure(e.error));
                then(jobs::FileState{e.exists, e.size, std::move(e.digest)});
            },
            [then](const std::string& error) { then(failure(error)); });
    }
    void open(const std::string& relative, uint64_t keep, uint64_t size,
              jobs::Then<std::unique_ptr<jobs::ChunkWriter>> then) override {
        auto state = std::make_shared<RemoteWriter::State>();
        state->files = m_files;
        state->call = m_files->nextCall();
        state->stream = std::make_shared<peer::ByteStream>(RemoteFiles::kWindow);
        // The writer alone owns the state, and an answer that comes after its destruction is
        // dropped. One handler serves both the answer and a failed send; in the second case the
        // result is set before the writer exists, and commit() reports it.
        std::weak_ptr<RemoteWriter::State> weak = state;
        auto answered = [weak](const std::string& error) {
            if (auto s = weak.lock()) s->answered(error);
        };
        m_files->call<peer::event::ChunksWritten>(
            state->call, peer::request::WriteChunks{state->call, m_job, pathOf(relative), keep, size, state->stream},
            [answered](peer::event::ChunksWritten& e) { answered(e.error); }, answered);
        then(std::unique_ptr<jobs::ChunkWriter>(std::make_unique<RemoteWriter>(std::move(state))));
    }

  private:
    std::shared_ptr<RemoteFiles> m_files;
    int32_t m_job;
    std::string m_path;
    char m_sep;
};

// The call number of an answer of the peer; none for other events.
std::optional<uint64_t> callOf(const peer::PeerEvent& event) {
    return std::visit(
        [](const auto& e) -> std::optional<uint64_t> {
            // Decided at compile time by whether the event type has a member named `call`, so an
            // event type with such a member counts as an answer without being listed here.
            if constexpr (requires { e.call; })
                return e.call;
            else
                return std::nullopt;
        },
        event);
}

}  // namespace

uint64_t RemoteFiles::nextCall() {
    std::lock_guard lock(m_mutex);
    return ++m_calls;
}

// The handler is stored before the request is sent, as the answer may arrive before m_send
// returns. If sending fails, the handler is taken out again and `failed` runs instead, without the
// lock, so it may start another call.
template <class Answer>
void RemoteFiles::call(uint64_t call, peer::PeerRequest request, std::function<void(Answer&)> then,
                       std::function<void(const std::string&)> failed) {
    {
        std::lock_guard lock(m_mutex);
        m_waiting[call] = [then = std::move(then)](peer::PeerEvent& event) {
            if (auto* answer = std::get_if<Answer>(&event)) then(*answer);
        };
    }
    if (m_send(std::move(request))) return;
    {
        std::lock_guard lock(m_mutex);
        m_waiting.erase(call);
    }
    failed(kNotConnected);
}

// Tells whether the event was an answer, which is true even when nobody waits for it, as after
// clear(). The handler leaves the table under the lock and runs after it, so it runs at most once
// and may itself use call().
bool RemoteFiles::answer(peer::PeerEvent& event) {
    auto call = callOf(event);
    if (!call) return false;
    std::function<void(peer::PeerEvent&)> then;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_waiting.find(*call);
        if (it == m_waiting.end()) return true;
        then = std::move(it->second);
        m_waiting.erase(it);
    }
    then(event);
    return true;
}

// Drops the waiting handlers without running them, so the `then` and `failed` of those calls are
// not invoked.
void RemoteFiles::clear() {
    std::lock_guard lock(m_mutex);
    m_waiting.clear();
}

std::unique_ptr<jobs::JobSource> RemoteFiles::source(int32_t job, std::string path, bool includeHidden,
                                                     char separator) {
    // Needs this object to be owned by a shared_ptr; the source and its readers share it and keep
    // it alive.
    return std::make_unique<RemoteSource>(shared_from_this(), job, std::move(path), includeHidden, separator);
}

std::unique_ptr<jobs::JobDestination> RemoteFiles::destination(int32_t job, std::string path, char separator) {
    return std::make_unique<RemoteDestination>(shared_from_this(), job, std::move(path), separator);
}

}  // namespace quillmar::core::session
