/*
 * Swaps a recording logger into the global log and puts the earlier logger and level back on
 * destruction. The sink appends records under its mutex, and the queries filter a copy taken by
 * records(). Because each capture restores what it found, nested captures must end in reverse
 * order.
 */
#include "tests/support/log_capture.h"

namespace quillmar::testing {

using vorn_common::log::Level;

class LogCapture::Sink : public vorn_common::log::Logger {
public:
    bool enabled(Level, std::string_view) const override { return true; }
    void write(const vorn_common::log::Record& r) override {
        std::lock_guard lock(mu);
        // The texts are copied into strings, so a Line does not depend on the record once write()
        // returns.
        lines.push_back(Line{r.level, std::string(r.target), std::string(r.file), r.line, std::string(r.message)});
    }

    mutable std::mutex mu;
    std::vector<Line> lines;
};

// The old maximum level is read here, before the body overwrites it.
LogCapture::LogCapture(Level max) : sink_(std::make_shared<Sink>()), previous_max_(vorn_common::log::max_level()) {
    previous_ = vorn_common::log::exchange(sink_);
    vorn_common::log::set_max_level(max);
}

LogCapture::~LogCapture() {
    vorn_common::log::exchange(previous_);
    vorn_common::log::set_max_level(previous_max_);
}

// Returning a copy lets callers loop without the lock, so logging meanwhile cannot block on them.
std::vector<LogCapture::Line> LogCapture::records() const {
    std::lock_guard lock(sink_->mu);
    return sink_->lines;
}

std::vector<std::string> LogCapture::lines(std::string_view target, Level level) const {
    std::vector<std::string> out;
    for (const auto& l : records())
        if (l.target == target && l.level == level) out.push_back(l.message);
    return out;
}

std::vector<std::string> LogCapture::lines(std::string_view target) const {
    std::vector<std::string> out;
    for (const auto& l : records())
        if (l.target == target) out.push_back(l.message);
    return out;
}

bool LogCapture::any_contains(std::string_view needle) const {
    for (const auto& l : records())
        if (l.message.find(needle) != std::string::npos) return true;
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(sink_->mu);
    sink_->lines.clear();
}

}  // namespace quillmar::testing
