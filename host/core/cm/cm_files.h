#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/core/jobs/job_runner.h"
#include "host/core/peer/incoming_connection.h"
#include "host/core/peer/task_loop.h"

namespace quillmar::core::cm {

// What the file-transfer clients do with this machine's files, carried out for real in the one
// directory this machine offers them (`root`) and nowhere else: a path is read below the root
// ("/" is the root itself), and one that leaves it, also through a symbolic link, is refused,
// as is the root itself as the target of a removal or rename. The work runs on the job runner's
// transfer thread, in the order it arrived: a sent file goes through a temporary beside its
// destination and is renamed over it once whole. Each step that happened on the disk is
// reported as a "cm_file_transfer_log" event through `log` ("transfer", "remove", "create_dir",
// "rename" with the record's JSON text; paths are this machine's), and each action is answered
// to the client through its `Done`, on the transfer thread.
class CmFiles {
  public:
    using Log = std::function<void(const std::string& eventJson)>;
    using Done = std::function<void(const std::string& error)>;

    CmFiles(peer::Clock& clock, std::optional<std::filesystem::path> root, Log log);
    ~CmFiles();  // stop()

    void send(int32_t connId, peer::incoming::SendFile request, Done done);
    void remove(int32_t connId, int32_t job, const std::string& path, Done done);
    void createDir(int32_t connId, int32_t job, const std::string& path, Done done);
    void rename(int32_t connId, const std::string& path, const std::string& newName, Done done);
    // The connection ended: its transfers stop, each reported cancelled, and their temporaries go.
    // Every call hands its work to the transfer thread and returns at once.
    void endConnection(int32_t connId);

    // Blocks until nothing is left to do now (not from the transfer thread).
    void drain();
    void stop();

  private:
    struct Transfer {
        int32_t connId = 0;
        int32_t job = 0;
        std::string path;  // this machine's
        uint64_t size = 0;
        uint64_t finished = 0;
        bool overwrite = true;
        std::shared_ptr<peer::ByteStream> stream;
        Done done;
    };
    enum class Outcome { Running, Done, Cancelled, Failed };

    // The place below the root that a client's path names; the reason when there is none.
    vorn_common::Result<std::filesystem::path> place(const std::string& path, bool rootAllowed) const;
    // The runner's events of the transfers.
    void heard(const std::string& eventJson);
    void report(const Transfer& transfer, Outcome outcome, const std::string& error = {});
    void action(const char* key, const nlohmann::ordered_json& record);

    std::optional<std::filesystem::path> m_root;
    Log m_log;
    std::mutex m_mutex;                       // guards the members below
    std::map<int32_t, Transfer> m_transfers;  // by the runner's job ID
    int32_t m_lastRunnerJob = 0;

    // Last: its thread ends before the members its tasks use.
    jobs::JobRunner m_runner;
};

}  // namespace quillmar::core::cm
