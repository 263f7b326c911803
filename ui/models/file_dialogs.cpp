/*
 * Puts the questions of the file transfer panes to the user and turns the answers into calls to
 * the core. Overwrite questions pass through an event loop: the loop hands its remembered answer
 * to an event, overrideFileConfirm asks only when there is none, and an answer given "for all"
 * goes back to the loop until its queue is empty. Deleting works through the selected entries in
 * turn, lists directories first, and waits for the result of a file before it sends the next. The
 * dialogs and core calls are awaited without a strong reference to the session, so the code checks
 * after a wait that the session still exists before it goes on.
 */
#include "ui/models/file_dialogs.h"

#include <exception>
#include <string>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/file_event_values.h"
#include "ui/models/file_model.h"
#include "ui/models/path_util.h"
#include "ui/models/session_shell.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models::files";

std::string flagText(std::optional<bool> value) {
    if (!value) return "null";
    return *value ? "true" : "false";
}

// Takes its arguments by value because it can stay suspended while the user thinks. The strong
// reference is released before the wait, so an open question does not keep the session alive.
QCoro::Task<void> answerOverwrite(std::weak_ptr<FFI> owner, QJsonObject data, std::optional<bool> overrideConfirm,
                                  bool skip) {
    auto ffi = owner.lock();
    if (!ffi) co_return;
    FileModel* files = ffi->fileModel.get();
    ffi.reset();
    co_await files->overrideFileConfirm(std::move(data), overrideConfirm, skip);
}

// The window of a live session, or null: without it no question is put.
SessionShell* windowOf(const std::shared_ptr<FFI>& ffi) {
    return ffi && ffi->instanceAlive() ? &ffi->shell() : nullptr;
}

}  // namespace

FileDialogEvent::Callback FileDialogEvent::findCallback(const FileDialogType& type) const {
    // Other event types get an empty callback, so nothing is asked for them here.
    if (type != FileDialogType::overwrite) return {};
    // The answers are copied when the callback is made, not when it runs. onPreConsume therefore
    // has to fill them in first for a remembered answer to count.
    return [owner = m_owner, overrideConfirm = overrideConfirm, skip = skip](const QJsonObject& data) {
        return answerOverwrite(owner, data, overrideConfirm, skip);
    };
}

// Hands the loop's remembered answers to the event about to be handled, which is how one "for all"
// answer reaches the questions queued behind it.
QCoro::Task<void> FileDialogEventLoop::onPreConsume(const Event& event) {
    if (const auto* question = dynamic_cast<const FileDialogEvent*>(&event)) {
        question->overrideConfirm = overrideConfirm;
        question->skip = skip;
    }
    VORN_INFO(kTarget, "FileDialogEventLoop: consuming<jobId: {} overrideConfirm: {}, skip: {}>",
              event.data.value(QStringLiteral("id")).toString().toStdString(), flagText(overrideConfirm),
              skip ? "true" : "false");
    co_return;
}

// A remembered answer lasts for one run of questions. Once the queue is empty the next conflict is
// asked about again.
QCoro::Task<void> FileDialogEventLoop::onEventsClear() {
    overrideConfirm.reset();
    skip = false;
    co_return;
}

// Returns true to overwrite, false to cancel and an empty value to skip the file; without a window
// it is empty too. Whether the answer holds for all goes into overwriteAllAnswer, which is cleared
// first so that an earlier answer cannot leak into this one.
QCoro::Task<std::optional<bool>> FileModel::showFileConfirmDialog(QString title, QString text, bool identical) {
    overwriteAllAnswer = false;
    Alive alive(m_parent);
    auto ffi = alive.lock();
    SessionShell* window = windowOf(ffi);
    if (!window) co_return std::nullopt;
    ffi.reset();
    // Built before the wait: temporaries inside `co_await` are not safe on GCC 12.
    SessionShell::OverwriteQuestion question{.title = window->translate(title), .path = text, .identical = identical};
    auto asking = window->askOverwrite(std::move(question));
    const SessionShell::FileAnswer answer = co_await asking;
    // The model may have gone while the dialog was open, and the member below must not be written
    // then.
    if (!alive) co_return std::nullopt;
    overwriteAllAnswer = answer.forAll;
    co_return answer.choice;
}

// Settles one overwrite conflict. The three values of the answer lead to two paths: false cancels
// the whole job, while true and empty both go to the core, as overwrite and as skip of this one
// file.
QCoro::Task<> FileModel::overrideFileConfirm(QJsonObject evt, std::optional<bool> overrideConfirm, bool skip) {
    Alive alive(m_parent);
    std::optional<bool> answer = overrideConfirm;
    // An empty answer alone does not mean that the user was never asked, since skipping is stored
    // as empty too. The separate skip flag tells the two apart.
    if (!answer && !skip) {
        const QString path = evt.value(QStringLiteral("read_path")).toString();
        auto asking = showFileConfirmDialog(QStringLiteral("Overwrite"), path, file_event::flagOf(evt, "is_identical"));
        answer = co_await asking;
        if (!alive) co_return;
    }
    const int jobId = static_cast<int>(file_event::integerOf(evt, "id").value_or(0));
    if (answer == false) {
        // A negative index means that the job has no row any more, so there is nothing to cancel.
        if (jobController.getJob(jobId) >= 0) {
            co_await jobController.cancelJob(jobId);
            if (!alive) co_return;
            // The row shows the cancel as its word.
            jobController.updateJobStatus(
                jobId, {.state = nextJobState(JobState::none, JobType::transfer, JobEvent::cancelAnswer)});
        }
    } else {
        const bool needOverride = answer == true;
        // After "skip" for all, the answer is empty and skip becomes true. The next event then
        // opens no dialog and sends needOverride as false.
        if (overwriteAllAnswer) evtLoop.skip = !needOverride;
        auto ffi = alive.lock();
        if (!ffi || !ffi->instanceAlive()) co_return;
        auto call = ffi->bridge().sessionSetConfirmOverrideFile(
            ffi->sessionId, jobId, static_cast<int>(file_event::integerOf(evt, "file_num").value_or(0)), needOverride,
            overwriteAllAnswer, file_event::flagOf(evt, "is_upload"));
        ffi.reset();
        co_await call;
        if (!alive) co_return;
    }
    // Runs after both paths, so a cancel for all is remembered as well: the following events
    // arrive with false and cancel their jobs unasked.
    if (overwriteAllAnswer) evtLoop.overrideConfirm = answer;
}

// Sends the request and does not wait. Callers that need the outcome wait on resultWaiter with the
// same jobId.
void FileController::sendRemoveFile(const QString& path, int fileNum, int jobId) {
    auto ffi = m_model.parent().lock();
    if (!ffi || !ffi->instanceAlive()) return;
    (void)ffi->bridge().sessionRemoveFile(ffi->sessionId, jobId, path, fileNum, !isLocal);
}

// History entries containing the path are removed first, so the pane cannot go back into the
// deleted directory: deleting /a/b also drops /a/b/c.
void FileController::sendRemoveEmptyDir(const QString& path, int jobId) {
    history.update([&](QStringList& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [&](const QString& item) { return item.contains(path); }),
                   list.end());
    });
    auto ffi = m_model.parent().lock();
    if (!ffi || !ffi->instanceAlive()) return;
    (void)ffi->bridge().sessionRemoveAllEmptyDirs(ffi->sessionId, jobId, path, !isLocal);
}

// Deletes the selected entries one after another and refreshes the pane at the end. A selection
// made in the other pane is refused, because its paths belong to the other machine.
QCoro::Task<> FileController::removeAction(const SelectedItems& items) {
    removeAllAnswer = false;
    if (items.isLocal != isLocal) {
        VORN_WARN(kTarget, "Failed to removeFile, wrong files");
        co_return;
    }
    Alive alive(m_model.parent());
    // Works on a copy of the list, since the selection can change while the questions are open.
    const QList<Entry> entries = items.items.value();
    for (const Entry& entry : entries) {
        try {
            co_await removeEntry(entry, items.isLocal);
        } catch (const std::exception& e) {
            // The read of a directory failed: the action ends here, the pane as it was.
            VORN_WARN(kTarget, "remove error: {}", e.what());
            // When reading a directory throws, removeEntry does not get to close its loading box,
            // so it is closed here.
            if (auto ffi = alive.lock(); windowOf(ffi)) ffi->shell().dismissAll();
            co_return;
        }
        if (!alive) co_return;
    }
    co_await refresh();
}

// Works out which files an entry stands for and opens the job row for them. A plain file stands
// for itself, and a directory is read recursively; drives are never deleted.
QCoro::Task<> FileController::removeEntry(Entry entry, bool local) {
    Alive alive(m_model.parent());
    auto ffi = alive.lock();
    if (!ffi || !ffi->instanceAlive() || entry.isDrive()) co_return;
    const int readId = JobID::next(*ffi);
    QList<Entry> files{entry};
    if (entry.isDirectory()) {
        SessionShell& window = ffi->shell();
        window.showLoading(window.translate(QStringLiteral("Waiting")), {});
        ffi.reset();
        FileDirectory listing = co_await m_model.fileFetcher.fetchDirectoryRecursiveToRemove(readId, entry.path, local);
        if (!(ffi = alive.lock()) || !ffi->instanceAlive()) co_return;
        // The paths are built from the listing's own path, so an empty one is filled in before
        // format runs.
        if (listing.path.isEmpty()) listing.path = entry.path;
        listing.format(options.value().isWindows);
        ffi->shell().dismissAll();
        files = listing.entries;
    }
    ffi.reset();
    JobController& jobs = m_model.jobController;
    // Only a directory can get here, because a plain file puts itself in the list.
    if (files.isEmpty()) {
        const int rowId = jobs.addDeleteDirJob(entry, !isLocal, 0);
        SessionShell::FileAnswer answer;
        if ((ffi = alive.lock()) && windowOf(ffi)) {
            SessionShell& window = ffi->shell();
            ffi.reset();
            SessionShell::RemoveQuestion question{
                .title = window.translate(QStringLiteral("Are you sure you want to delete this empty directory?")),
                .text = entry.name};
            auto asking = window.askRemove(std::move(question));
            answer = co_await asking;
            if (!alive) co_return;
        }
        // A refusal still has to end the row that was added before the question.
        if (answer.choice == true)
            sendRemoveEmptyDir(entry.path, rowId);
        else
            jobs.updateJobStatus(rowId, {.state = JobState::done});
        co_return;
    }
    // The row is created with the number of files found, which removeFilesOf later uses as the end
    // position.
    const int rowId = entry.isDirectory() ? jobs.addDeleteDirJob(entry, !isLocal, static_cast<int>(files.size()))
                                          : jobs.addDeleteFileJob(entry, !isLocal);
    co_await removeFilesOf(entry, files, rowId);
}

// Asks about each file in turn and deletes those agreed to. The "for all" choice is offered for
// directories only; it ends the questions, either by deleting the rest or by closing the row.
QCoro::Task<> FileController::removeFilesOf(Entry entry, QList<Entry> files, int jobId) {
    Alive alive(m_model.parent());
    JobController& jobs = m_model.jobController;
    const qsizetype n = files.size();
    const bool isDirectory = entry.isDirectory();
    // Kept as text because the result carries file_num as a string. With three files this is "2".
    const QString lastFile = QString::number(n - 1);
    const QString title = entry.isDirectory() ? QStringLiteral("Not an empty directory")
                                              : QStringLiteral("Are you sure you want to delete this file?");
    for (qsizetype i = 0; i < n; ++i) {
        SessionShell::FileAnswer answer;
        if (auto ffi = alive.lock(); windowOf(ffi)) {
            SessionShell& window = ffi->shell();
            ffi.reset();
            QString shownTitle = window.translate(title);
            // The counter starts at 1 for the reader: the second of three files shows " (2/3)".
            if (n >= 2) shownTitle += QStringLiteral(" (%1/%2)").arg(i + 1).arg(n);
            QString text = files[i].path;
            if (isDirectory)
                text = window.translate(QStringLiteral("Are you sure you want to delete the file of this directory?")) +
                       QStringLiteral("\n\n\n") + text;
            SessionShell::RemoveQuestion question{.title = shownTitle, .text = text, .withForAll = isDirectory};
            auto asking = window.askRemove(std::move(question));
            answer = co_await asking;
            if (!alive) co_return;
            if (isDirectory) removeAllAnswer = answer.forAll;
        }
        const bool ok = answer.choice == true;
        try {
            if (ok) {
                sendRemoveFile(files[i].path, static_cast<int>(i), jobId);
                // Waits for the core's result before the next question, so one delete of this job
                // is under way at a time.
                const QJsonObject result = co_await jobs.resultWaiter.start(jobId);
                if (!alive) co_return;
                // The directory itself goes only after its last file was deleted. If the user
                // declines that last file, no request for the directory is sent.
                if (isDirectory && result.value(QStringLiteral("file_num")) == QJsonValue(lastFile))
                    sendRemoveEmptyDir(entry.path, jobId);
            } else {
                // A declined file just moves the row's position on; the job continues.
                jobs.updateJobStatus(jobId, {.fileNum = static_cast<int>(i)});
            }
            if (removeAllAnswer && ok) {
                co_await removeRemainingFiles(entry, files, i + 1, jobId);
                co_return;
            }
            // "No" for all: the files left are not touched, and the row jumps to the end and is
            // marked done.
            if (removeAllAnswer) {
                jobs.updateJobStatus(jobId, {.fileNum = static_cast<int>(n), .state = JobState::done});
                co_return;
            }
        } catch (const std::exception& e) {
            // A failed delete is logged and the loop goes on with the next file, unless the
            // session ended meanwhile.
            VORN_WARN(kTarget, "remove error: {}", e.what());
            if (!alive) co_return;
        }
    }
}

// Deletes the files from the given index on without asking, still one result at a time. If "for
// all" was chosen on the last file, the index equals the size and the loop does nothing;
// removeFilesOf has then handled the directory already.
QCoro::Task<> FileController::removeRemainingFiles(Entry entry, QList<Entry> files, qsizetype from, int jobId) {
    Alive alive(m_model.parent());
    const QString lastFile = QString::number(files.size() - 1);
    for (qsizetype j = from; j < files.size(); ++j) {
        sendRemoveFile(files[j].path, static_cast<int>(j), jobId);
        const QJsonObject result = co_await m_model.jobController.resultWaiter.start(jobId);
        if (!alive) co_return;
        if (entry.isDirectory() && result.value(QStringLiteral("file_num")) == QJsonValue(lastFile))
            sendRemoveEmptyDir(entry.path, jobId);
    }
}

// Asks for a new name and sends the rename when it differs from the old one. The check runs in the
// dialog while the user types, so it captures copies of what it needs.
QCoro::Task<> FileController::renameAction(Entry entry, bool local) {
    Alive alive(m_model.parent());
    auto ffi = alive.lock();
    SessionShell* window = windowOf(ffi);
    if (!window) co_return;
    ffi.reset();
    const bool isWindows = options.value().isWindows;
    QStringList names;
    // Taken from the directory shown when the dialog opens; changes made later are not seen by the
    // check.
    for (const Entry& e : directory.value().entries) names.append(e.name);
    const QString invalid = window->translate(entry.entryKind > 2 ? QStringLiteral("Invalid file name")
                                                                  : QStringLiteral("Invalid folder name"));
    const QString exists = window->translate(QStringLiteral("Already exists"));
    const QString oldName = entry.name;
    auto check = [=](const QString& text) -> SessionShell::NameCheck {
        // The unchanged name is tested before the list of names. In the other order an entry would
        // be reported as a duplicate of itself.
        if (text.isEmpty() || text == oldName) return {.close = true};
        if (names.contains(text)) return {.error = exists};
        if (!PathUtil::validName(text, isWindows)) return {.error = invalid};
        return {.close = true};
    };
    SessionShell::NameQuestion question{.title = window->translate(QStringLiteral("Rename")),
                                        .label = window->translate(QStringLiteral("Rename")) + u' ' + entry.name,
                                        .name = entry.name,
                                        .check = check};
    auto asking = window->askName(std::move(question));
    const std::optional<QString> name = co_await asking;
    // The dialog also closes on an empty or unchanged name, which counts as "no rename" here, like
    // a cancel.
    if (!name || name->isEmpty() || *name == oldName) co_return;
    if (!(ffi = alive.lock()) || !ffi->instanceAlive()) co_return;
    auto call = ffi->bridge().sessionRenameFile(ffi->sessionId, JobID::next(*ffi), entry.path, *name, !local);
    ffi.reset();
    co_await call;
}

// Finishes as soon as the request is handed on, so awaiting it does not mean that the directory
// exists.
QCoro::Task<> FileController::createDir(QString path) {
    createDirWithRemote(path, !isLocal);
    co_return;
}

QCoro::Task<> FileController::createFolderAction() {
    Alive alive(m_model.parent());
    auto ffi = alive.lock();
    SessionShell* window = windowOf(ffi);
    if (!window) co_return;
    ffi.reset();
    const bool isWindows = options.value().isWindows;
    const QString invalid = window->translate(QStringLiteral("Invalid folder name"));
    SessionShell::NameQuestion question{.title = window->translate(QStringLiteral("Create Folder")),
                                        .label = window->translate(QStringLiteral("Please enter the folder name")),
                                        .name = QString(),
                                        .check = [=](const QString& text) -> SessionShell::NameCheck {
                                            // Empty text shows no error but does not close the
                                            // dialog either, unlike in renameAction, because there
                                            // is no old name to fall back on.
                                            if (text.isEmpty()) return {};
                                            if (!PathUtil::validName(text, isWindows)) return {.error = invalid};
                                            return {.close = true};
                                        }};
    auto asking = window->askName(std::move(question));
    const std::optional<QString> name = co_await asking;
    if (!name || !alive) co_return;
    // The directory is read after the answer, so the folder is created in the one the pane shows
    // at that moment.
    const QString path = PathUtil::join(directory.value().path, *name, isWindows);
    co_await createDir(path);
}

}  // namespace quillmar::model
