#pragma once

// Stand-in for the platform's event class and its double-click interval setting.
namespace platform::events {

// False when the platform's event class is missing, so its settings cannot be asked.
bool event_class_available();

// The double-click interval in seconds. Like the framework call it stands in for, it may throw
// platform::guard::PlatformException; call it inside platform::guard::guarded.
double double_click_interval_seconds();

}  // namespace platform::events
