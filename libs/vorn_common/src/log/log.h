#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

// The process-wide logging facade. Records carry a level, the target of their module and the
// source location. Until a logger is installed the maximum level is Off and records are dropped
// without being formatted.
namespace vorn_common::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level);  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE", "OFF"

struct Record {
    Level level;
    std::string_view target;
    std::string_view file;  // relative to the repository root; empty when unknown
    uint32_t line;          // 0 when unknown
    std::string_view message;
};

class Logger {
  public:
    virtual ~Logger() = default;
    // Finer filter than the maximum level, for per-module specifications.
    virtual bool enabled(Level level, std::string_view target) const = 0;
    // Writes one record as one line; must be safe to call from any thread.
    virtual void write(const Record& record) = 0;
    virtual void flush() {}
};

// The cheap gate every record passes first.
Level max_level();
void set_max_level(Level level);
inline bool level_enabled(Level level) {
    return level != Level::Off && static_cast<int>(level) <= static_cast<int>(max_level());
}

// Installs `logger` when none is installed; returns false and changes nothing otherwise.
bool install(std::shared_ptr<Logger> logger);
// Replaces the installed logger (or removes it with nullptr) and returns the previous one.
// Used by the log set-up's own guard and by tests that capture records.
std::shared_ptr<Logger> exchange(std::shared_ptr<Logger> logger);

// For command-line tools: installs a logger that writes each record as "LEVEL target: message"
// on standard error, and lets records up to `max` through.
void log_to_stderr(Level max);

void write(Level level, std::string_view target, std::string_view file, uint32_t line, std::string_view message);
void flush();

}  // namespace vorn_common::log

#define VORN_LOG(level, target, ...)                                                                  \
    do {                                                                                              \
        if (::vorn_common::log::level_enabled(level)) {                                               \
            ::vorn_common::log::write(level, target, __FILE__, __LINE__, ::fmt::format(__VA_ARGS__)); \
        }                                                                                             \
    } while (0)

#define VORN_ERROR(target, ...) VORN_LOG(::vorn_common::log::Level::Error, target, __VA_ARGS__)
#define VORN_WARN(target, ...) VORN_LOG(::vorn_common::log::Level::Warn, target, __VA_ARGS__)
#define VORN_INFO(target, ...) VORN_LOG(::vorn_common::log::Level::Info, target, __VA_ARGS__)
#define VORN_DEBUG(target, ...) VORN_LOG(::vorn_common::log::Level::Debug, target, __VA_ARGS__)
#define VORN_TRACE(target, ...) VORN_LOG(::vorn_common::log::Level::Trace, target, __VA_ARGS__)
