#pragma once

#include "libs/key_event_sim/src/simulate.h"
#include "platform/events/event.h"

#include <optional>

namespace key_event_sim {

// Sets where post_sim_event sends its events and the source it creates them from. A null source
// leaves posting off, as at process start.
void set_posting_target(platform::events::Tap tap, platform::events::SourceRef source);
// Turns posting off again.
void clear_posting_target();

// Creates the event and posts it to the configured tap, all under the module's lock so two
// posts never interleave. Without a tap and a source nothing is created; an event that cannot
// be made is dropped. Nothing is reported or logged.
void post_sim_event(const SimEvent& event);

}  // namespace key_event_sim
