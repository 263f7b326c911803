#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::testing {

// Captures every log record while alive, so tests can assert exact lines by target and level.
// Restores the previous logger and maximum level when destroyed.
class LogCapture {
public:
    struct Line {
        vorn_common::log::Level level;
        std::string target;
        std::string file;
        uint32_t line;
        std::string message;
    };

    explicit LogCapture(vorn_common::log::Level max = vorn_common::log::Level::Trace);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> records() const;
    // Messages of one target at one level, in the order they were written.
    std::vector<std::string> lines(std::string_view target, vorn_common::log::Level level) const;
    // Messages of one target at any level.
    std::vector<std::string> lines(std::string_view target) const;
    // True when any record's message contains `needle` (for checks that a secret never appears).
    bool any_contains(std::string_view needle) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<vorn_common::log::Logger> previous_;
    vorn_common::log::Level previous_max_;
};

}  // namespace quillmar::testing
