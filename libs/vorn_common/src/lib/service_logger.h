#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <spdlog/logger.h>

#include "libs/vorn_common/src/lib/level_spec.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/result.h"

namespace vorn_common::lib {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The process-wide logger of a program: the per-module level specification in front of an spdlog
// logger whose sinks all write the service's line format.
class ServiceLogger final : public log::Logger {
public:
    // `writer_pool` is the thread pool of an asynchronous logger (spdlog's logger only observes it).
    ServiceLogger(LevelSpec spec, std::shared_ptr<spdlog::logger> logger, Clock clock,
                  std::shared_ptr<void> writer_pool = nullptr);
    ~ServiceLogger() override;

    bool enabled(log::Level level, std::string_view target) const override;
    void write(const log::Record& record) override;
    void flush() override;

    const LevelSpec& spec() const { return spec_; }

private:
    LevelSpec spec_;
    std::shared_ptr<void> writer_pool_;  // outlives logger_, so queued records are still written
    std::shared_ptr<spdlog::logger> logger_;
    Clock clock_;
};

struct LogSetup {
    std::filesystem::path dir;  // created when missing
    std::string base_name;      // the file names' base, normally the executable's name
    LevelSpec spec;
    bool is_async = false;        // records are handed to a writer thread instead of written at once
    bool copy_to_stderr = false;  // also write every line to the standard error stream
    size_t keep_files = 31;       // rotated files kept
    Clock clock = [] { return std::chrono::system_clock::now(); };
};

// Builds the logger; an error when the directory or the current file cannot be made.
Result<std::shared_ptr<ServiceLogger>> build_service_logger(const LogSetup& setup);

}  // namespace vorn_common::lib
