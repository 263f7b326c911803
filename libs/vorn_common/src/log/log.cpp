/*
 * Holds the process-wide logger and the level gate of the facade. The gate is an atomic number
 * read without a lock, so records that are switched off cost little; those that pass take a
 * counted reference to the logger under the mutex and use it after unlocking. Installing a logger
 * does not move the gate, which has to be set separately.
 */
#include "libs/vorn_common/src/log/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace vorn_common::log {
namespace {

std::atomic<int> g_max_level{static_cast<int>(Level::Off)};

std::mutex& logger_mutex() {
    // Function-local statics are created on first use, so logging also works from the initialisers
    // of other globals.
    static std::mutex m;
    return m;
}

std::shared_ptr<Logger>& logger_slot() {
    static std::shared_ptr<Logger> slot;
    return slot;
}

// The copy keeps the logger alive during a call even if exchange removes it meanwhile, and a slow
// write does not hold the mutex.
std::shared_ptr<Logger> current() {
    std::lock_guard lock(logger_mutex());
    return logger_slot();
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
        case Level::Off:
            break;
    }
    return "OFF";
}

Level max_level() { return static_cast<Level>(g_max_level.load(std::memory_order_relaxed)); }

// Relaxed order is enough because no other data is published through this number.
void set_max_level(Level level) { g_max_level.store(static_cast<int>(level), std::memory_order_relaxed); }

bool install(std::shared_ptr<Logger> logger) {
    std::lock_guard lock(logger_mutex());
    if (logger_slot()) return false;
    logger_slot() = std::move(logger);
    return true;
}

std::shared_ptr<Logger> exchange(std::shared_ptr<Logger> logger) {
    std::lock_guard lock(logger_mutex());
    std::swap(logger_slot(), logger);
    return logger;
}

void write(Level level, std::string_view target, std::string_view file, uint32_t line, std::string_view message) {
    auto logger = current();
    if (!logger || !logger->enabled(level, target)) return;
    logger->write(Record{level, target, file, line, message});
}

void flush() {
    if (auto logger = current()) logger->flush();
}

void log_to_stderr(Level max) {
    class StderrLogger : public Logger {
      public:
        // The gate set below does all the filtering for this logger.
        bool enabled(Level, std::string_view) const override { return true; }
        void write(const Record& r) override {
            fmt::print(stderr, "{} {}: {}\n", level_name(r.level), r.target, r.message);
        }
    };
    install(std::make_shared<StderrLogger>());
    set_max_level(max);
}

}  // namespace vorn_common::log
