#include "libs/key_event_sim/src/post.h"

#include <mutex>

namespace key_event_sim {
namespace {

namespace events = platform::events;

struct PostingState {
    std::mutex mutex;
    std::optional<events::Tap> tap;
    events::SourceRef source;
};

PostingState& posting() {
    static PostingState state;
    return state;
}

}  // namespace

void set_posting_target(events::Tap tap, events::SourceRef source) {
    auto& state = posting();
    std::lock_guard lock(state.mutex);
    state.tap = tap;
    state.source = std::move(source);
}

void clear_posting_target() {
    auto& state = posting();
    std::lock_guard lock(state.mutex);
    state.tap.reset();
    state.source.reset();
}

void post_sim_event(const SimEvent& event) {
    auto& state = posting();
    std::lock_guard lock(state.mutex);
    if (!state.tap || !state.source) return;
    auto made = simulate_event(event, state.source);
    if (made) events::post_event(*state.tap, std::move(*made));
}

}  // namespace key_event_sim
