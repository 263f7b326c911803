/*
 * Checks that guarded runs a callable and hands back its value, turns a PlatformException into an
 * error with a readable text, and lets other exceptions through.
 */
#include "platform/guard/guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using platform::guard::guarded;
using platform::guard::PlatformException;

TEST(PlatformGuard, PassesTheValueThrough) {
    auto r = guarded([] { return 0.5; });
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, 0.5);
    int calls = 0;
    // A callable that returns nothing still yields a result to test; the counter shows it ran
    // exactly once.
    auto v = guarded([&] { ++calls; });
    EXPECT_TRUE(v.ok());
    EXPECT_EQ(calls, 1);
}

TEST(PlatformGuard, TurnsAPlatformExceptionIntoAnErrorNamingIt) {
    auto r = guarded([]() -> double {
        throw PlatformException{PlatformException::Payload{"RangeException", "interval out of range"}};
    });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, vorn_common::ErrorKind::Other);
    EXPECT_EQ(r.error().text, "platform exception RangeException: interval out of range");
}

TEST(PlatformGuard, SaysWhenTheExceptionObjectWasEmpty) {
    auto r = guarded([] { throw PlatformException{}; });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "platform exception: the exception object was empty");
}

TEST(PlatformGuard, LeavesOtherExceptionsAlone) {
    // The int return type only gives guarded a value type, since the body always throws.
    EXPECT_THROW((void)guarded([]() -> int { throw std::runtime_error("ours"); }), std::runtime_error);
}

}  // namespace
