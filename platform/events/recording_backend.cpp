/*
 * Plays a scriptable platform: setters fix the answers, the overridden calls give them back while
 * logging requests and posts, and the readers return the log. One mutex guards all of that state,
 * so a test can change answers or read results while other threads create and post events. Enum
 * values index the arrays directly, and at() throws for a value beyond their size.
 */
#include "platform/events/recording_backend.h"

namespace platform::events {

void RecordingBackend::set_failing(Creation what, bool failing) {
    std::lock_guard lock(mu_);
    failing_.at(static_cast<std::size_t>(what)) = failing;
}

void RecordingBackend::set_initial_flags(uint64_t flags) {
    std::lock_guard lock(mu_);
    initial_flags_ = flags;
}

void RecordingBackend::set_pointer_location(Point location) {
    std::lock_guard lock(mu_);
    pointer_ = location;
}

void RecordingBackend::set_input_source(SourceQuery query, InputSourceRef source) {
    std::lock_guard lock(mu_);
    sources_.at(static_cast<std::size_t>(query)) = std::move(source);
}

void RecordingBackend::set_keyboard_type(uint32_t type) {
    std::lock_guard lock(mu_);
    keyboard_type_ = type;
}

void RecordingBackend::set_double_click_seconds(double seconds) {
    std::lock_guard lock(mu_);
    double_click_seconds_ = seconds;
    // Clears an earlier exception, which would otherwise keep taking priority over the interval.
    double_click_exception_.reset();
}

void RecordingBackend::set_double_click_exception(guard::PlatformException exception) {
    std::lock_guard lock(mu_);
    double_click_exception_ = std::move(exception);
}

std::vector<PostedEvent> RecordingBackend::posted() const {
    std::lock_guard lock(mu_);
    // Returns a copy made under the lock, so later posts do not alter what the caller holds.
    return posted_;
}

std::size_t RecordingBackend::creation_requests(Creation what) const {
    std::lock_guard lock(mu_);
    return requests_.at(static_cast<std::size_t>(what));
}

std::size_t RecordingBackend::pointer_reads() const {
    std::lock_guard lock(mu_);
    return pointer_reads_;
}

bool RecordingBackend::may_create(Creation what) {
    std::lock_guard lock(mu_);
    auto i = static_cast<std::size_t>(what);
    ++requests_.at(i);
    return !failing_.at(i);
}

uint64_t RecordingBackend::initial_flags() {
    std::lock_guard lock(mu_);
    return initial_flags_;
}

Point RecordingBackend::pointer_location() {
    std::lock_guard lock(mu_);
    ++pointer_reads_;
    return pointer_;
}

void RecordingBackend::post(Tap tap, const Event& event) {
    std::lock_guard lock(mu_);
    // Stores a copy, since post_event releases the original once this call returns.
    posted_.push_back(PostedEvent{tap, event});
}

InputSourceRef RecordingBackend::input_source(SourceQuery query) {
    std::lock_guard lock(mu_);
    return sources_.at(static_cast<std::size_t>(query));
}

uint32_t RecordingBackend::keyboard_type() {
    std::lock_guard lock(mu_);
    return keyboard_type_;
}

bool RecordingBackend::event_class_available() {
    std::lock_guard lock(mu_);
    // Either kind of answer counts, so a caller that checks availability first still gets to the
    // exception.
    return double_click_seconds_.has_value() || double_click_exception_.has_value();
}

double RecordingBackend::double_click_interval_seconds() {
    std::lock_guard lock(mu_);
    // A set exception wins over an interval set earlier, and the lock is released as the throw
    // unwinds.
    if (double_click_exception_) throw *double_click_exception_;
    return double_click_seconds_.value_or(0);
}

}  // namespace platform::events
