/*
 * Matches directory listings that arrive as events to the coroutines waiting for them. A remote
 * read puts a promise and a timer into one of three tables, sends its request, and awaits the
 * promise's future; tryCompleteTask and tryCompleteEmptyDirsTask later take the promise out by key
 * and resolve it. Local reads bypass the tables and decode the reply directly, except reads for
 * removal, which wait for an event on either side. Taking the entry out decides between answer,
 * timeout, failed request and destruction, so a promise is settled at most once.
 */
#include "ui/models/file_fetcher.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "libs/vorn_common/src/json_text/json_text.h"
#include "libs/vorn_common/src/json_text/text_reader.h"
#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models::files";

// Turns the parser's error result into an exception, which reaches the awaiting reader from a
// local read and the log from an event handler. The parsed view points into `bytes`, so that
// buffer has to stay in place during the parse.
FileDirectory decodeDirectory(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    auto directory = FileDirectory::fromJson(std::string_view(bytes.constData(), bytes.size()));
    if (!directory) throw std::runtime_error(directory.error().text);
    return std::move(*directory);
}

QList<FileDirectory> decodeDirectories(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    auto list = FileDirectory::listFromJson(std::string_view(bytes.constData(), bytes.size()));
    if (!list) throw std::runtime_error(list.error().text);
    return std::move(*list);
}

std::pair<QString, QList<FileDirectory>> decodeEmptyDirs(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    auto decoded = FileDirectory::emptyDirsFromJson(std::string_view(bytes.constData(), bytes.size()));
    if (!decoded) throw std::runtime_error(decoded.error().text);
    return std::move(*decoded);
}

// The session counts as gone when its object is destroyed or when it no longer reports itself
// alive. The returned pointer keeps it alive, so callers reset it before they suspend.
std::shared_ptr<FFI> lockOrThrow(const std::weak_ptr<FFI>& parent) {
    auto ffi = parent.lock();
    if (!ffi || !ffi->instanceAlive()) throw std::runtime_error("the session is gone");
    return ffi;
}

}  // namespace

template <class Key, class T>
struct FileFetcher::Table {
    struct Pending {
        async::Promise<T> promise;
        utils::Timers::Id timer = 0;
        // Tells apart reads that used the same key one after the other, which the key alone can't
        // do.
        quint64 serial = 0;
    };

    explicit Table(utils::Timers& t) : timers(t) {}
    ~Table() { failAll("the session is gone"); }

    // Takes the read of `key` out (only the one of `serial` when given) and stops its timer.
    std::optional<async::Promise<T>> take(const Key& key, std::optional<quint64> serial = std::nullopt) {
        auto it = entries.find(key);
        if (it == entries.end() || (serial && it->second.serial != *serial)) return std::nullopt;
        Pending pending = std::move(it->second);
        entries.erase(it);
        // The timer goes with the entry, so a read that was answered or withdrawn doesn't time out
        // later.
        timers.cancel(pending.timer);
        return std::move(pending.promise);
    }
    void failAll(const char* why) {
        // The map is emptied before the first rejection, so code that a rejection sets running
        // can't change the map being walked.
        auto all = std::move(entries);
        entries.clear();
        for (auto& [key, pending] : all) {
            timers.cancel(pending.timer);
            pending.promise.reject(std::make_exception_ptr(std::runtime_error(why)));
        }
    }

    utils::Timers& timers;
    std::map<Key, Pending> entries;
    // Raised by one for each entered read; awaitRequest reads it to learn the serial of its own.
    quint64 lastSerial = 0;
};

FileFetcher::FileFetcher(std::weak_ptr<FFI> parent, utils::Timers& timers)
    : m_parent(std::move(parent)),
      m_timers(timers),
      m_dirReads(std::make_unique<Table<QString, FileDirectory>>(timers)),
      m_emptyDirReads(std::make_unique<Table<QString, QList<FileDirectory>>>(timers)),
      m_removeReads(std::make_unique<Table<int, FileDirectory>>(timers)) {}

FileFetcher::~FileFetcher() {
    // The reads that still wait fail now; their readers find the session gone.
    m_alive.reset();
    // With m_alive already reset, an awaitRequest that resumes from here on sees `alive` expired
    // and keeps away from the tables, which are about to be freed.
    m_dirReads->failAll("the session is gone");
    m_emptyDirReads->failAll("the session is gone");
    m_removeReads->failAll("the session is gone");
}

size_t FileFetcher::pendingCount() const {
    return m_dirReads->entries.size() + m_emptyDirReads->entries.size() + m_removeReads->entries.size();
}

template <class Key, class T>
async::Future<T> FileFetcher::enter(Table<Key, T>& table, const Key& key, const char* duplicate, const char* timeout) {
    // Thrown before anything is changed, so the read already waiting under the key keeps its
    // promise and timer.
    if (table.entries.contains(key)) throw std::runtime_error(duplicate);
    const quint64 serial = ++table.lastSerial;
    auto& pending = table.entries[key];
    pending.serial = serial;
    // The callback holds the table by reference, which works because failAll cancels the timers
    // before the table goes. The serial limits the timeout to this entry: once read 1 of a path is
    // done and read 2 waits there, a callback for serial 1 takes nothing.
    pending.timer = table.timers.singleShot(kTimeoutMs, [&table, key, serial, timeout] {
        if (auto promise = table.take(key, serial))
            promise->reject(std::make_exception_ptr(std::runtime_error(timeout)));
    });
    return pending.promise.future();
}

async::Future<FileDirectory> FileFetcher::registerReadTask(const QString& path) {
    return enter(*m_dirReads, path, "Failed to registerReadTask, already have same read job",
                 "Failed to read dir, timeout");
}

async::Future<QList<FileDirectory>> FileFetcher::registerReadEmptyDirsTask(const QString& path) {
    return enter(*m_emptyDirReads, path, "Failed to registerReadEmptyDirsTask, already have same read job",
                 "Failed to read empty dirs, timeout");
}

async::Future<FileDirectory> FileFetcher::registerReadRecursiveTask(int jobId) {
    return enter(*m_removeReads, jobId, "Failed to registerRemoveTask, already have same ReadRecursive job",
                 "Failed to read dir, timeout");
}

// Waits for the request's own reply first, then for the listing. The timer has been running since
// the read was entered, but a timeout during the request reaches the reader only after the request
// has settled.
template <class Key, class T>
QCoro::Task<T> FileFetcher::awaitRequest(Table<Key, T>& table, Key key, async::Future<T> read,
                                         async::Future<void> request, std::weak_ptr<void> alive) {
    // A QCoro task starts running at the call, and callers enter their read with no suspension in
    // between, so the last serial is still that of this read.
    const quint64 serial = table.lastSerial;
    std::exception_ptr failure;
    try {
        co_await request;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // By now the read may have timed out and a newer one may wait under the same key; the
        // serial leaves that one alone. Once the fetcher is gone, `table` is a dangling reference.
        if (!alive.expired()) table.take(key, serial);
        std::rethrow_exception(failure);
    }
    co_return co_await read;
}

QCoro::Task<FileDirectory> FileFetcher::fetchDirectory(QString path, bool isLocal, bool showHidden) {
    auto ffi = lockOrThrow(m_parent);
    if (isLocal) {
        auto reply = ffi->bridge().sessionReadLocalDirSync(ffi->sessionId, path, showHidden);
        // Released before the wait, so that a suspended read doesn't keep the session alive.
        ffi.reset();
        const QString text = co_await reply;
        co_return decodeDirectory(text);
    }
    async::Future<FileDirectory> read = registerReadTask(path);
    std::optional<async::Future<void>> request;
    try {
        request = ffi->bridge().sessionReadRemoteDir(ffi->sessionId, path, showHidden);
    } catch (...) {
        // No serial is needed: nothing has suspended since the read was entered, so the entry is
        // this one. Left in place, it would block further reads of the path until the timeout.
        m_dirReads->take(path);
        throw;
    }
    ffi.reset();
    co_return co_await awaitRequest(*m_dirReads, path, read, *request, m_alive);
}

// Takes the same two routes as fetchDirectory but waits in a table of its own, so a plain read and
// an empty-directories read of one path can be pending together.
QCoro::Task<QList<FileDirectory>> FileFetcher::readEmptyDirs(QString path, bool isLocal, bool includeHidden) {
    auto ffi = lockOrThrow(m_parent);
    if (isLocal) {
        auto reply = ffi->bridge().sessionReadLocalEmptyDirsRecursiveSync(ffi->sessionId, path, includeHidden);
        ffi.reset();
        const QString text = co_await reply;
        co_return decodeDirectories(text);
    }
    async::Future<QList<FileDirectory>> read = registerReadEmptyDirsTask(path);
    std::optional<async::Future<void>> request;
    try {
        request = ffi->bridge().sessionReadRemoteEmptyDirsRecursiveSync(ffi->sessionId, path, includeHidden);
    } catch (...) {
        m_emptyDirReads->take(path);
        throw;
    }
    ffi.reset();
    co_return co_await awaitRequest(*m_emptyDirReads, path, read, *request, m_alive);
}

// Needs a jobId of 1 or more: tryCompleteTask looks up smaller ids as path reads, so a read
// entered under 0 would end in the timeout.
QCoro::Task<FileDirectory> FileFetcher::fetchDirectoryRecursiveToRemove(int jobId, QString path, bool isLocal) {
    auto ffi = lockOrThrow(m_parent);
    async::Future<FileDirectory> read = registerReadRecursiveTask(jobId);
    std::optional<async::Future<void>> request;
    try {
        request = ffi->bridge().sessionReadDirToRemoveRecursive(ffi->sessionId, jobId, path, !isLocal, true);
    } catch (...) {
        m_removeReads->take(jobId);
        throw;
    }
    ffi.reset();
    co_return co_await awaitRequest(*m_removeReads, jobId, read, *request, m_alive);
}

void FileFetcher::tryCompleteTask(const QJsonObject& evt) {
    const QJsonValue value = evt.value(QStringLiteral("value"));
    // Only the presence of "is_local" is required; its value plays no part in finding the reader.
    if (value.isUndefined() || evt.value(QStringLiteral("is_local")).isUndefined()) return;
    try {
        FileDirectory directory = decodeDirectory(value.toString());
        std::optional<async::Promise<FileDirectory>> waiting;
        // The id picks the table. Id 0 with path "/home" answers the read of "/home", and id 7
        // answers job 7. An id above the int range, such as 2147483648, matches nothing, since the
        // cast would change it into another job's key.
        if (directory.id < 1) {
            if (!directory.path.isEmpty()) waiting = m_dirReads->take(directory.path);
        } else if (directory.id <= std::numeric_limits<int>::max()) {
            waiting = m_removeReads->take(static_cast<int>(directory.id));
        }
        // An answer that finds no reader, for instance after the timeout, is dropped silently. A
        // path has to equal the requested one exactly to match.
        if (waiting) waiting->resolve(std::move(directory));
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "tryCompleteJob err: {}", e.what());
    }
}

void FileFetcher::tryCompleteEmptyDirsTask(const QJsonObject& evt) {
    const QJsonValue value = evt.value(QStringLiteral("value"));
    if (value.isUndefined() || evt.value(QStringLiteral("is_local")).isUndefined()) return;
    try {
        auto [path, dirs] = decodeEmptyDirs(value.toString());
        // The path comes beside the list, so a reply with no empty directories can still be
        // matched to its reader.
        if (auto waiting = m_emptyDirReads->take(path)) waiting->resolve(std::move(dirs));
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "tryCompleteJob err: {}", e.what());
    }
}

}  // namespace quillmar::model
