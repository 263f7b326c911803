/*
 * Answers the version and fans global events out to the open window streams. Registration and
 * posting share one mutex, so the list cannot change during a post, and both drop the streams that
 * have closed.
 */
#include "host/core/stand_in_core.h"

#include <algorithm>

#include "host/version.h"

namespace quillmar::core {

void StandInCore::mainGetVersion(Reply<std::string> reply) { reply.ok(std::string(QUILLMAR_VERSION)); }

void StandInCore::startGlobalEventStream(StreamSink<std::string> sink, std::string appType) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_globalStreams, [](const GlobalStream& s) { return s.sink.closed(); });
    m_globalStreams.push_back(GlobalStream{std::move(appType), std::move(sink)});
}

int StandInCore::postGlobalEvent(const std::string& eventJson, const std::string& appType) {
    std::lock_guard lock(m_mutex);
    int taken = 0;
    for (auto& stream : m_globalStreams) {
        // A remote window's stream is named "remote,<window ID>"; it matches the app type "remote".
        bool matches = appType.empty() || stream.appType == appType || stream.appType.starts_with(appType + ",");
        // Only matching streams are offered the event, and one that refuses it is not counted.
        if (matches && stream.sink.add(eventJson)) ++taken;
    }
    // Swept after the loop, because erasing inside it would invalidate the iteration.
    std::erase_if(m_globalStreams, [](const GlobalStream& s) { return s.sink.closed(); });
    return taken;
}

}  // namespace quillmar::core
