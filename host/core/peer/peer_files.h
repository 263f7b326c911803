#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/core/jobs/local_files.h"
#include "host/core/peer/file_sandbox.h"
#include "host/core/peer/peer_link.h"
#include "host/core/peer/peer_messages.h"

namespace quillmar::core::peer {

// The peer's files: its sandbox (FileSandbox, from the fixture's "files") and its side of the
// file-transfer sessions. It answers listings ("file_dir", "empty_dirs"), removes, renames and
// makes directories ("job_done", "job_error") and moves the bytes of transfers through each
// call's credit window: reading a file into the stream, or writing the stream into a temporary
// that is fsynced and renamed over the file at the end. A request for a place outside the
// sandbox, or a listing of a directory that is not there, is answered with nothing and kept in
// the state's "refused" rows; a transfer's call gets the error instead. Only logged-in
// connections are served. Everything runs on the peer's thread.
class PeerFiles {
  public:
    explicit PeerFiles(PeerContext& context);
    ~PeerFiles();

    void readDir(Link& link, const request::ReadDir& r);
    void readEmptyDirs(Link& link, const request::ReadEmptyDirs& r);
    void readDirToRemove(Link& link, const request::ReadDirToRemove& r);
    void removeFile(Link& link, const request::RemoveFile& r);
    void removeEmptyDirs(Link& link, const request::RemoveEmptyDirs& r);
    void createDir(Link& link, const request::CreateDir& r);
    void renameFile(Link& link, const request::RenameFile& r);
    void listFiles(Link& link, const request::ListFiles& r);
    void probeFile(Link& link, const request::ProbeFile& r);
    void inspectFile(Link& link, const request::InspectFile& r);
    void readChunks(Link& link, const request::ReadChunks& r);
    void writeChunks(Link& link, const request::WriteChunks& r);
    void stopTransfer(Link& link, const request::StopTransfer& r);
    // The connection went away: its transfers stop, temporaries kept for a resume.
    void closeLink(Link& link);
    // Holds every transfer after its current chunk (the test control's "pause_transfers").
    void pause(bool paused);

    // "files": {"paused", "jobs": [{"id", "session", "file", "bytes", "paused", "direction"}],
    // "refused": [{"session", "op", "path"}]} (the latest 256 refusals).
    void writeState(nlohmann::json& state) const;

  private:
    struct Transfer;
    using Key = std::pair<InputSource, uint64_t>;  // the link and the session's call number

    bool serves(const Link& link) const;
    std::optional<std::filesystem::path> place(Link& link, const char* op, const std::string& path);
    void refuse(Link& link, const char* op, const std::string& path);
    // The bytes the hostile fixture gives a path that ends in one of its names.
    std::optional<std::string> hostileBytes(const std::string& path) const;
    void done(Link& link, int32_t job, int32_t fileNum, const vorn_common::Status& status);
    void step(Key key);
    void readStep(Key key, Transfer& transfer, Link& link);
    void writeStep(Key key, Transfer& transfer, Link& link);
    // Runs step(key) again on the peer's thread (from a stream's wake, on any thread).
    std::function<void()> wakeFor(Key key);
    void after(Key key, bool chunkDone);
    void endTransfer(Key key);

    PeerContext& m_context;
    std::optional<FileSandbox> m_sandbox;
    std::map<Key, std::unique_ptr<Transfer>> m_transfers;
    std::deque<nlohmann::json> m_refused;
    bool m_paused = false;
};

}  // namespace quillmar::core::peer
