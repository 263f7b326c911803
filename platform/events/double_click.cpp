/*
 * Forwards both questions to whichever backend is installed at the moment of the call, letting
 * exceptions through.
 */
#include "platform/events/double_click.h"

#include "platform/events/backend.h"

namespace platform::events {

bool event_class_available() { return current_backend()->event_class_available(); }

double double_click_interval_seconds() { return current_backend()->double_click_interval_seconds(); }

}  // namespace platform::events
