/*
 * Keeps a list of window streams and delivers an event text to those that match a condition. The
 * public senders differ only in the condition they hand to one shared loop, which calls the sinks,
 * counts the deliveries and drops streams that refuse. The mutex stays locked while sinks run, so
 * a sink must not call back into the router: it would deadlock.
 */
#include "host/core/state/event_router.h"

#include <algorithm>

namespace quillmar::core::state {

void EventRouter::addStream(int64_t windowId, std::string appType, Sink sink) {
    // Both the window and the app type must match for a replacement, so one window can hold
    // streams of different app types.
    std::lock_guard lock(m_mutex);
    // A window opens one global stream; a second one (a reloaded window) replaces the first.
    std::erase_if(m_streams, [&](const Stream& s) { return s.windowId == windowId && s.appType == appType; });
    m_streams.push_back(Stream{windowId, std::move(appType), std::move(sink)});
}

int EventRouter::post(const std::function<bool(const Stream&)>& wanted, const std::string& eventJson) {
    std::lock_guard lock(m_mutex);
    int taken = 0;
    // Here true means "remove this stream". std::erase_if runs the condition once per element, so
    // a sink gets the event once. With three wanted streams, one of them closed, the result is 2
    // and the closed one is gone.
    std::erase_if(m_streams, [&](const Stream& s) {
        if (!wanted(s)) return false;
        if (!s.sink(eventJson)) return true;
        ++taken;
        return false;
    });
    return taken;
}

int EventRouter::toAllButMain(const std::string& eventJson) {
    return post([](const Stream& s) { return !isMainAppType(s.appType); }, eventJson);
}

int EventRouter::toWindow(int64_t windowId, const std::string& eventJson) {
    return post([&](const Stream& s) { return s.windowId == windowId; }, eventJson);
}

int EventRouter::toWindowAndMain(int64_t windowId, const std::string& eventJson) {
    // A main window that asks for itself matches both halves but is still one stream, so it gets
    // one event.
    return post([&](const Stream& s) { return s.windowId == windowId || isMainAppType(s.appType); }, eventJson);
}

int EventRouter::toMain(const std::string& eventJson) {
    return post([](const Stream& s) { return isMainAppType(s.appType); }, eventJson);
}

int EventRouter::toAppType(const std::string& appType, const std::string& eventJson) {
    return post([&](const Stream& s) { return s.appType == appType; }, eventJson);
}

int EventRouter::toWindows(const std::set<int64_t>& windowIds, const std::string& eventJson) {
    return post([&](const Stream& s) { return windowIds.contains(s.windowId); }, eventJson);
}

int EventRouter::toAll(const std::string& eventJson) {
    return post([](const Stream&) { return true; }, eventJson);
}

size_t EventRouter::streamCount() {
    std::lock_guard lock(m_mutex);
    return m_streams.size();
}

}  // namespace quillmar::core::state
