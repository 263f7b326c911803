/*
 * Feeds a ProviderLogin its events by hand and checks the JSON that it reports after each one. The
 * fixture supplies what a login depends on: time is a plain number, and the token store is a
 * lambda that keeps the token or fails on demand. Each begin() hands out a serial that later
 * events must carry, which is how an event of a cancelled or replaced login is told from one of
 * the current login.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/core/state/account/provider_login.h"

namespace quillmar::core::state {
namespace {

class ProviderLoginTest : public ::testing::Test {
  protected:
    // An idle login reports an empty text, on which json::parse would throw, so that becomes a
    // null value here. Indexing the returned value gives null for a missing key too, so is_null()
    // holds for both absent and null.
    nlohmann::json result() {
        auto text = login.result();
        return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
    }

    int64_t now = 0;
    std::string storedToken;
    bool storeFails = false;
    // Both lambdas go through `this`, so a test can move time or break the store after the login
    // is built.
    ProviderLogin login{[this] { return now; },
                        [this](const std::string& token) -> vorn_common::Status {
                            if (storeFails) return vorn_common::Error{vorn_common::ErrorKind::Other, "disk full"};
                            storedToken = token;
                            return {};
                        }};
};

TEST_F(ProviderLoginTest, IdleReportsNothing) { EXPECT_EQ(login.result(), ""); }

TEST_F(ProviderLoginTest, FullLoginStoresTheTokenBeforeReportingTheBody) {
    auto serial = login.begin("github");
    EXPECT_EQ(result()["failed_msg"], "");
    EXPECT_TRUE(result()["url"].is_null());
    login.urlReceived(serial, "https://idp.example/auth", false);
    EXPECT_EQ(result()["url"], "https://idp.example/auth");
    EXPECT_EQ(result()["url_launched"], false);
    EXPECT_TRUE(storedToken.empty());
    login.authBodyReceived(serial, {{"access_token", "tok"}, {"type", "access_token"}});
    EXPECT_EQ(storedToken, "tok");
    EXPECT_EQ(result()["auth_body"]["access_token"], "tok");
    EXPECT_EQ(login.state(), ProviderLogin::State::Done);
    EXPECT_FALSE(login.running(serial));
}

TEST_F(ProviderLoginTest, BodyWithoutTokenOrUnstorableTokenFails) {
    auto serial = login.begin("op");
    login.authBodyReceived(serial, {{"type", "email_check"}});
    EXPECT_NE(result()["failed_msg"], "");
    EXPECT_TRUE(result()["auth_body"].is_null());

    // This time the token arrives but cannot be stored, so the body must stay null.
    storeFails = true;
    serial = login.begin("op");
    login.authBodyReceived(serial, {{"access_token", "tok"}});
    EXPECT_NE(result()["failed_msg"], "");
    EXPECT_TRUE(result()["auth_body"].is_null());
}

TEST_F(ProviderLoginTest, LoginNotFinishedWithinFiveMinutesFails) {
    auto serial = login.begin("op");
    login.urlReceived(serial, "u", true);
    // begin() ran at time 0, so `now` is the elapsed time. The limit itself is already too late:
    // one millisecond before it the login still runs.
    now = ProviderLogin::kTimeLimitMs - 1;
    EXPECT_TRUE(login.running(serial));
    EXPECT_EQ(result()["failed_msg"], "");
    now = ProviderLogin::kTimeLimitMs;
    EXPECT_FALSE(login.running(serial));
    EXPECT_EQ(result()["failed_msg"], "Timeout");
    login.authBodyReceived(serial, {{"access_token", "late"}});  // too late: nothing is stored
    EXPECT_TRUE(storedToken.empty());
}

TEST_F(ProviderLoginTest, CancelAndReplacementIgnoreEventsOfTheOldLogin) {
    auto first = login.begin("a");
    login.cancel();
    EXPECT_EQ(login.result(), "");
    login.authBodyReceived(first, {{"access_token", "old"}});
    EXPECT_TRUE(storedToken.empty());

    auto second = login.begin("b");
    // Replaces "b" without a cancel, so only the serial shows that the failure below is stale.
    auto third = login.begin("c");
    login.failed(second, "old failure");
    EXPECT_EQ(result()["failed_msg"], "");
    login.failed(third, "denied");
    EXPECT_EQ(result()["failed_msg"], "denied");
}

}  // namespace
}  // namespace quillmar::core::state
