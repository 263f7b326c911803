#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/core/peer/task_loop.h"
#include "host/core/state/fixtures/core_fixture.h"
#include "host/core/state/plugins/native_ui_callbacks.h"

namespace quillmar::core::plugins {

// The "native_ui" event of one step, naming its callback by `handle`: {"name", "action",
// "on_tap_cb", "user_data", "title"} for an entry, {"name", "action", "cb", "user_data"} for a
// peer selection.
std::string nativeUiEvent(const state::NativeUiStep& step, int64_t handle);

// The simulated plugins' requests to the user interface: each step of the fixture's timeline
// falls due `after` its start on the given clock (the peers' clock, virtual in tests), registers
// its callback and posts its event. A callback of a simulated plugin records what the user
// interface answered, with its code and text, as a "native_ui_callback" line of the core's trace.
// An entry's tap callback answers every tap; a peer selection's answers once.
class NativeUiTimeline {
  public:
    using Post = std::function<void(const std::string& eventJson)>;

    NativeUiTimeline(std::vector<state::NativeUiStep> steps, state::NativeUiCallbacks& callbacks, peer::Clock& clock,
                     Post post);
    ~NativeUiTimeline();

    // Starts the timeline at its first call; later calls do nothing.
    void start();
    // Blocks until the steps due by now have posted (tests).
    void drain();

  private:
    void run(const state::NativeUiStep& step);

    std::vector<state::NativeUiStep> m_steps;
    state::NativeUiCallbacks& m_callbacks;
    peer::Clock& m_clock;
    Post m_post;
    std::mutex m_mutex;
    std::unique_ptr<peer::TaskLoop> m_loop;  // made at the start, when there are steps
};

}  // namespace quillmar::core::plugins
