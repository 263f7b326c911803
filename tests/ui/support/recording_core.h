#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/generated/core_api.h"

namespace quillmar::testing {

// A core for tests of start-up and windows: it records the start-up calls in order (with their
// arguments), keeps every global event stream open, answers the identity calls with success and
// holds cm_init until the test answers it.
struct CoreJournal {
    struct GlobalStream {
        int64_t window;
        std::string appType;
        core::StreamSink<std::string> sink;
    };
    std::vector<std::string> calls;
    std::vector<GlobalStream> globalStreams;
    std::optional<core::Reply<void>> cmInit;
    std::vector<uint8_t> frame = std::vector<uint8_t>(16, 7);
    std::string rgbaSessionId;

    // The open global streams of a window.
    std::vector<GlobalStream*> streamsOf(int64_t window);
};

class RecordingCore : public core::UnimplementedCore {
  public:
    explicit RecordingCore(CoreJournal& journal) : j(journal) {}

    void mainStartIpcUrlServer(core::Reply<void> reply) override;
    void startGlobalEventStream(core::StreamSink<std::string> sink, std::string appType) override;
    void cmInit(core::Reply<void> reply) override;
    void mainDeviceId(core::Reply<void> reply, std::string id) override;
    void mainDeviceName(core::Reply<void> reply, std::string name) override;
    void mainSetHomeDir(core::Reply<void> reply, std::string home) override;
    void mainInit(core::Reply<void> reply, std::string appDir, std::string customClientConfig) override;
    core::SyncResult<std::string> translate(std::string name, std::string locale) override;
    core::SyncResult<uint64_t> sessionGetRgbaSize(core::SessionId sessionId, uint64_t display) override;
    const uint8_t* sessionGetRgba(const std::string& sessionId, int32_t display) override;

  private:
    void record(core::Reply<void>& reply, std::string call);
    CoreJournal& j;
};

}  // namespace quillmar::testing
