/*
 * Counts the firings of each step per link and runs its actions at once or through the context's
 * later().
 */
#include "host/core/peer/peer_steps.h"

namespace quillmar::core::peer {

PeerSteps::PeerSteps(PeerContext& context, Apply apply) : m_context(context), m_apply(std::move(apply)) {}

bool PeerSteps::trigger(Link& link, const std::string& on) {
    bool ends = false;
    const auto& steps = m_context.fixture().steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        if (step.on != on) continue;
        // The count goes up at the trigger, not when delayed actions run: with `times` 2 the first
        // two triggers fire the step and the third skips it, while 0 sets no limit.
        auto& fired = link.stepsFired[i];
        if (step.times != 0 && fired >= step.times) continue;
        ++fired;
        ends = ends || step.actions.contains("fail") || step.actions.contains("drop");
        if (step.afterMs == 0) {
            m_apply(&link, step.actions);
            continue;
        }
        m_context.later(link, std::chrono::milliseconds(step.afterMs), true,
                        [this, actions = step.actions](Link& l) { m_apply(&l, actions); });
    }
    return ends;
}

}  // namespace quillmar::core::peer
