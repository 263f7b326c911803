#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace quillmar::core::state {

// The global event streams of one core process: one per window (per `UiInstance`), named by the
// window that opened it and its app type ("main", "cm", "remote,3", ...). Events go to:
//   - every stream except the main window's: "theme" and "language" (the main window made the
//     change itself);
//   - the calling window's stream: the answers to a request of that window;
//   - the calling window and the main window: "load_recent_peers" asked from a session window,
//     so the main window's list shows the new entry too;
//   - the main window only: "on_url_scheme_received";
//   - the windows of one app type: the connection manager's events to its "cm" window;
//   - the windows of a set: a plugin's option to every window that shows its location.
// A stream whose sink answers false (its port closed) is dropped.
class EventRouter {
  public:
    using Sink = std::function<bool(const std::string& eventJson)>;

    void addStream(int64_t windowId, std::string appType, Sink sink);

    // Answer how many streams took the event.
    int toAllButMain(const std::string& eventJson);
    int toWindow(int64_t windowId, const std::string& eventJson);
    int toWindowAndMain(int64_t windowId, const std::string& eventJson);
    int toMain(const std::string& eventJson);
    int toAppType(const std::string& appType, const std::string& eventJson);
    int toWindows(const std::set<int64_t>& windowIds, const std::string& eventJson);
    int toAll(const std::string& eventJson);

    size_t streamCount();

    static bool isMainAppType(const std::string& appType) { return appType == "main"; }

  private:
    struct Stream {
        int64_t windowId;
        std::string appType;
        Sink sink;
    };

    int post(const std::function<bool(const Stream&)>& wanted, const std::string& eventJson);

    std::mutex m_mutex;
    std::vector<Stream> m_streams;
};

}  // namespace quillmar::core::state
