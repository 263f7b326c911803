/*
 * Calls the restart twice and checks that a shared pair of flags goes from clear to raised and
 * that each call writes its own info line. The flags are read before the first call because
 * nothing here lowers them again.
 */
#include "src/rendezvous_mediator/rendezvous_mediator.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace {

using namespace quillmar::rendezvous_mediator;
using quillmar::testing::LogCapture;
using vorn_common::log::Level;

TEST(RendezvousMediatorRestart, RaisesBothFlagsAndLogsEachTime) {
    LogCapture capture;
    EXPECT_FALSE(mediator_restart_flags().first.load());
    EXPECT_FALSE(mediator_restart_flags().second.load());
    rendezvous_mediator_restart();
    rendezvous_mediator_restart();
    EXPECT_TRUE(mediator_restart_flags().first.load());
    EXPECT_TRUE(mediator_restart_flags().second.load());
    EXPECT_EQ(capture.lines("libquillmar::rendezvous_mediator", Level::Info),
              (std::vector<std::string>{"server restart", "server restart"}));
}

}  // namespace
