// The recording session core's file-transfer operations.
#include "tests/ui/models/support/session_core.h"

namespace quillmar::testing {

namespace {

// Stands in for the file-transfer side of a session without touching the disk. Operations that
// reply with no value go through recordFileOp, which logs the call, runs an optional hook and then
// accepts or refuses it. Operations that return data build their own reply from values and maps in
// s, keyed by path or option name. The session id is logged but does not select any state, so all
// sessions share the same answers.
std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// Answers the reply exactly once on either path, so callers must not use it again; the result
// tells whether the operation was accepted. Logging comes first, which means refused operations
// appear in the log too.
bool SessionCore::recordFileOp(const char* op, std::vector<std::string> args, core::Reply<void>& reply) {
    record(op, std::move(args));
    // The hook runs before failingOps is consulted, so a change it makes to that set already
    // applies to the current call.
    if (s.beforeReply) s.beforeReply(op);
    if (s.failingOps.contains(op)) {
        reply.error(core::kBadArgumentCode, std::string(op) + ": refused by the test");
        return false;
    }
    reply.ok();
    return true;
}

core::SyncResult<std::string> SessionCore::mainGetCommonSync(std::string key) {
    // Only the key transfer-job-id succeeds, and only while nextJobId is set. Anything else
    // returns an error carrying the key itself.
    if (key != "transfer-job-id" || !s.nextJobId) return vorn_common::Error{vorn_common::ErrorKind::Other, key};
    // Post-increment hands out the current number and stores the next: with nextJobId at 5 this
    // returns "5" and leaves 6.
    return std::to_string((*s.nextJobId)++);
}

void SessionCore::mainGetHomeDir(core::Reply<std::string> reply) { reply.ok(s.homeDir); }

void SessionCore::sessionGetPeerOption(core::Reply<std::string> reply, core::SessionId sessionId, std::string name) {
    record("session_get_peer_option", {sessionId.text(), name});
    // The lookup is by name alone, and an option that was not set reads as an empty string rather
    // than an error.
    auto it = s.options.find(name);
    reply.ok(it == s.options.end() ? std::string() : it->second);
}

// Success means the job was accepted, not that it ran; no job is stored in s.
void SessionCore::sessionAddJob(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, std::string path,
                                std::string to, int32_t fileNum, bool includeHidden, bool isRemote) {
    recordFileOp("session_add_job",
                 {sessionId.text(), std::to_string(actId), path, to, std::to_string(fileNum), flag(includeHidden),
                  flag(isRemote)},
                 reply);
}

void SessionCore::sessionCancelJob(core::Reply<void> reply, core::SessionId sessionId, int32_t actId) {
    recordFileOp("session_cancel_job", {sessionId.text(), std::to_string(actId)}, reply);
}

void SessionCore::sessionGetPlatform(core::Reply<std::string> reply, core::SessionId sessionId, bool isRemote) {
    record("session_get_platform", {sessionId.text(), flag(isRemote)});
    // The refusal check is repeated here because recordFileOp takes a reply without a value. The
    // beforeReply hook is therefore not run for this operation.
    if (s.failingOps.contains("session_get_platform")) {
        reply.error(core::kBadArgumentCode, "session_get_platform: refused by the test");
        return;
    }
    reply.ok(isRemote ? s.remotePlatform : s.localPlatform);
}

void SessionCore::sessionCreateDir(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, std::string path,
                                   bool isRemote) {
    recordFileOp("session_create_dir", {sessionId.text(), std::to_string(actId), path, flag(isRemote)}, reply);
}

// The log puts isRemote before showHidden, matching the parameter order; expected entries have to
// follow it, since both are plain true or false text.
void SessionCore::sessionReadDirToRemoveRecursive(core::Reply<void> reply, core::SessionId sessionId, int32_t actId,
                                                  std::string path, bool isRemote, bool showHidden) {
    recordFileOp("session_read_dir_to_remove_recursive",
                 {sessionId.text(), std::to_string(actId), path, flag(isRemote), flag(showHidden)}, reply);
}

void SessionCore::sessionReadLocalDirSync(core::Reply<std::string> reply, core::SessionId sessionId, std::string path,
                                          bool showHidden) {
    record("session_read_local_dir_sync", {sessionId.text(), path, flag(showHidden)});
    auto it = s.localDirs.find(path);
    // A path with no entry is an error here, with the path at the front of the message. An
    // existing but empty directory needs its own entry in localDirs.
    if (it == s.localDirs.end()) return reply.error(core::kInternalCode, path + ": No such file or directory");
    reply.ok(it->second);
}

void SessionCore::sessionReadLocalEmptyDirsRecursiveSync(core::Reply<std::string> reply, core::SessionId sessionId,
                                                         std::string path, bool includeHidden) {
    record("session_read_local_empty_dirs_recursive_sync", {sessionId.text(), path, flag(includeHidden)});
    auto it = s.localEmptyDirs.find(path);
    // Unlike the plain directory read, an unknown path is not an error: it replies with an empty
    // JSON array.
    reply.ok(it == s.localEmptyDirs.end() ? std::string("[]") : it->second);
}

// The reply only acknowledges the request and carries no listing, so a test has to supply the
// directory contents by some other route.
void SessionCore::sessionReadRemoteDir(core::Reply<void> reply, core::SessionId sessionId, std::string path,
                                       bool includeHidden) {
    recordFileOp("session_read_remote_dir", {sessionId.text(), path, flag(includeHidden)}, reply);
}

void SessionCore::sessionReadRemoteEmptyDirsRecursiveSync(core::Reply<void> reply, core::SessionId sessionId,
                                                          std::string path, bool includeHidden) {
    recordFileOp("session_read_remote_empty_dirs_recursive_sync", {sessionId.text(), path, flag(includeHidden)}, reply);
}

void SessionCore::sessionRemoveAllEmptyDirs(core::Reply<void> reply, core::SessionId sessionId, int32_t actId,
                                            std::string path, bool isRemote) {
    recordFileOp("session_remove_all_empty_dirs", {sessionId.text(), std::to_string(actId), path, flag(isRemote)},
                 reply);
}

// For act 4, path /a, file 2 on the remote side, the log holds the session text followed by 4, /a,
// 2, true.
void SessionCore::sessionRemoveFile(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, std::string path,
                                    int32_t fileNum, bool isRemote) {
    recordFileOp("session_remove_file",
                 {sessionId.text(), std::to_string(actId), path, std::to_string(fileNum), flag(isRemote)}, reply);
}

void SessionCore::sessionRenameFile(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, std::string path,
                                    std::string newName, bool isRemote) {
    recordFileOp("session_rename_file", {sessionId.text(), std::to_string(actId), path, newName, flag(isRemote)},
                 reply);
}

void SessionCore::sessionResumeJob(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, bool isRemote) {
    recordFileOp("session_resume_job", {sessionId.text(), std::to_string(actId), flag(isRemote)}, reply);
}

// Logs the same seven arguments as sessionAddJob in the same order, then isDir as an eighth.
void SessionCore::sessionSendFiles(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, std::string path,
                                   std::string to, int32_t fileNum, bool includeHidden, bool isRemote, bool isDir) {
    recordFileOp("session_send_files",
                 {sessionId.text(), std::to_string(actId), path, to, std::to_string(fileNum), flag(includeHidden),
                  flag(isRemote), flag(isDir)},
                 reply);
}

// The three flags are logged in parameter order: overriding file 2 of act 4 on upload without
// remembering gives 4, 2, true, false, true after the session text.
void SessionCore::sessionSetConfirmOverrideFile(core::Reply<void> reply, core::SessionId sessionId, int32_t actId,
                                                int32_t fileNum, bool needOverride, bool remember, bool isUpload) {
    recordFileOp("session_set_confirm_override_file",
                 {sessionId.text(), std::to_string(actId), std::to_string(fileNum), flag(needOverride), flag(remember),
                  flag(isUpload)},
                 reply);
}

}  // namespace quillmar::testing
