/*
 * Keeps a list of routes for each pointer and calls them in order for an event. Handlers may add
 * or remove routes while an event is being delivered, so route walks a copy and asks find before
 * each call whether that exact route still exists. The serial tells a route from a later one with
 * the same owner.
 */
#include "platform/gesture/pointer_router.h"

#include <algorithm>

namespace quillmar::platform::gesture {

void PointerRouter::addRoute(int pointer, const void* owner, RouteHandler handler,
                             std::optional<QTransform> transform) {
    // A replaced route moves to the end of the order and gets a new serial.
    removeRoute(pointer, owner);
    m_routes[pointer].push_back(Route{.owner = owner,
                                      .serial = m_nextSerial++,
                                      .handler = std::make_shared<const RouteHandler>(std::move(handler)),
                                      .transform = transform});
}

void PointerRouter::removeRoute(int pointer, const void* owner) {
    auto it = m_routes.find(pointer);
    if (it == m_routes.end()) return;
    std::erase_if(it->second, [owner](const Route& route) { return route.owner == owner; });
    if (it->second.empty()) m_routes.erase(it);
}

void PointerRouter::removeRoutes(const void* owner) {
    for (auto it = m_routes.begin(); it != m_routes.end();) {
        std::erase_if(it->second, [owner](const Route& route) { return route.owner == owner; });
        it = it->second.empty() ? m_routes.erase(it) : std::next(it);
    }
}

bool PointerRouter::hasRoute(int pointer, const void* owner) const {
    auto it = m_routes.find(pointer);
    return it != m_routes.end() &&
           std::any_of(it->second.begin(), it->second.end(), [owner](const Route& r) { return r.owner == owner; });
}

// The result points into the list and is good only until the routes change, so route reads it
// before calling the handler.
const PointerRouter::Route* PointerRouter::find(int pointer, const void* owner, std::uint64_t serial) const {
    auto it = m_routes.find(pointer);
    if (it == m_routes.end()) return nullptr;
    for (const Route& route : it->second) {
        if (route.owner == owner && route.serial == serial) return &route;
    }
    return nullptr;
}

void PointerRouter::route(const PointerEventData& event) {
    auto it = m_routes.find(event.pointer);
    if (it == m_routes.end()) return;
    const std::vector<Route> routes = it->second;
    for (const Route& candidate : routes) {
        // If A removes B, serial 2, and adds it again as 3, the lookup for 2 fails and B waits for
        // the next event.
        const Route* route = find(event.pointer, candidate.owner, candidate.serial);
        if (!route) continue;
        // The handler is kept alive by this copy even if it removes its own route.
        const auto handler = route->handler;
        if (!route->transform) {
            (*handler)(event);
            continue;
        }
        PointerEventData local = event;
        local.transform = *route->transform;
        // The global position stays as it was: a transform that shifts by (-10, -20) maps global
        // (15, 25) to local (5, 5).
        local.localPosition = route->transform->map(event.position);
        (*handler)(local);
    }
}

}  // namespace quillmar::platform::gesture
