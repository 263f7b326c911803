/*
 * Stores each peer's list of jobs as a JSON array and merges new jobs into what is already there.
 * keep reads the peer's file, appends the jobs it lacks and replaces the file through a temporary;
 * take reads the same file and then removes it. Both hold m_mutex from the read to the last
 * change, so two threads sharing the object cannot lose each other's jobs. The helpers that name
 * and read the file take no lock themselves and count on their caller for it.
 */
#include "host/core/jobs/unfinished_jobs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "host/core/jobs/local_files.h"
#include "host/core/state/stores/locked_file.h"

namespace quillmar::core::jobs {

namespace fs = std::filesystem;

nlohmann::ordered_json unfinishedJson(const UnfinishedJob& job) {
    nlohmann::ordered_json value;
    value["remote"] = job.remote;
    value["to"] = job.to;
    value["show_hidden"] = job.showHidden;
    value["file_num"] = job.fileNum;
    value["is_remote"] = job.isRemote;
    return value;
}

fs::path UnfinishedJobs::fileOf(const std::string& peerId) const {
    // Letters, digits, "-" and "_" of the ID name the file; anything else becomes "_".
    std::string name;
    // The unsigned char matters, as std::isalnum is undefined for negative values. "ab 1@x" gives
    // "ab_1_x.json", and an empty ID gives "peer.json".
    for (unsigned char c : peerId) name += std::isalnum(c) || c == '-' || c == '_' ? char(c) : '_';
    return m_dir / ((name.empty() ? std::string("peer") : name) + ".json");
}

// A file that is missing, unreadable or not a JSON array gives an empty list, not an error. The
// parser is told not to throw, and its discarded value fails the array test.
std::vector<UnfinishedJob> UnfinishedJobs::read(const fs::path& file) const {
    std::vector<UnfinishedJob> jobs;
    auto content = state::readWholeFile(file);
    if (!content.ok() || !content.value()) return jobs;
    auto list = nlohmann::json::parse(*content.value(), nullptr, false);
    if (!list.is_array()) return jobs;
    for (const auto& item : list) {
        if (!item.is_object()) continue;
        // An entry counts only if all five fields are present with the right type; otherwise it
        // alone is skipped and the rest are still read.
        auto remote = item.find("remote"), to = item.find("to"), hidden = item.find("show_hidden"),
             num = item.find("file_num"), isRemote = item.find("is_remote");
        if (remote == item.end() || !remote->is_string() || to == item.end() || !to->is_string() ||
            hidden == item.end() || !hidden->is_boolean() || num == item.end() || !num->is_number_integer() ||
            isRemote == item.end() || !isRemote->is_boolean())
            continue;
        jobs.push_back({remote->get<std::string>(), to->get<std::string>(), hidden->get<bool>(), num->get<int32_t>(),
                        isRemote->get<bool>()});
    }
    return jobs;
}

std::vector<UnfinishedJob> UnfinishedJobs::take(const std::string& peerId) {
    std::lock_guard lock(m_mutex);
    auto file = fileOf(peerId);
    auto jobs = read(file);
    ::unlink(file.c_str());
    return jobs;
}

vorn_common::Status UnfinishedJobs::keep(const std::string& peerId, const std::vector<UnfinishedJob>& jobs) {
    // Returning early leaves the stored jobs as they are and makes no directory.
    if (jobs.empty()) return {};
    std::lock_guard lock(m_mutex);
    // An existing directory is fine. mkdir makes only the last level, so the parent must already
    // exist.
    if (::mkdir(m_dir.c_str(), 0700) != 0 && errno != EEXIST) return systemError(errno, m_dir);
    auto file = fileOf(peerId);
    auto all = read(file);
    // Jobs are equal only if every field matches. With A and B stored, keeping B and C writes A,
    // B, C; a job given twice is also added once.
    for (const auto& job : jobs)
        if (std::find(all.begin(), all.end(), job) == all.end()) all.push_back(job);
    auto list = nlohmann::ordered_json::array();
    for (const auto& job : all) list.push_back(unfinishedJson(job));
    auto written = TemporaryFile::open(file, 0, 0600);
    if (!written.ok()) return written.error();
    if (auto put = written.value()->write(list.dump()); !put.ok()) {
        written.value()->discard();
        return put;
    }
    return written.value()->commit();
}

}  // namespace quillmar::core::jobs
