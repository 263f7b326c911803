/*
 * Drives a router with hand-made events and records which callbacks run. Routes are kept per
 * pointer number and owner address; route() calls those of the event's pointer in the order they
 * were added. The last three tests pin what a route may change: the event its callback sees, the
 * set of routes while an event is being delivered, and an earlier route with the same pointer and
 * owner.
 */
#include "platform/gesture/pointer_router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmar::platform::gesture {
namespace {

using input::PointerEventType;

// Global and local position start out equal, so a test that cares about the difference must set
// localPosition itself.
PointerEventData eventAt(int pointer, QPointF position) {
    PointerEventData event;
    event.type = PointerEventType::move;
    event.pointer = pointer;
    event.position = position;
    event.localPosition = position;
    return event;
}

// Only the addresses of these members matter: each is a distinct owner key, and the values are
// never read.
struct Owners {
    int a = 0, b = 0, c = 0;
};

TEST(PointerRouter, RoutesAPointersEventsInTheOrderAsked) {
    PointerRouter router;
    Owners owners;
    std::vector<std::string> calls;
    router.addRoute(1, &owners.a, [&](const PointerEventData&) { calls.push_back("a"); });
    router.addRoute(1, &owners.b, [&](const PointerEventData&) { calls.push_back("b"); });
    router.addRoute(2, &owners.c, [&](const PointerEventData&) { calls.push_back("c"); });
    router.route(eventAt(1, {}));
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    calls.clear();
    // Pointer 3 has no route, which must be a quiet no-op.
    router.route(eventAt(3, {}));
    EXPECT_TRUE(calls.empty());
}

TEST(PointerRouter, ATransformGivesTheLocalPositionFromTheGlobalOne) {
    PointerRouter router;
    Owners owners;
    PointerEventData seenLocal, seenPlain;
    // QTransform applies the later scale first: (130, 70) doubles to (260, 140), then the
    // translation gives (160, 90).
    const QTransform transform = QTransform::fromTranslate(-100, -50).scale(2, 2);
    router.addRoute(
        1, &owners.a, [&](const PointerEventData& e) { seenLocal = e; }, transform);
    router.addRoute(1, &owners.b, [&](const PointerEventData& e) { seenPlain = e; });
    PointerEventData event = eventAt(1, {130, 70});
    // A value unrelated to the position shows that a route with a transform recomputes it, while
    // one without passes it on unchanged.
    event.localPosition = {1, 1};
    router.route(event);
    EXPECT_EQ(seenLocal.localPosition, QPointF(160, 90));
    EXPECT_EQ(seenLocal.position, QPointF(130, 70));
    EXPECT_EQ(seenLocal.transform, transform);
    EXPECT_EQ(seenPlain.localPosition, QPointF(1, 1));
}

TEST(PointerRouter, RemovedRoutesStopAtOnceEvenDuringAnEvent) {
    PointerRouter router;
    Owners owners;
    std::vector<std::string> calls;
    router.addRoute(1, &owners.a, [&](const PointerEventData&) {
        calls.push_back("a");
        router.removeRoute(1, &owners.a);
        // Owner b is still waiting for this very event, so its removal has to take effect within
        // the running delivery. The route for c, added here, first hears the next event.
        router.removeRoute(1, &owners.b);
        router.addRoute(1, &owners.c, [&](const PointerEventData&) { calls.push_back("c"); });
    });
    router.addRoute(1, &owners.b, [&](const PointerEventData&) { calls.push_back("b"); });
    router.route(eventAt(1, {}));
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    EXPECT_FALSE(router.hasRoute(1, &owners.a));
    router.route(eventAt(1, {}));
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
}

TEST(PointerRouter, OneRoutePerOwnerAndPointer) {
    PointerRouter router;
    Owners owners;
    std::vector<std::string> calls;
    router.addRoute(1, &owners.a, [&](const PointerEventData&) { calls.push_back("first"); });
    // Same pointer and owner as the line above, so this callback replaces the first instead of
    // joining it.
    router.addRoute(1, &owners.a, [&](const PointerEventData&) { calls.push_back("second"); });
    router.addRoute(2, &owners.a, [&](const PointerEventData&) { calls.push_back("other pointer"); });
    router.route(eventAt(1, {}));
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    router.removeRoutes(&owners.a);
    router.route(eventAt(1, {}));
    // removeRoutes takes just the owner and so clears its routes on both pointers.
    router.route(eventAt(2, {}));
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    EXPECT_FALSE(router.hasRoute(2, &owners.a));
}

}  // namespace
}  // namespace quillmar::platform::gesture
