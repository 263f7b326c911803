#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include "libs/vorn_common/src/result.h"

namespace vorn_common::lib {

// A log file that rotates once a day by local calendar day.
//
// The current file is <base>_rCURRENT.<suffix>. The first record of a later local day than the one
// the current file was started on renames it to <base>_r<%Y-%m-%d_%H-%M-%S of the rotation>.<suffix>
// (with "_1", "_2" ... before the suffix when that name is taken) and starts a new current file; then
// only the newest `keep` rotated files stay. The day a file was started is the date of its first line
// (the line format starts with "[YYYY-MM-DD"), so a restarted process continues the right day.
//
// Several processes may write the same file: it is opened with O_APPEND (and read access for its
// first line), every record is one write, and a rotation happens under an flock of the current file,
// after checking that the file on disk is still the one this writer has open; when another writer has
// rotated already, this one reopens the new current file instead of rotating again. Records are
// written synchronously from the calling thread; write failures are dropped.
class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Creates the directory when missing and opens (or continues) the current file.
    static Result<std::shared_ptr<DailyFileSink>> open(std::filesystem::path dir, std::string base,
                                                       std::string suffix, size_t keep);
    ~DailyFileSink() override;

    std::filesystem::path current_path() const;

    DailyFileSink(std::filesystem::path dir, std::string base, std::string suffix, size_t keep);  // use open()

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    Status open_current();
    void rotate(std::chrono::system_clock::time_point now, int day);
    std::filesystem::path rotated_path(std::chrono::system_clock::time_point now) const;
    void remove_old_files() const;

    std::filesystem::path dir_;
    std::string base_;
    std::string suffix_;
    size_t keep_;
    int fd_ = -1;
    std::optional<int> start_day_;  // YYYYMMDD in local time; unknown while the file is empty
};

}  // namespace vorn_common::lib
