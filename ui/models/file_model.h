#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/models/file_dialogs.h"
#include "ui/models/file_fetcher.h"
#include "ui/models/file_listing.h"
#include "ui/models/job_controller.h"
#include "ui/utils/event_loop/base_event_loop.h"
#include "ui/utils/observable.h"

namespace quillmar::model {

class FFI;
class FileModel;

// The options of one pane.
struct DirectoryOptions {
    // Empty until known.
    QString home{};
    bool showHidden = false;
    // The pane's file system uses Windows paths.
    bool isWindows = false;

    void clear() { *this = DirectoryOptions{}; }
    bool operator==(const DirectoryOptions&) const = default;
};

// One pane's options and listing at one moment: what a pane hands to the other pane's operations.
struct DirectoryData {
    DirectoryOptions options;
    FileDirectory directory;
};

// The selection of one pane.
class SelectedItems {
  public:
    explicit SelectedItems(bool local) : isLocal(local) {}

    const bool isLocal;
    utils::Observable<QList<Entry>> items;

    // Ignores a drive and an entry already selected; else appends.
    void add(const Entry& entry);
    void remove(const Entry& entry);
    void clear() { items.set({}); }
    // Every entry of `entries`, in their order, drives included.
    void selectAll(const QList<Entry>& entries) { items.set(entries); }
    // Something is selected that is not a drive.
    bool valid() const;
};

enum class SortOrder { ascending, descending };

struct OpenOptions {
    // Opening from the history: the directory left is not recorded.
    bool isBack = false;
};

// One pane of a file-transfer session: its listing, options, back history, sort and selection,
// and the operations on them. Views observe the observable members.
class FileController {
  public:
    FileController(FileModel& model, bool local);

    const bool isLocal;
    utils::Observable<DirectoryOptions> options;
    utils::Observable<FileDirectory> directory;
    utils::Observable<QStringList> history;
    utils::Observable<SortBy> sortKey{SortBy::name};
    SortOrder order = SortOrder::ascending;
    SelectedItems selectedItems;
    // "Do this for all conflicts" of the remove questions; lives for one remove action.
    bool removeAllAnswer = false;

    // Opens `path` ("." refreshes, ".." goes to the parent); a failure is logged and the pane
    // keeps its listing.
    QCoro::Task<> openDirectory(QString path, OpenOptions open = {});
    QCoro::Task<> refresh();
    QCoro::Task<> goToParentDirectory();
    QCoro::Task<> goBack();
    QCoro::Task<> goToHomeDirectory();
    void pushHistory();
    QString homePath() const { return options.value().home; }
    void setHomePath(const QString& home);
    QCoro::Task<> toggleShowHidden();
    // Stores the key and the order and re-sorts the listing in place.
    void changeSortStyle(SortBy key, SortOrder sortOrder = SortOrder::ascending);
    DirectoryData directoryData() const { return {options.value(), directory.value()}; }
    // The other pane's data.
    DirectoryData otherPaneData() const;
    // The remote pane's part of a "file_dir" event: a job's totals, or the first listing that
    // teaches the pane its home.
    void initDirAndHome(const QJsonObject& evt);

    QCoro::Task<> onReady();
    QCoro::Task<> close();

    // One transfer job per selected entry of this pane into the other pane's directory; then the
    // empty directories under the selected directories are made on the other side.
    void sendFiles(const SelectedItems& items, const DirectoryData& destination);
    void createDirWithRemote(const QString& path, bool isRemote);

    // The remove, rename and create-folder flows (file_dialogs.cpp).
    QCoro::Task<> removeAction(const SelectedItems& items);
    QCoro::Task<> renameAction(Entry entry, bool local);
    QCoro::Task<> createDir(QString path);
    // The Create Folder dialog: asks the name and creates it in the current directory.
    QCoro::Task<> createFolderAction();
    void sendRemoveFile(const QString& path, int fileNum, int jobId);
    void sendRemoveEmptyDir(const QString& path, int jobId);

  private:
    QCoro::Task<> sendEmptyDirs(QList<Entry> entries, DirectoryData source, DirectoryData destination);
    QCoro::Task<> removeEntry(Entry entry, bool local);
    QCoro::Task<> removeFilesOf(Entry entry, QList<Entry> files, int jobId);
    QCoro::Task<> removeRemainingFiles(Entry entry, QList<Entry> files, qsizetype from, int jobId);
    QString optionKey(const char* what) const;

    FileModel& m_model;
};

// Everything of one file-transfer session: both panes, the directory reader, the job table and
// the queue of overwrite questions. Owned by the session object; every way back to it is weak.
class FileModel {
  public:
    explicit FileModel(std::weak_ptr<FFI> parent);
    ~FileModel();
    FileModel(const FileModel&) = delete;
    FileModel& operator=(const FileModel&) = delete;

    std::weak_ptr<FFI> parent() const { return m_parent; }
    FileController& otherPane(const FileController& pane) {
        return &pane == &localController ? remoteController : localController;
    }

    FileFetcher fileFetcher;
    JobController jobController;
    FileController localController;
    FileController remoteController;
    FileDialogEventLoop evtLoop;
    // "Do this for all conflicts" of the overwrite question.
    bool overwriteAllAnswer = false;

    // Starts the question loop, then readies the local pane and then the remote one; not awaited.
    void onReady();
    // Stops the question loop, dismisses the session's dialogs and stores both panes' state.
    QCoro::Task<> close();
    // Refreshes the local pane and then the remote one; not awaited.
    void refreshAll();

    void receiveFileDir(const QJsonObject& evt);
    void receiveEmptyDirs(const QJsonObject& evt);
    void postOverrideFileConfirm(const QJsonObject& evt);
    // Answers one overwrite question (file_dialogs.cpp).
    QCoro::Task<> overrideFileConfirm(QJsonObject evt, std::optional<bool> overrideConfirm, bool skip);
    // The overwrite dialog: OK true, Skip none, Cancel false; none without a window.
    QCoro::Task<std::optional<bool>> showFileConfirmDialog(QString title, QString text, bool identical);

  private:
    QCoro::Task<> readyPanes();
    QCoro::Task<> refreshPanes();

    std::weak_ptr<FFI> m_parent;
};

}  // namespace quillmar::model
