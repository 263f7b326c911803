// The file-transfer operations of QuillmarCore's sessions: listings of both sides, transfer
// jobs, their questions and resumes, removal, renaming and new directories. The peer's side goes
// over the session's connection; this machine's side is read and written on the session's
// transfer thread, never on the worker.

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/jobs/local_files.h"
#include "host/core/ops/core_support.h"
#include "host/core/ops/quillmar_core.h"

namespace quillmar::core {
namespace {

using nlohmann::ordered_json;

// The platform the user interface presents for this machine: its paths are POSIX, like ours.
constexpr const char* kLocalPlatform = "Mac OS";

// File names on POSIX systems are plain bytes and need not be valid UTF-8. The default error
// handler would throw on such a name, so bad bytes are replaced with U+FFFD instead and the rest
// of the listing still gets through. The -1 keeps the text on one line, and false leaves non-ASCII
// letters unescaped.
std::string dumped(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Builds the event that tells how a local step ended. The numbers are written as text: job 7, file
// 2 gives {"name":"job_done","id":"7","file_num":"2"}. On failure the name is "job_error" and the
// error text is added as "err".
std::string jobEvent(int32_t job, int32_t fileNum, const vorn_common::Status& status) {
    ordered_json event;
    event["name"] = status.ok() ? "job_done" : "job_error";
    event["id"] = std::to_string(job);
    if (!status.ok()) event["err"] = status.error().text;
    event["file_num"] = std::to_string(fileNum);
    return dumped(event);
}

// The listing is put in as JSON text and not as a nested object, so the receiver parses "value" a
// second time. "is_local" is likewise the text "true" and not a boolean.
std::string localFileDir(const ordered_json& listing) {
    ordered_json event;
    event["name"] = "file_dir";
    event["value"] = dumped(listing);
    event["is_local"] = "true";
    return dumped(event);
}

}  // namespace

// The common gate of the file operations. When it returns nullptr the reply has already been
// answered with the reason, so the caller must return without touching it again. With remote set
// the session must also be logged in; without it, work on this machine's side goes ahead with no
// peer connected. The pointer belongs to the session and is not the caller's to free.
session::SessionFiles* QuillmarCore::filesOf(Reply<void>& reply, const std::shared_ptr<session::Session>& s,
                                             bool remote) {
    if (!live(reply, s)) return nullptr;
    if (!s->files()) {
        reply.error(kBadArgumentCode, std::string(reply.operation()) + ": not a file-transfer session");
        return nullptr;
    }
    if (remote && !s->loggedIn()) {
        reply.error(kBadArgumentCode, std::string(reply.operation()) + ": the session is not connected to a peer");
        return nullptr;
    }
    return s->files();
}

void QuillmarCore::sessionGetPlatform(Reply<std::string> reply, SessionId sessionId, bool isRemote) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    if (!isRemote) return reply.ok(std::string(kLocalPlatform));
    // A session without file transfer and one whose peer's platform is not known yet both end up
    // as nullopt and get the same error.
    auto platform = s->files() ? s->files()->platform() : std::nullopt;
    if (!platform)
        return reply.error(kBadArgumentCode, std::string(reply.operation()) + ": the peer has not logged in");
    reply.ok(*platform);
}

void QuillmarCore::sessionReadLocalDirSync(Reply<std::string> reply, SessionId sessionId, std::string path,
                                           bool showHidden) {
    // The checks are spelled out here because filesOf takes a Reply<void>, while this reply
    // carries text.
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    auto* files = s->files();
    if (!files) return reply.error(kBadArgumentCode, std::string(reply.operation()) + ": not a file-transfer session");
    // The reply moves into the task and is answered from the transfer thread once the directory
    // has been read, so a slow disk holds up neither the caller nor the worker. The lambda is
    // mutable because a captured reply would otherwise be const. The listing carries the id 0, as
    // it belongs to no job.
    files->local([reply = std::move(reply), path = std::move(path), showHidden]() mutable {
        auto entries = jobs::listDirectory(path, showHidden);
        if (!entries.ok()) return fail(reply, entries.error());
        reply.ok(dumped(jobs::listingJson(0, path, entries.value())));
    });
}

void QuillmarCore::sessionReadLocalEmptyDirsRecursiveSync(Reply<std::string> reply, SessionId sessionId,
                                                          std::string path, bool includeHidden) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    auto* files = s->files();
    if (!files) return reply.error(kBadArgumentCode, std::string(reply.operation()) + ": not a file-transfer session");
    files->local([reply = std::move(reply), path = std::move(path), includeHidden]() mutable {
        auto empty = jobs::emptyDirsUnder(path, includeHidden);
        if (!empty.ok()) return fail(reply, empty.error());
        auto list = ordered_json::array();
        // Each empty directory becomes a listing of its own with no entries. With none found the
        // reply is "[]", not an error.
        for (const auto& dir : empty.value()) list.push_back(jobs::listingJson(0, dir.string(), {}));
        reply.ok(dumped(list));
    });
}

void QuillmarCore::sessionReadRemoteDir(Reply<void> reply, SessionId sessionId, std::string path, bool includeHidden) {
    auto s = session(sessionId);
    if (!filesOf(reply, s, true)) return;
    // The ok that follows means the request was handed to the session; the listing is not part of
    // this reply. sessionReadRemoteEmptyDirsRecursiveSync works the same way.
    s->request(peer::request::ReadDir{std::move(path), includeHidden});
    reply.ok();
}

void QuillmarCore::sessionReadRemoteEmptyDirsRecursiveSync(Reply<void> reply, SessionId sessionId, std::string path,
                                                           bool includeHidden) {
    auto s = session(sessionId);
    if (!filesOf(reply, s, true)) return;
    s->request(peer::request::ReadEmptyDirs{std::move(path), includeHidden});
    reply.ok();
}

void QuillmarCore::sessionReadDirToRemoveRecursive(Reply<void> reply, SessionId sessionId, int32_t actId,
                                                   std::string path, bool isRemote, bool showHidden) {
    auto s = session(sessionId);
    // A login is needed when the directory is the peer's; a local one can be listed without it.
    auto* files = filesOf(reply, s, isRemote);
    if (!files) return;
    if (isRemote) {
        s->request(peer::request::ReadDirToRemove{actId, std::move(path), showHidden});
        return reply.ok();
    }
    reply.ok();
    // The reply has gone out by now, so the result travels as a "file_dir" event that carries
    // actId, by which the receiver matches it to its job. The task holds a bare pointer, so the
    // SessionFiles object must outlive the tasks queued on it.
    files->local([files, actId, path = std::move(path), showHidden] {
        // A local directory that cannot be read is answered as a remote one would be: not at all.
        auto listed = jobs::filesUnder(path, showHidden);
        if (listed.ok()) files->post(localFileDir(jobs::listingJson(actId, path, listed.value())));
    });
}

// Runs one step that has two forms: toPeer is the request for the peer's side, here the function
// for this machine's side, and isRemote decides which is used. An error reply means filesOf
// refused the step. An ok means it was passed on, not that it succeeded; a local step reports its
// end through jobEvent.
void QuillmarCore::runFileStep(Reply<void> reply, const SessionId& sessionId, bool isRemote, FileStep step) {
    auto s = session(sessionId);
    auto* files = filesOf(reply, s, isRemote);
    if (!files) return;
    reply.ok();
    // The cast drops what request returns, since this method returns void; the return keeps the
    // local branch below from running as well.
    if (isRemote) return void(s->request(std::move(step.toPeer)));
    // The step runs on the transfer thread, and its status is turned into "job_done" or
    // "job_error" there. The job and file numbers are copied into the task because step is gone by
    // the time it runs.
    files->local([files, job = step.job, fileNum = step.fileNum, here = std::move(step.here)] {
        files->post(jobEvent(job, fileNum, here()));
    });
}

void QuillmarCore::sessionRemoveFile(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path,
                                     int32_t fileNum, bool isRemote) {
    // Both forms are built whichever side is meant, so path is copied into each and must not be
    // moved into the first. Designated initialisers have to follow the order of FileStep's fields:
    // job, fileNum, toPeer, here.
    runFileStep(
        std::move(reply), sessionId, isRemote,
        {.job = actId, .fileNum = fileNum, .toPeer = peer::request::RemoveFile{actId, path, fileNum}, .here = [path] {
             return jobs::removeFile(path);
         }});
}

void QuillmarCore::sessionRemoveAllEmptyDirs(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path,
                                             bool isRemote) {
    // fileNum is left at FileStep's default, as the step concerns a directory and not one file of
    // a list; creating and renaming do the same.
    runFileStep(std::move(reply), sessionId, isRemote,
                {.job = actId, .toPeer = peer::request::RemoveEmptyDirs{actId, path}, .here = [path] {
                     return jobs::removeEmptyDirs(path);
                 }});
}

void QuillmarCore::sessionCreateDir(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path,
                                    bool isRemote) {
    runFileStep(std::move(reply), sessionId, isRemote,
                {.job = actId, .toPeer = peer::request::CreateDir{actId, path}, .here = [path] {
                     return jobs::createDirectory(path);
                 }});
}

void QuillmarCore::sessionRenameFile(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path,
                                     std::string newName, bool isRemote) {
    // The new name is handed on apart from the path; the two are not joined here for either side.
    runFileStep(std::move(reply), sessionId, isRemote,
                {.job = actId, .toPeer = peer::request::RenameFile{actId, path, newName}, .here = [path, newName] {
                     return jobs::renameEntry(path, newName);
                 }});
}

void QuillmarCore::startTransfer(Reply<void> reply, SessionId sessionId, const session::TransferRequest& request) {
    auto s = session(sessionId);
    // A transfer that starts at once needs a connected peer in either direction, because one end
    // of it is the peer's. A paused one is accepted before the login, and sessionResumeJob asks
    // for the login when it is to run.
    auto* files = filesOf(reply, s, !request.paused);
    if (!files) return;
    answer(reply, files->transfer(request));
}

void QuillmarCore::sessionSendFiles(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path,
                                    std::string to, int32_t fileNum, bool includeHidden, bool isRemote, bool) {
    // Whether the source is a directory is read from the source itself.
    startTransfer(std::move(reply), sessionId,
                  session::TransferRequest{.id = actId,
                                           .path = std::move(path),
                                           .to = std::move(to),
                                           .includeHidden = includeHidden,
                                           .fromPeer = isRemote,
                                           .fileNum = fileNum});
}

void QuillmarCore::sessionAddJob(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path,
                                 std::string to, int32_t fileNum, bool includeHidden, bool isRemote) {
    // Differs from sessionSendFiles in paused alone: the job is registered under actId and waits
    // until sessionResumeJob names the same id.
    startTransfer(std::move(reply), sessionId,
                  session::TransferRequest{.id = actId,
                                           .path = std::move(path),
                                           .to = std::move(to),
                                           .includeHidden = includeHidden,
                                           .fromPeer = isRemote,
                                           .fileNum = fileNum,
                                           .paused = true});
}

void QuillmarCore::sessionResumeJob(Reply<void> reply, SessionId sessionId, int32_t actId, bool) {
    auto s = session(sessionId);
    // The login is required whatever the job's direction, which makes up for the check that
    // startTransfer leaves out for paused jobs.
    auto* files = filesOf(reply, s, true);
    if (!files) return;
    answer(reply, files->resume(actId));
}

void QuillmarCore::sessionCancelJob(Reply<void> reply, SessionId sessionId, int32_t actId) {
    auto s = session(sessionId);
    // No login is asked for, so a job can still be cancelled after the peer has gone or before it
    // has connected. The reply is ok without regard to whether a job with this id was found.
    auto* files = filesOf(reply, s, false);
    if (!files) return;
    files->cancel(actId);
    reply.ok();
}

void QuillmarCore::sessionSetConfirmOverrideFile(Reply<void> reply, SessionId sessionId, int32_t actId, int32_t fileNum,
                                                 bool needOverride, bool remember, bool) {
    auto s = session(sessionId);
    auto* files = filesOf(reply, s, false);
    if (!files) return;
    // The job and file numbers name the question being answered. needOverride says whether to
    // replace the existing file, and remember is passed along with it. The status that
    // answerConflict returns becomes the reply.
    answer(reply, files->answerConflict(actId, fileNum, needOverride, remember));
}

}  // namespace quillmar::core
