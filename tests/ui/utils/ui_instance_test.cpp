// UiInstance: how views find their instance, per-window components, and closing.

#include "ui/utils/ui_instance.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QWidget>

#include <string>
#include <vector>

#include "tests/ui/support/bridge_harness.h"
#include "ui/generated_bridge/port_registry.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;

// Exercises UiInstance through real widgets and the process-wide port registry: a view finds its
// instance through the root it was attached to, components live as long as their instance, and a
// shutdown runs steps around the closing of the window's ports. Instances and ports are tied by
// the window id, 1 or 2 here, so a test can open ports for an instance by number alone. The
// registry is shared state that remembers closed windows, which is why it is reset after each
// test.
class UiInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override { harness::ensureWidgetsApp(); }
    // Each test's windows are those of a new process: a window closed here may open ports again.
    void TearDown() override { bridge::PortRegistry::process().reset(); }

    UiInstance::Environment environment() { return {nullptr, harness::inProcessCore()}; }
};

TEST_F(UiInstanceTest, ViewsFindTheInstanceOfTheirWindowRoot) {
    QWidget rootA, rootB;
    auto* child = new QWidget(&rootA);
    auto* grandChild = new QWidget(child);
    auto* menu = new QMenu(grandChild);  // a top-level popup parented inside the window
    UiInstance a(environment(), 1);
    UiInstance b(environment(), 2);
    a.attachTo(&rootA);
    b.attachTo(&rootB);
    EXPECT_EQ(UiInstance::of(grandChild), &a);
    // The menu is a window of its own, so a lookup that stopped at the nearest top-level widget
    // would miss the instance attached to rootA.
    EXPECT_EQ(UiInstance::of(menu), &a);
    EXPECT_EQ(UiInstance::of(&rootB), &b);
    QWidget stray;
    // A widget under no attached root and a null widget both give null, so callers have to check
    // the result.
    EXPECT_EQ(UiInstance::of(&stray), nullptr);
    EXPECT_EQ(UiInstance::of(nullptr), nullptr);
}

TEST_F(UiInstanceTest, ADestroyedInstanceIsNoLongerFound) {
    QWidget root;
    {
        UiInstance a(environment(), 1);
        a.attachTo(&root);
        EXPECT_EQ(UiInstance::of(&root), &a);
    }
    EXPECT_EQ(UiInstance::of(&root), nullptr);
}

struct Order {
    std::vector<std::string> destroyed;
};

struct First {
    explicit First(UiInstance& instance) : window(instance.windowId()) {}
    ~First() { order->destroyed.push_back("first"); }
    int64_t window;
    Order* order = nullptr;
};

struct Second {
    explicit Second(UiInstance&) {}
    ~Second() { order->destroyed.push_back("second"); }
    Order* order = nullptr;
};

TEST_F(UiInstanceTest, ComponentsArePerInstanceAndDestroyedInReverseOrder) {
    // Declared outside the block so that it outlives both instances, whose components write to it
    // while they are destroyed.
    Order order;
    {
        UiInstance a(environment(), 1);
        UiInstance b(environment(), 2);
        // The pointer has to be set on each component made here, since the destructors use it
        // without a null check.
        a.component<First>().order = &order;
        a.component<Second>().order = &order;
        EXPECT_EQ(&a.component<First>(), &a.component<First>());
        EXPECT_EQ(a.component<First>().window, 1);
        // Looking up does not create: b has no First until component is called on it below.
        EXPECT_EQ(b.findComponent<First>(), nullptr);
        b.component<First>().order = &order;
        EXPECT_NE(&b.component<First>(), &a.component<First>());
        EXPECT_EQ(b.component<First>().window, 2);
    }
    // b was declared last and goes first, giving "first"; then a drops Second before First, giving
    // "second", "first".
    EXPECT_EQ(order.destroyed, (std::vector<std::string>{"first", "second", "first"}));
}

// A component that needs more than the instance: whoever makes the instance adds it.
struct Added {
    explicit Added(int given) : value(given) {}
    int value;
};

TEST_F(UiInstanceTest, AComponentThatNeedsMoreThanTheInstanceExistsOnceAdded) {
    UiInstance a(environment(), 1);
    // component can build a missing component only from the instance itself, and Added takes an
    // int, so asking too early throws.
    EXPECT_THROW(a.component<Added>(), std::logic_error);
    Added& added = a.addComponent<Added>(7);
    EXPECT_EQ(&a.component<Added>(), &added);
    EXPECT_EQ(added.value, 7);
    // A second add is refused and leaves the existing object alone, so references handed out
    // earlier stay valid and the value stays 7.
    EXPECT_THROW(a.addComponent<Added>(8), std::logic_error);
    EXPECT_EQ(a.component<Added>().value, 7);
}

TEST_F(UiInstanceTest, ShutdownStepsRunOnceAfterThePortsClosedInTheOrderAdded) {
    std::vector<std::string> steps;
    UiInstance a(environment(), 1);
    // The last argument is the handler run when the port is closed; it puts "port" into the list
    // and so shows where the closing falls among the steps.
    bridge::PortRegistry::process().open(
        1, QStringLiteral("a"), false, [](const bridge::WireValue&) {}, [&] { steps.push_back("port"); });
    a.atShutdown([&] { steps.push_back("first"); });
    a.atShutdown([&] { steps.push_back("second"); });
    a.shutdown();
    a.shutdown();
    EXPECT_EQ(steps, (std::vector<std::string>{"port", "first", "second"}));
}

// A step before the shutdown can still call the core (open a port of its window), and a second
// shutdown from inside it does nothing.
TEST_F(UiInstanceTest, StepsBeforeTheShutdownRunOnceWhileThePortsAreOpen) {
    std::vector<std::string> steps;
    UiInstance a(environment(), 1);
    bridge::PortRegistry::process().open(
        1, QStringLiteral("a"), false, [](const bridge::WireValue&) {}, [&] { steps.push_back("port"); });
    a.atShutdown([&] { steps.push_back("after"); });
    a.beforeShutdown([&] {
        // Inside the step isShutDown is still false, so plain "before" is expected in the list
        // below.
        steps.push_back(a.isShutDown() ? "before, shut down" : "before");
        // This port is opened after the shutdown began and must still be closed by it, which the
        // count of 0 at the end checks.
        bridge::PortRegistry::process().open(1, QStringLiteral("late"), true, [](const bridge::WireValue&) {});
        a.shutdown();
    });
    a.beforeShutdown([&] { steps.push_back("before, second"); });
    a.shutdown();
    a.shutdown();
    EXPECT_EQ(steps, (std::vector<std::string>{"before", "before, second", "port", "after"}));
    EXPECT_EQ(bridge::PortRegistry::process().openPortCount(1), 0);
}

TEST_F(UiInstanceTest, ShutdownClosesTheInstancesPortsAndRefusesNewOnes) {
    auto& ports = bridge::PortRegistry::process();
    UiInstance a(environment(), 1);
    UiInstance b(environment(), 2);
    bool closedA = false;
    ports.open(
        1, QStringLiteral("a"), false, [](const bridge::WireValue&) {}, [&] { closedA = true; });
    int64_t portB = ports.open(2, QStringLiteral("b"), false, [](const bridge::WireValue&) {});
    a.shutdown();
    EXPECT_TRUE(closedA);
    EXPECT_EQ(ports.openPortCount(1), 0);
    // Closing goes by window id, so the port of window 2 stays open.
    EXPECT_TRUE(ports.isOpen(portB));
    // Once window 1 is shut down, opening a port for it throws instead of returning an id.
    EXPECT_THROW(ports.open(1, QStringLiteral("late"), false, [](const bridge::WireValue&) {}), std::runtime_error);
    EXPECT_TRUE(a.isShutDown());
}

TEST_F(UiInstanceTest, AResetRegistryForgetsItsPortsAndClosedWindowsWithoutRunningHandlers) {
    auto& ports = bridge::PortRegistry::process();
    bool closedB = false;
    UiInstance closed(environment(), 1);
    closed.shutdown();
    int64_t portB = ports.open(
        2, QStringLiteral("b"), false, [](const bridge::WireValue&) {}, [&] { closedB = true; });
    ports.reset();
    EXPECT_FALSE(ports.isOpen(portB));
    EXPECT_EQ(ports.openPortCount(2), 0);
    EXPECT_FALSE(closedB);
    // Window 1 was shut down above, so this open would throw if the reset had not forgotten it.
    const int64_t reopened = ports.open(1, QStringLiteral("again"), false, [](const bridge::WireValue&) {});
    EXPECT_TRUE(ports.isOpen(reopened));
    // Ids are not reused across a reset, so an old id held somewhere cannot name the new port.
    EXPECT_NE(reopened, portB);
}

}  // namespace
