/*
 * Puts the level specification in front of an spdlog logger and builds that logger with its sinks.
 * The facade asks enabled first and then calls write, which applies the text filter, stamps the
 * time and hands the record to spdlog. In asynchronous mode spdlog queues it for a writer thread,
 * so what the record points to must outlive the call.
 */
#include "libs/vorn_common/src/lib/service_logger.h"

#include <mutex>
#include <string>
#include <unordered_set>

#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "libs/vorn_common/src/lib/daily_file_sink.h"
#include "libs/vorn_common/src/lib/log_line.h"

namespace vorn_common::lib {
namespace {

// spdlog keeps a record's file name as a bare pointer, also while an asynchronous record waits in
// the queue, so every name is kept for the life of the process. Source file names are few.
const char* interned(std::string_view file) {
    static std::mutex mu;
    static std::unordered_set<std::string> names;
    std::lock_guard lock(mu);
    // A set of nodes does not move its strings when it grows, so the returned pointers stay valid;
    // a name seen before yields the pointer of its existing entry.
    return names.emplace(file).first->c_str();
}

}  // namespace

ServiceLogger::ServiceLogger(LevelSpec spec, std::shared_ptr<spdlog::logger> logger, Clock clock,
                             std::shared_ptr<void> writer_pool)
    : spec_(std::move(spec)),
      writer_pool_(std::move(writer_pool)),
      logger_(std::move(logger)),
      clock_(std::move(clock)) {}

// The body runs before the members are destroyed, so the writer pool that an asynchronous flush
// needs still exists here.
ServiceLogger::~ServiceLogger() { logger_->flush(); }

bool ServiceLogger::enabled(log::Level level, std::string_view target) const { return spec_.enabled(level, target); }

void ServiceLogger::write(const log::Record& record) {
    // The text filter is applied here because enabled does not see the message. Level and target
    // are not checked again.
    if (!spec_.message_passes(record.message)) return;
    const spdlog::source_loc where{record.file.empty() ? nullptr : interned(record.file),
                                   static_cast<int>(record.line), nullptr};
    // The clock is read on the calling thread, so time spent in the queue does not shift the
    // timestamp.
    logger_->log(clock_(), where, to_spdlog_level(record.level),
                 spdlog::string_view_t(record.message.data(), record.message.size()));
}

void ServiceLogger::flush() { logger_->flush(); }

Result<std::shared_ptr<ServiceLogger>> build_service_logger(const LogSetup& setup) {
    auto file = DailyFileSink::open(setup.dir, setup.base_name, "log", setup.keep_files);
    if (!file) return file.error();
    std::vector<spdlog::sink_ptr> sinks{*file};
    if (setup.copy_to_stderr) {
        auto terminal = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        terminal->set_formatter(std::make_unique<LogLineFormatter>());
        sinks.push_back(terminal);
    }
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::details::thread_pool> pool;
    if (setup.is_async) {
        // One worker thread writes the records in the order they were queued. When all 8192 slots
        // are taken, the block policy makes the caller wait rather than drop a record.
        pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        logger = std::make_shared<spdlog::async_logger>(setup.base_name, sinks.begin(), sinks.end(), pool,
                                                        spdlog::async_overflow_policy::block);
    } else {
        logger = std::make_shared<spdlog::logger>(setup.base_name, sinks.begin(), sinks.end());
    }
    // An spdlog logger starts at info and would discard debug and trace records that the
    // specification has let through.
    logger->set_level(spdlog::level::trace);
    return std::make_shared<ServiceLogger>(setup.spec, std::move(logger), setup.clock, std::move(pool));
}

}  // namespace vorn_common::lib
