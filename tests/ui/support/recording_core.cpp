/*
 * Stands in for the core and writes what it is asked into a journal that the test owns, which must
 * outlive it. Most start-up calls are noted and answered at once, while event sinks and the
 * cm_init reply stay in the journal for the test to use.
 */
#include "tests/ui/support/recording_core.h"

namespace quillmar::testing {

// The pointers lead into the globalStreams vector, so they hold only until another stream is
// added.
std::vector<CoreJournal::GlobalStream*> CoreJournal::streamsOf(int64_t window) {
    std::vector<GlobalStream*> out;
    for (auto& stream : globalStreams)
        if (stream.window == window) out.push_back(&stream);
    return out;
}

void RecordingCore::record(core::Reply<void>& reply, std::string call) {
    // Noted before the answer, so a call made in response to it is listed after it.
    j.calls.push_back(std::move(call));
    reply.ok();
}

void RecordingCore::mainStartIpcUrlServer(core::Reply<void> reply) { record(reply, "main_start_ipc_url_server"); }

void RecordingCore::startGlobalEventStream(core::StreamSink<std::string> sink, std::string appType) {
    j.calls.push_back("start_global_event_stream(" + appType + ")");
    j.globalStreams.push_back({sink.windowId(), appType, sink});
}

void RecordingCore::cmInit(core::Reply<void> reply) {
    j.calls.push_back("cm_init");
    // A second cm_init replaces the reply held from the first.
    j.cmInit.emplace(std::move(reply));
}

void RecordingCore::mainDeviceId(core::Reply<void> reply, std::string id) {
    record(reply, "main_device_id(" + id + ")");
}

void RecordingCore::mainDeviceName(core::Reply<void> reply, std::string name) {
    record(reply, "main_device_name(" + name + ")");
}

void RecordingCore::mainSetHomeDir(core::Reply<void> reply, std::string home) {
    record(reply, "main_set_home_dir(" + home + ")");
}

void RecordingCore::mainInit(core::Reply<void> reply, std::string appDir, std::string customClientConfig) {
    record(reply, "main_init(" + appDir + "," + customClientConfig + ")");
}

core::SyncResult<std::string> RecordingCore::translate(std::string name, std::string locale) {
    // Shows both inputs in the result: "OK" with "en" gives "OK@en".
    return name + "@" + locale;
}

core::SyncResult<uint64_t> RecordingCore::sessionGetRgbaSize(core::SessionId, uint64_t) { return j.frame.size(); }

const uint8_t* RecordingCore::sessionGetRgba(const std::string& sessionId, int32_t) {
    j.rgbaSessionId = sessionId;
    // Points into the journal's own buffer, valid until the test changes `frame`.
    return j.frame.data();
}

}  // namespace quillmar::testing
