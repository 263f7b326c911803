#pragma once

#include <QTransform>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/input/pointer_event.h"

namespace quillmar::platform::gesture {

using input::PointerEventData;
using RouteHandler = std::function<void(const PointerEventData&)>;

// Hands each pointer's events to the handlers that asked for them, in the order they asked. A
// route is known by its pointer and its owner (one route per owner and pointer). A route made
// with a transform gives its handler the event with the local position (and the transform)
// recomputed from the global position through that transform, so a recognizer sees the
// pointer in the coordinates it started in.
class PointerRouter {
  public:
    void addRoute(int pointer, const void* owner, RouteHandler handler,
                  std::optional<QTransform> transform = std::nullopt);
    void removeRoute(int pointer, const void* owner);
    // Every route of an owner that is going away.
    void removeRoutes(const void* owner);
    bool hasRoute(int pointer, const void* owner) const;

    // Calls the event's routes. A route removed by an earlier handler of the same event is not
    // called; one added meanwhile gets the next event.
    void route(const PointerEventData& event);

  private:
    struct Route {
        const void* owner;
        std::uint64_t serial;
        std::shared_ptr<const RouteHandler> handler;
        std::optional<QTransform> transform;
    };
    const Route* find(int pointer, const void* owner, std::uint64_t serial) const;

    std::map<int, std::vector<Route>> m_routes;
    std::uint64_t m_nextSerial = 1;
};

}  // namespace quillmar::platform::gesture
