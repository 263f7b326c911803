#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/formatter.h>

#include "libs/vorn_common/src/log/log.h"

namespace vorn_common::lib {

// The service's log line: "[" local time "] " LEVEL " [" file ":" line "] " message, with the time as
// "%Y-%m-%d %H:%M:%S.ffffff +hh:mm", "<unnamed>" for a record without a file and its line (0 when
// unknown). The line ends with "\n".
std::string format_log_line(std::chrono::system_clock::time_point time, log::Level level, std::string_view file,
                            uint32_t line, std::string_view message);

// The local time part of the line, "2026-12-21 13:05:07.123456 +01:00".
std::string format_local_time(std::chrono::system_clock::time_point time);

spdlog::level::level_enum to_spdlog_level(log::Level level);
log::Level from_spdlog_level(spdlog::level::level_enum level);

// The same line for every spdlog sink, from the time, level and source location of the message.
class LogLineFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;
};

}  // namespace vorn_common::lib
