/*
 * Drives the two panes of a file-transfer session: it reads directories, keeps each pane's options
 * and back history, and starts transfers from one pane into the other. Listings a pane asks for
 * come back through the model's fetcher, while those that arrive as events enter through
 * receiveFileDir and may also fill in a job's totals or the remote home. The session object is
 * held weakly, so a coroutine that goes on using members after a wait takes an Alive guard first
 * and tests it. Readying, closing and refreshing handle the local pane first, then the remote one.
 */
#include "ui/models/file_model.h"

#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/file_event_values.h"
#include "ui/models/path_util.h"
#include "ui/models/peer_info.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models::files";
// Pause between publishing a pane's options and asking for its stored directory.
constexpr int kLastDirDelayMs = 100;
// Time the first open gets to produce a listing before the pane falls back to its home.
constexpr int kHomeDelayMs = 1000;
// Empty directories of a remote source are read only from peers of this version on.
const QString kEmptyDirsVersion = QStringLiteral("1.3.3");

// A name from the remote pane that would choose a place of its own in the destination: ".",
// "..", or one the destination's path style cannot hold as a single name.
bool choosesItsOwnPath(const QString& name, bool destinationIsWindows) {
    // The destination's path style decides, not the source's, because the name is joined to a
    // destination path. A name that was fine where it was read can still be refused here.
    return name == QLatin1String(".") || name == QLatin1String("..") ||
           !PathUtil::validName(name, destinationIsWindows);
}

}  // namespace

void SelectedItems::add(const Entry& entry) {
    // The duplicate test compares whole entries, not just paths, so the same file read again with
    // a new size or change time counts as a different entry.
    if (entry.isDrive() || items.value().contains(entry)) return;
    items.update([&](QList<Entry>& list) { list.append(entry); });
}

void SelectedItems::remove(const Entry& entry) {
    if (!items.value().contains(entry)) return;
    items.update([&](QList<Entry>& list) { list.removeOne(entry); });
}

bool SelectedItems::valid() const {
    // An empty selection gives false, and one file or directory among several drives is enough for
    // true.
    const QList<Entry>& list = items.value();
    return std::any_of(list.begin(), list.end(), [](const Entry& e) { return !e.isDrive(); });
}

FileController::FileController(FileModel& model, bool local) : isLocal(local), selectedItems(local), m_model(model) {}

// Builds the per-side name of a stored option: "dir" becomes "local_dir" or "remote_dir". onReady
// and close must agree on these names, or a stored value is not found again.
QString FileController::optionKey(const char* what) const {
    return QString::fromLatin1(isLocal ? "local_" : "remote_") + QLatin1String(what);
}

DirectoryData FileController::otherPaneData() const { return m_model.otherPane(*this).directoryData(); }

void FileController::setHomePath(const QString& home) {
    DirectoryOptions next = options.value();
    next.home = home;
    options.set(next);
}

QCoro::Task<> FileController::openDirectory(QString path, OpenOptions open) {
    if (path == QLatin1String(".")) {
        co_await refresh();
        co_return;
    }
    if (path == QLatin1String("..")) {
        co_await goToParentDirectory();
        co_return;
    }
    // Recorded before the fetch, so a failed open leaves the current directory on top of the
    // history. goBack copes with that by skipping entries equal to the directory shown.
    if (!open.isBack) pushHistory();
    const DirectoryOptions current = options.value();
    // "/C:" becomes "C:\" here. A lone "/" is too short for this branch and passes unchanged,
    // which goToParentDirectory relies on.
    if (current.isWindows && path.size() > 1 && path.startsWith(u'/')) {
        // "/C:" names the drive: its root is opened.
        path = path.mid(1);
        if (!path.endsWith(u'\\')) path += u'\\';
    }
    Alive alive(m_model.parent());
    try {
        FileDirectory listing = co_await m_model.fileFetcher.fetchDirectory(path, isLocal, current.showHidden);
        // The pane may have gone during the fetch. The listing belongs to the coroutine, but
        // sortKey and directory are members and must not be touched then.
        if (!alive) co_return;
        // The path style comes from the copy of the options taken before the wait, so it matches
        // the request even if the options changed meanwhile.
        listing.format(current.isWindows, sortKey.value());
        directory.set(std::move(listing));
    } catch (const std::exception& e) {
        // Needs no liveness check, since it uses only the coroutine's own copy of the path and the
        // exception.
        VORN_WARN(kTarget, "Failed to openDirectory {}: {}", path.toStdString(), e.what());
    }
}

// Reopening goes through pushHistory too, so a refresh can put the current directory on the
// history; goBack drops it again.
QCoro::Task<> FileController::refresh() { co_await openDirectory(directory.value().path); }

QCoro::Task<> FileController::goToParentDirectory() {
    const QString current = directory.value().path;
    const bool isWindows = options.value().isWindows;
    const QString parent = PathUtil::dirname(current, isWindows);
    // A Windows root is its own parent. Going up from it opens "/" instead, so the user can leave
    // the drive.
    const QString target = parent == current && isWindows ? QStringLiteral("/") : parent;
    co_await openDirectory(target);
}

QCoro::Task<> FileController::goBack() {
    // Pops until an entry differs from the directory shown. With A shown and a history of B, A,
    // the A is dropped and B is opened.
    while (!history.value().isEmpty()) {
        QString last;
        history.update([&](QStringList& list) { last = list.takeLast(); });
        // An empty entry was recorded while the pane had no listing yet. It is used up and nothing
        // is opened.
        if (last.isEmpty()) co_return;
        if (last == directory.value().path) continue;
        // Without this flag, going back from B to A would record B, and the next step back would
        // return to B instead of going further.
        const OpenOptions back{.isBack = true};
        co_await openDirectory(last, back);
        co_return;
    }
}

QCoro::Task<> FileController::goToHomeDirectory() {
    if (isLocal) {
        co_await openDirectory(options.value().home);
        co_return;
    }
    // The remote side answers the empty path with its home, which the pane takes from there.
    setHomePath(QString());
    const QString remoteHome;
    co_await openDirectory(remoteHome);
}

void FileController::pushHistory() {
    const QString current = directory.value().path;
    // Only neighbouring repeats are dropped: A, A, B is kept as A, B, while A, B, A is kept whole.
    if (!history.value().isEmpty() && history.value().last() == current) return;
    history.update([&](QStringList& list) { list.append(current); });
}

QCoro::Task<> FileController::toggleShowHidden() {
    DirectoryOptions next = options.value();
    next.showHidden = !next.showHidden;
    // Must be set before the refresh, because openDirectory reads showHidden from the options when
    // it asks for the listing.
    options.set(next);
    co_await refresh();
}

void FileController::changeSortStyle(SortBy key, SortOrder sortOrder) {
    sortKey.set(key);
    order = sortOrder;
    directory.update([&](FileDirectory& listing) { listing.changeSortStyle(key, sortOrder == SortOrder::ascending); });
}

void FileController::initDirAndHome(const QJsonObject& evt) {
    try {
        // Kept in a local because the decoder gets only a view of these bytes.
        const QByteArray text = evt.value(QStringLiteral("value")).toString().toUtf8();
        auto decoded = FileDirectory::fromJson(std::string_view(text.constData(), text.size()));
        // Thrown so that a decoding error ends in the same log line as other failures.
        if (!decoded) throw std::runtime_error(decoded.error().text);
        FileDirectory listing = std::move(*decoded);
        listing.format(options.value().isWindows, sortKey.value());
        if (listing.id > 0) {
            JobController& jobs = m_model.jobController;
            const int index = jobs.getJob(static_cast<int>(listing.id));
            // The job is no longer in the table, so there is nothing to give totals to.
            if (index < 0) return;
            qint64 total = 0;
            // Entries of 100 and 50 bytes give a totalSize of 150 and a totalFiles of 2.
            for (const Entry& entry : listing.entries) total += entry.size;
            VORN_INFO(kTarget, "update receive details: {}", listing.path.toStdString());
            jobs.jobTable.update([&](QList<JobProgress>& table) {
                table[index].totalSize = total;
                table[index].totalFiles = static_cast<int>(listing.entries.size());
            });
        } else if (options.value().home.isEmpty()) {
            VORN_INFO(kTarget, "init remote home: {}", listing.path.toStdString());
            // Reached only while no home is known, so later browsing does not move it;
            // goToHomeDirectory clears the home to open this branch again. The path is read here
            // before the listing is moved away below.
            setHomePath(listing.path);
            directory.set(std::move(listing));
        }
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "initDirAndHome err={}", e.what());
    }
}

QCoro::Task<> FileController::onReady() {
    Alive alive(m_model.parent());
    auto ffi = alive.lock();
    if (!ffi) co_return;
    const QUuid sessionId = ffi->sessionId;
    DirectoryOptions ready = options.value();
    if (isLocal) {
        auto home = ffi->bridge().mainGetHomeDir();
        // The strong reference is dropped before each wait and taken again afterwards. Held across
        // the wait, it would keep the session object alive until the core answers.
        ffi.reset();
        ready.home = co_await home;
        if (!(ffi = alive.lock())) co_return;
    }
    auto hidden = ffi->bridge().sessionGetPeerOption(sessionId, optionKey("show_hidden"));
    ffi.reset();
    // Any stored text means shown; close writes "Y" for shown and an empty text for hidden.
    ready.showHidden = !(co_await hidden).isEmpty();
    if (!(ffi = alive.lock())) co_return;
    ready.isWindows = !isLocal && ffi->ffiModel->pi->platform == QLatin1String("Windows");
    ffi.reset();
    // initDirAndHome may have stored the remote home during the waits above, after `ready` was
    // copied. Taking it afresh keeps the set below from erasing it.
    ready.home = isLocal ? ready.home : options.value().home;
    options.set(ready);

    co_await utils::delay(kLastDirDelayMs);
    if (!(ffi = alive.lock())) co_return;
    auto lastDir = ffi->bridge().sessionGetPeerOption(sessionId, optionKey("dir"));
    ffi.reset();
    QString start = co_await lastDir;
    if (!alive) co_return;
    if (start.isEmpty()) start = options.value().home;
    // Spawned, not awaited, so that the delay below runs from the start of the open and not from
    // its end.
    utils::spawn(openDirectory(start), "openDirectory");

    co_await utils::delay(kHomeDelayMs);
    if (!alive) co_return;
    // The path is still empty when the stored directory could not be opened or has not answered
    // yet.
    if (directory.value().path.isEmpty()) utils::spawn(openDirectory(options.value().home), "openDirectory");
}

QCoro::Task<> FileController::close() {
    Alive alive(m_model.parent());
    auto ffi = alive.lock();
    if (!ffi) co_return;
    const QUuid sessionId = ffi->sessionId;
    // Both options are stored before the pane is blanked below; the other way round, the blank
    // values would be stored.
    auto storeDir = ffi->bridge().sessionPeerOption(sessionId, optionKey("dir"), directory.value().path);
    ffi.reset();
    co_await storeDir;
    if (!(ffi = alive.lock())) co_return;
    auto storeHidden = ffi->bridge().sessionPeerOption(sessionId, optionKey("show_hidden"),
                                                       options.value().showHidden ? QStringLiteral("Y") : QString());
    ffi.reset();
    co_await storeHidden;
    if (!alive) co_return;
    directory.set(FileDirectory{});
    options.set(DirectoryOptions{});
}

void FileController::sendFiles(const SelectedItems& items, const DirectoryData& destination) {
    // A selection made in the other pane is ignored without an error.
    if (items.isLocal != isLocal) return;
    auto ffi = m_model.parent().lock();
    if (!ffi || !ffi->instanceAlive()) return;
    const DirectoryData source = directoryData();
    const bool isRemote = !isLocal;
    const bool destinationIsWindows = destination.options.isWindows;
    const QString toPath = destination.directory.path;
    QList<Entry> directories;
    JobController& jobs = m_model.jobController;
    for (const Entry& entry : items.items.value()) {
        // The job is added before the name is checked, so that a refused entry still shows up as a
        // failed job with its reason.
        const int id = jobs.addTransferJob(entry, isRemote);
        if (isRemote && choosesItsOwnPath(entry.name, destinationIsWindows)) {
            VORN_WARN(kTarget, "refused to receive {}: invalid name", entry.path.toStdString());
            jobs.applyEvent(id, JobEvent::failed);
            const int index = jobs.getJob(id);
            jobs.jobTable.update([&](QList<JobProgress>& table) { table[index].err = QStringLiteral("invalid name"); });
            // A refused directory never reaches `directories`, so its empty subdirectories are not
            // created either.
            continue;
        }
        const QString to = PathUtil::join(toPath, entry.name, destinationIsWindows);
        // The source pane's choice: its hidden files are what the user sees being sent.
        (void)ffi->bridge().sessionSendFiles(ffi->sessionId, id, entry.path, to, 0, source.options.showHidden, isRemote,
                                             entry.isDirectory());
        VORN_INFO(kTarget, "path: {}, toPath: {}, to: {}", entry.path.toStdString(), toPath.toStdString(),
                  to.toStdString());
        if (entry.isDirectory()) directories.append(entry);
    }
    // Only a remote source is held to the version: a peer at 1.3.2 gets its transfers started
    // above but no pass over empty directories.
    if (isRemote && ffi->shell().versionCmp(ffi->ffiModel->pi->version, kEmptyDirsVersion) < 0) return;
    if (!directories.isEmpty())
        utils::spawn(sendEmptyDirs(std::move(directories), source, destination), "send empty dirs");
}

// Takes its arguments by value because it is spawned and goes on after sendFiles has returned.
QCoro::Task<> FileController::sendEmptyDirs(QList<Entry> entries, DirectoryData source, DirectoryData destination) {
    Alive alive(m_model.parent());
    for (const Entry& entry : entries) {
        QList<FileDirectory> emptyDirs;
        try {
            emptyDirs = co_await m_model.fileFetcher.readEmptyDirs(entry.path, isLocal, source.options.showHidden);
        } catch (const std::exception& e) {
            VORN_WARN(kTarget, "Failed to read empty dirs of {}: {}", entry.path.toStdString(), e.what());
            // One failed read ends the whole pass, including the directories still waiting in
            // `entries`.
            co_return;
        }
        if (!alive) co_return;
        for (const FileDirectory& dir : emptyDirs) {
            const std::optional<QString> path =
                PathUtil::getOtherSidePath(source.directory.path, dir.path, source.options.isWindows,
                                           destination.directory.path, destination.options.isWindows);
            if (!path) {
                VORN_WARN(kTarget, "empty dir {} lies outside {}: not created", dir.path.toStdString(),
                          source.directory.path.toStdString());
                continue;
            }
            // The directory is made on the side opposite the source, so a local source means a
            // remote target and isLocal serves as the isRemote argument.
            createDirWithRemote(*path, isLocal);
        }
    }
}

void FileController::createDirWithRemote(const QString& path, bool isRemote) {
    auto ffi = m_model.parent().lock();
    if (!ffi || !ffi->instanceAlive()) return;
    (void)ffi->bridge().sessionCreateDir(ffi->sessionId, JobID::next(*ffi), path, isRemote);
}

// Members are built in the order they are declared. m_parent comes last there, so the move happens
// after the fetcher and the job controller have taken their copies.
FileModel::FileModel(std::weak_ptr<FFI> parent)
    : fileFetcher(parent),
      jobController(parent),
      localController(*this, true),
      remoteController(*this, false),
      m_parent(std::move(parent)) {}

FileModel::~FileModel() { evtLoop.close(); }

void FileModel::onReady() { utils::spawn(readyPanes(), "FileModel::onReady"); }

QCoro::Task<> FileModel::readyPanes() {
    Alive alive(m_parent);
    evtLoop.onReady();
    co_await localController.onReady();
    if (!alive) co_return;
    co_await remoteController.onReady();
}

QCoro::Task<> FileModel::close() {
    Alive alive(m_parent);
    // The question loop is closed before the dialogs are dismissed and before the first wait.
    evtLoop.close();
    if (auto ffi = alive.lock(); ffi && ffi->instanceAlive()) ffi->shell().dismissAll();
    co_await localController.close();
    if (!alive) co_return;
    co_await remoteController.close();
}

void FileModel::refreshAll() { utils::spawn(refreshPanes(), "FileModel::refreshAll"); }

QCoro::Task<> FileModel::refreshPanes() {
    Alive alive(m_parent);
    co_await localController.refresh();
    if (!alive) co_return;
    co_await remoteController.refresh();
}

void FileModel::receiveFileDir(const QJsonObject& evt) {
    // The flag is compared as text: a JSON boolean false would not match. The fetcher below gets
    // the event for either side, as a pane may be waiting for it.
    if (evt.value(QStringLiteral("is_local")) == QJsonValue("false")) remoteController.initDirAndHome(evt);
    fileFetcher.tryCompleteTask(evt);
}

void FileModel::receiveEmptyDirs(const QJsonObject& evt) { fileFetcher.tryCompleteEmptyDirsTask(evt); }

void FileModel::postOverrideFileConfirm(const QJsonObject& evt) {
    evtLoop.pushEvent(std::make_shared<FileDialogEvent>(evt, m_parent));
}

}  // namespace quillmar::model
