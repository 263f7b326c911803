#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

#include "libs/async/future.h"
#include "ui/models/file_listing.h"
#include "ui/utils/timer.h"

namespace quillmar::model {

class FFI;

// Reads directories for both panes of a file-transfer session. A local read is the core's
// answer; a remote read is a request whose answer comes later as an event, matched to the read
// waiting under its key (the path, or the job ID of a read for removal). A read with no answer
// after 2 s fails; at most one read waits per key.
//
// A remote read waits in its table before its request goes out, so an answer that comes before
// the request's own reply still finds it; a request that fails takes its read out again.
class FileFetcher {
  public:
    static constexpr int kTimeoutMs = 2000;

    explicit FileFetcher(std::weak_ptr<FFI> parent, utils::Timers& timers = utils::Timers::process());
    ~FileFetcher();
    FileFetcher(const FileFetcher&) = delete;
    FileFetcher& operator=(const FileFetcher&) = delete;

    // The listing of `path` on the pane's side. Fails with the core's error, the decoding error,
    // a duplicate read or the timeout.
    QCoro::Task<FileDirectory> fetchDirectory(QString path, bool isLocal, bool showHidden);
    // The empty directories under `path` on the side given.
    QCoro::Task<QList<FileDirectory>> readEmptyDirs(QString path, bool isLocal, bool includeHidden);
    // Every file under `path` (hidden ones included), answered as a listing with `jobId` as id.
    QCoro::Task<FileDirectory> fetchDirectoryRecursiveToRemove(int jobId, QString path, bool isLocal);

    // The answers: the "value" and "is_local" of a "file_dir" or an "empty_dirs" event.
    void tryCompleteTask(const QJsonObject& evt);
    void tryCompleteEmptyDirsTask(const QJsonObject& evt);

    // Enter a read under its key and start its timer; fail when one waits there already.
    async::Future<FileDirectory> registerReadTask(const QString& path);
    async::Future<QList<FileDirectory>> registerReadEmptyDirsTask(const QString& path);
    async::Future<FileDirectory> registerReadRecursiveTask(int jobId);

    // How many reads wait, of all kinds.
    size_t pendingCount() const;

  private:
    template <class Key, class T>
    struct Table;
    template <class Key, class T>
    static async::Future<T> enter(Table<Key, T>& table, const Key& key, const char* duplicate, const char* timeout);
    // Sends a remote request for a read entered under `key`; a failing request takes it out.
    template <class Key, class T>
    static QCoro::Task<T> awaitRequest(Table<Key, T>& table, Key key, async::Future<T> read,
                                       async::Future<void> request, std::weak_ptr<void> alive);

    std::weak_ptr<FFI> m_parent;
    utils::Timers& m_timers;
    std::unique_ptr<Table<QString, FileDirectory>> m_dirReads;
    std::unique_ptr<Table<QString, QList<FileDirectory>>> m_emptyDirReads;
    std::unique_ptr<Table<int, FileDirectory>> m_removeReads;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace quillmar::model
