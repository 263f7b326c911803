/*
 * Runs each download on its own thread and lets other threads poll, cancel or remove it by ID. The
 * worker streams the response into a file through curl callbacks and records progress, then the
 * outcome, in its job. One mutex guards the job lists and another in each job guards its progress;
 * the two are not held together here. Cancelling only raises an atomic flag that the progress
 * callback reads. Removed jobs are kept until destruction, which joins their threads.
 */
#include "host/core/state/net/downloads.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>

#include <nlohmann/json.hpp>

#include "host/core/state/net/curl_proxy.h"
#include "host/core/state/net/http_client.h"
#include "host/core/state/stores/locked_file.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::state {
namespace {

struct Sink {
    std::FILE* file = nullptr;
    std::function<bool(int64_t, int64_t)> progress;  // false stops the transfer
};

size_t onData(char* data, size_t size, size_t count, void* user) {
    // fwrite counts items while curl expects bytes, hence the multiplication. A short write
    // returns less than curl offered, and curl then aborts the transfer.
    return std::fwrite(data, size, count, static_cast<Sink*>(user)->file) * size;
}

int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    // A non-zero answer makes curl abort, so the meaning of the callback's bool is turned round
    // here.
    return static_cast<Sink*>(user)->progress(total, now) ? 0 : 1;
}

}  // namespace

std::string downloadFileName(const std::string& url) {
    // "a/b/app%201.zip?x=1" is cut at "?", leaves the segment "app%201.zip" and ends as
    // "app201.zip", since "%" is dropped and not decoded.
    std::string path = url.substr(0, url.find_first_of("?#"));
    auto slash = path.rfind('/');
    std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name;
    for (unsigned char c : segment)
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') name += static_cast<char>(c);
    // Names made only of dots are replaced because "." and ".." would refer to directories.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) return "download";
    return name;
}

Downloads::Downloads(std::filesystem::path directory, std::function<ProxySettings()> proxy)
    : m_directory(std::move(directory)), m_proxy(std::move(proxy)) {}

Downloads::~Downloads() {
    std::vector<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, job] : m_jobs) jobs.push_back(job);
        jobs.insert(jobs.end(), m_removed.begin(), m_removed.end());
        m_jobs.clear();
        m_removed.clear();
    }
    // All jobs are flagged before the first join, so they wind down side by side instead of one
    // after another.
    for (auto& job : jobs) job->cancelled = true;
    for (auto& job : jobs)
        if (job->worker.joinable()) job->worker.join();
}

std::string Downloads::start(const std::string& url) {
    ensureCurl();
    auto job = std::make_shared<Job>();
    job->url = url;
    std::string id;
    {
        std::lock_guard lock(m_mutex);
        id = std::to_string(m_nextId++);
        // The ID is a directory of its own, so two downloads of the same URL do not collide.
        job->file = m_directory / id / downloadFileName(url);
        m_jobs[id] = job;
    }
    // Started after the job is in the map; the thread holds its own share of the job, which keeps
    // it alive after removal.
    job->worker = std::thread([this, job] { run(job); });
    return id;
}

void Downloads::run(const std::shared_ptr<Job>& job) {
    auto fail = [&](const std::string& message) {
        std::lock_guard lock(job->mutex);
        job->error = message;
        job->finished = true;
    };
    if (auto made = makePrivateDirectory(job->file.parent_path()); !made.ok()) return fail(made.error().text);
    // A new file that only this user can read (an update package may be private to the account).
    int fd = ::open(job->file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!file) {
        // When fdopen fails it has not taken over the descriptor, so it is closed here; otherwise
        // fclose closes it.
        if (fd >= 0) ::close(fd);
        return fail("cannot create the download file");
    }
    // The sink lives on this stack frame, which is enough because curl_easy_perform returns only
    // when the transfer is over.
    Sink sink{file, [&](int64_t total, int64_t now) {
                  std::lock_guard lock(job->mutex);
                  // curl reports 0 while the size is unknown, so the total stays unset and reads
                  // as null.
                  if (total > 0) job->total = total;
                  job->downloaded = now;
                  return !job->cancelled.load();
              }};
    CURL* curl = curl_easy_init();
    if (!curl) {
        std::fclose(file);
        return fail("cannot create an HTTP transfer");
    }
    curl_easy_setopt(curl, CURLOPT_URL, job->url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // Keeps curl from using signals for timeouts, which is needed with transfers on several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Without this, the body of an error reply such as 404 would be saved as if it were the
    // package.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30'000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // curl calls the progress function only when this is switched off, and cancelling depends on
    // that call.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
    // The settings are asked for on the worker just before the transfer; without a provider the
    // empty address means a direct connection.
    ProxySettings proxy = m_proxy ? m_proxy() : ProxySettings{};
    if (auto proxied = useProxy(curl, proxy); !proxied.ok()) {
        curl_easy_cleanup(curl);
        std::fclose(file);
        return fail(proxied.error().text);
    }
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Closing flushes buffered data, so a full disk may show only here. It comes before the job is
    // marked finished, so the path is not handed out while data is still unwritten.
    bool closed = std::fclose(file) == 0;
    std::lock_guard lock(job->mutex);
    job->finished = true;
    // Cancellation is tested first because it also makes curl return an error, whose text would
    // hide the reason. A clean transfer of 500 bytes with unknown size ends with a total of 500.
    if (job->cancelled)
        job->error = "cancelled";
    else if (rc != CURLE_OK)
        job->error = curl_easy_strerror(rc);
    else if (!closed)
        job->error = "cannot write the download file";
    else if (!job->total)
        job->total = job->downloaded;
}

std::string Downloads::data(const std::string& id) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_jobs.find(id);
        if (it == m_jobs.end()) return kNotFound;
        job = it->second;
    }
    std::lock_guard lock(job->mutex);
    nlohmann::ordered_json out;
    out["total_size"] = job->total ? nlohmann::ordered_json(*job->total) : nlohmann::ordered_json(nullptr);
    out["downloaded_size"] = job->downloaded;
    if (job->error) out["error"] = *job->error;
    return out.dump();
}

void Downloads::cancel(const std::string& id) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_jobs.find(id); it != m_jobs.end()) it->second->cancelled = true;
}

void Downloads::remove(const std::string& id) {
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(id);
    if (it == m_jobs.end()) return;
    it->second->cancelled = true;
    std::error_code ec;
    std::filesystem::remove_all(it->second->file.parent_path(), ec);
    // The worker may still be running, and destroying a joinable std::thread ends the process, so
    // the job is parked here for the destructor to join.
    m_removed.push_back(it->second);
    m_jobs.erase(it);
}

std::optional<std::filesystem::path> Downloads::finishedFileOf(const std::string& url) {
    std::string latest;
    {
        std::lock_guard lock(m_mutex);
        uint64_t newest = 0;
        for (const auto& [id, job] : m_jobs) {
            // IDs are compared as numbers because the map sorts them as text, where "10" comes
            // before "9".
            uint64_t number = std::stoull(id);
            if (job->url == url && number > newest) {
                newest = number;
                latest = id;
            }
        }
    }
    if (latest.empty()) return std::nullopt;
    // The lock is released by now, as the call takes the same mutex again. Only the newest
    // download of the URL counts: if it failed or still runs, an older finished one is not used.
    return finishedFile(latest);
}

std::optional<std::filesystem::path> Downloads::finishedFile(const std::string& id) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_jobs.find(id);
        if (it == m_jobs.end()) return std::nullopt;
        job = it->second;
    }
    std::lock_guard lock(job->mutex);
    if (!job->finished || job->error) return std::nullopt;
    return job->file;
}

}  // namespace quillmar::core::state
