#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/core/generated/core_api.h"

namespace quillmar::core {

// The stand-in native core of this host. What it implements so far: the version and the global
// event streams (one per calling window, kept open until its window closes the port). Every
// other operation answers the error reply naming it (UnimplementedCore).
class StandInCore : public UnimplementedCore {
  public:
    void mainGetVersion(Reply<std::string> reply) override;
    void startGlobalEventStream(StreamSink<std::string> sink, std::string appType) override;

    // Posts one global event (a JSON text) to the streams of every window whose app type
    // matches `appType` (any window when empty); streams whose port was closed are dropped.
    // Answers how many streams took it.
    int postGlobalEvent(const std::string& eventJson, const std::string& appType = {});

  private:
    struct GlobalStream {
        std::string appType;
        StreamSink<std::string> sink;
    };

    std::mutex m_mutex;
    std::vector<GlobalStream> m_globalStreams;
};

}  // namespace quillmar::core
