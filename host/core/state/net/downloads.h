#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/state/net/proxy_settings.h"

namespace quillmar::core::state {

// The downloads of update packages, each on a thread of its own, into a directory that only
// this user can enter (mode 0700). A downloader lives until it is removed; its progress reads as
// {"total_size": int or null, "downloaded_size": int, "error": text (on failure)}.
class Downloads {
  public:
    Downloads(std::filesystem::path directory, std::function<ProxySettings()> proxy);
    // Stops what still runs and waits for the threads.
    ~Downloads();

    // Starts downloading `url`; answers the new downloader's ID.
    std::string start(const std::string& url);
    // The progress JSON, or "error:Downloader not found" once the downloader is gone.
    std::string data(const std::string& id);
    void cancel(const std::string& id);
    void remove(const std::string& id);
    // The downloaded file once the download finished without error.
    std::optional<std::filesystem::path> finishedFile(const std::string& id);
    // The same for the latest download of `url`.
    std::optional<std::filesystem::path> finishedFileOf(const std::string& url);

    static constexpr const char* kNotFound = "error:Downloader not found";

  private:
    struct Job {
        std::string url;
        std::filesystem::path file;
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        std::optional<int64_t> total;
        int64_t downloaded = 0;
        std::optional<std::string> error;
        bool finished = false;
        std::thread worker;
    };

    void run(const std::shared_ptr<Job>& job);

    std::filesystem::path m_directory;
    std::function<ProxySettings()> m_proxy;
    std::mutex m_mutex;
    uint64_t m_nextId = 1;
    std::map<std::string, std::shared_ptr<Job>> m_jobs;
    std::vector<std::shared_ptr<Job>> m_removed;  // joined at destruction
};

// The file name a download is stored under: the URL's last path segment without query, with
// only letters, digits, ".", "-" and "_" kept; "download" when nothing is left.
std::string downloadFileName(const std::string& url);

}  // namespace quillmar::core::state
