/*
 * Plays a fixture's timed steps as requests to the user interface. start() makes a loop on the
 * given clock with one timer for each step; a timer that falls due registers a callback and posts
 * an event that names it by handle. The answer comes back through that callback, which writes it
 * to the trace. The mutex guards the loop pointer, and nothing waits for the loop's thread while
 * holding it.
 */
#include "host/core/plugins/native_ui_timeline.h"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/core/runtime/trace.h"

namespace quillmar::core::plugins {
namespace {

using Action = state::NativeUiStep::Action;

const char* actionName(Action action) { return action == Action::SelectPeers ? "select_peers" : "register_ui_entry"; }

}  // namespace

// The keys keep the order they are set in. Handle 7 with user data 3 gives
// {"name":"native_ui","action":"select_peers","cb":7,"user_data":3} for a peer selection.
std::string nativeUiEvent(const state::NativeUiStep& step, int64_t handle) {
    nlohmann::ordered_json event{{"name", "native_ui"}, {"action", actionName(step.action)}};
    if (step.action == Action::SelectPeers) {
        event["cb"] = handle;
        event["user_data"] = step.userData;
    } else {
        event["on_tap_cb"] = handle;
        event["user_data"] = step.userData;
        event["title"] = step.title;
    }
    return event.dump();
}

NativeUiTimeline::NativeUiTimeline(std::vector<state::NativeUiStep> steps, state::NativeUiCallbacks& callbacks,
                                   peer::Clock& clock, Post post)
    : m_steps(std::move(steps)), m_callbacks(callbacks), m_clock(clock), m_post(std::move(post)) {}

NativeUiTimeline::~NativeUiTimeline() {
    std::unique_ptr<peer::TaskLoop> loop;
    {
        std::lock_guard lock(m_mutex);
        loop = std::move(m_loop);
    }
    // Waits for a step that runs now and drops those not yet due, while the members that run()
    // uses still exist.
    if (loop) loop->stop();
}

void NativeUiTimeline::start() {
    std::lock_guard lock(m_mutex);
    if (m_loop || m_steps.empty()) return;
    m_loop = std::make_unique<peer::TaskLoop>(m_clock, "native-ui");
    // Each delay counts from the start, not from the step before: 100 and 250 ms fall due 150 ms
    // apart. The tasks refer to elements of m_steps, which must therefore not change from here on.
    for (const auto& step : m_steps) m_loop->postAfter(step.after, [this, &step] { run(step); });
}

void NativeUiTimeline::drain() {
    peer::TaskLoop* loop = nullptr;
    {
        std::lock_guard lock(m_mutex);
        loop = m_loop.get();
    }
    // Waits outside the mutex. Before start(), or with no steps, there is no loop and it returns
    // at once.
    if (loop) loop->drain();
}

void NativeUiTimeline::run(const state::NativeUiStep& step) {
    const char* action = actionName(step.action);
    auto shots = step.action == Action::SelectPeers ? state::NativeUiCallbacks::Shots::Once
                                                    : state::NativeUiCallbacks::Shots::Many;
    // Registered before the event is posted, since the event carries the handle and the answer may
    // follow at once. The lambda keeps only a pointer to a string literal, so it needs neither the
    // step nor the timeline.
    int64_t handle = m_callbacks.add(
        [action](int32_t code, const std::string& text, int64_t userData) {
            trace::Call call("native_ui_callback", "plugin", std::nullopt);
            call.arg("action", std::string(action));
            call.arg("code", code);
            call.arg("text", text);
            call.arg("user_data", userData);
            call.write();
        },
        shots);
    m_post(nativeUiEvent(step, handle));
}

}  // namespace quillmar::core::plugins
