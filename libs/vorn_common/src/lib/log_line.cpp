/*
 * Turns a log record into the service's text line and maps levels between the facade and spdlog. A
 * record goes to spdlog with its level converted by to_spdlog_level; when a sink formats it,
 * LogLineFormatter converts the level back and has format_log_line build the text. Both directions
 * must therefore agree, or the printed level differs from the logged one.
 */
#include "libs/vorn_common/src/lib/log_line.h"

#include <ctime>

#include <fmt/format.h>
#include <spdlog/details/log_msg.h>

namespace vorn_common::lib {

std::string format_local_time(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto since_epoch = time.time_since_epoch();
    // The cast truncates toward zero, so a time 0.25 s before the epoch gives 0 seconds and
    // -250000 microseconds; the branch below turns that into second -1 and 750000 microseconds.
    auto secs = duration_cast<seconds>(since_epoch);
    auto micros = duration_cast<microseconds>(since_epoch - secs).count();
    if (micros < 0) {  // before the epoch: borrow a second so the fraction stays positive
        secs -= seconds(1);
        micros += 1'000'000;
    }
    const std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm tm{};
    localtime_r(&t, &tm);
    const long offset = tm.tm_gmtoff;
    // The sign is printed separately, so hours and minutes come from the absolute value: an offset
    // of -12600 seconds gives '-', 12600 / 3600 = 3 and 1800 / 60 = 30, thus "-03:30".
    const long abs_offset = offset < 0 ? -offset : offset;
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06} {}{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros, offset < 0 ? '-' : '+',
                       abs_offset / 3600, abs_offset % 3600 / 60);
}

std::string format_log_line(std::chrono::system_clock::time_point time, log::Level level, std::string_view file,
                            uint32_t line, std::string_view message) {
    std::string out;
    out += '[';
    out += format_local_time(time);
    out += "] ";
    out += log::level_name(level);
    out += " [";
    out += file.empty() ? std::string_view("<unnamed>") : file;
    out += ':';
    out += std::to_string(line);
    out += "] ";
    out += message;
    out += '\n';
    return out;
}

spdlog::level::level_enum to_spdlog_level(log::Level level) {
    switch (level) {
        case log::Level::Error: return spdlog::level::err;
        case log::Level::Warn: return spdlog::level::warn;
        case log::Level::Info: return spdlog::level::info;
        case log::Level::Debug: return spdlog::level::debug;
        case log::Level::Trace: return spdlog::level::trace;
        // Off leaves the switch instead of having a default label, which lets the compiler warn
        // when a new level is not handled.
        case log::Level::Off: break;
    }
    return spdlog::level::off;
}

log::Level from_spdlog_level(spdlog::level::level_enum level) {
    switch (level) {
        // The facade has no critical level, so it is folded into Error and does not survive a
        // round trip.
        case spdlog::level::critical:
        case spdlog::level::err: return log::Level::Error;
        case spdlog::level::warn: return log::Level::Warn;
        case spdlog::level::info: return log::Level::Info;
        case spdlog::level::debug: return log::Level::Debug;
        case spdlog::level::trace: return log::Level::Trace;
        default: return log::Level::Off;
    }
}

void LogLineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    // A string_view must not be built from a null pointer. The empty view used instead is what
    // makes format_log_line print "<unnamed>".
    const std::string_view file = msg.source.filename ? std::string_view(msg.source.filename) : std::string_view();
    // The payload is passed with its size because spdlog does not promise a terminating NUL.
    const std::string line = format_log_line(msg.time, from_spdlog_level(msg.level), file,
                                             static_cast<uint32_t>(msg.source.line),
                                             std::string_view(msg.payload.data(), msg.payload.size()));
    dest.append(line.data(), line.data() + line.size());
}

// The formatter holds no state, so a fresh object is a full copy.
std::unique_ptr<spdlog::formatter> LogLineFormatter::clone() const { return std::make_unique<LogLineFormatter>(); }

}  // namespace vorn_common::lib
