// The operations the core carries out through the service, against a fake service.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/core/state/account/totp.h"
#include "host/core/state/stores/stored_secret_codec.h"
#include "tests/host/core/ops/core_test_support.h"

namespace quillmar::core::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Each test drives one core operation and then checks its effect from two sides: what the core
// answers, and what the fake service holds. An asynchronous operation goes through the inherited
// `call`, which hands it a reply object and returns the answer as JSON. Element 0 is 0 on success
// and 1 on an error; element 1 is the value or the error code. The helpers read the fake's maps
// under its mutex, so a test that touches those maps itself does so in a block that ends before it
// calls a helper.
class ServiceOpsTest : public CoreOpsTest {
  protected:
    // The assertion returns from this helper only, so a failed start is recorded and the test body
    // still runs on. `window` picks the window the call is made for.
    void init(int64_t window = 0) {
        auto r = call<void>([&](auto reply) { core->mainInit(std::move(reply), "", ""); }, window);
        ASSERT_EQ(r[0], 0) << r.dump();
    }
    // Gives back the whole reply, not just the outcome, so a test can expect an error as well as a
    // success.
    json setOption(const std::string& key, const std::string& value) {
        return call<void>([&](auto reply) { core->mainSetOption(std::move(reply), key, value); });
    }
    // Looks the key up without inserting it. An absent key and one stored as empty text both give
    // "", so a test that expects "" accepts either form of clearing.
    std::string serviceOption(const std::string& key) {
        std::lock_guard lock(service->mutex);
        auto it = service->options.find(key);
        return it == service->options.end() ? std::string() : it->second;
    }
    std::string serviceConfig(const std::string& key) {
        std::lock_guard lock(service->mutex);
        return service->config[key];
    }
    // Polls a synchronous read until it answers `wanted` or the deadline passes.
    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
        // The condition is tried before the deadline is looked at, so one that already holds
        // returns at once without sleeping. The steady clock keeps the limit right when the system
        // time is changed.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

TEST_F(ServiceOpsTest, AGlobalOptionSetIsReadByEveryGetterAndInTheServiceAndTheEmptyTextClearsIt) {
    init();
    ASSERT_EQ(setOption("custom-rendezvous-server", "rs.example.com:21116")[0], 0);
    EXPECT_EQ(serviceOption("custom-rendezvous-server"), "rs.example.com:21116");
    EXPECT_EQ(core->mainGetOptionSync("custom-rendezvous-server").value(), "rs.example.com:21116");
    auto async = call<std::string>([&](auto r) { core->mainGetOption(std::move(r), "custom-rendezvous-server"); });
    EXPECT_EQ(async[1], "rs.example.com:21116");
    auto all = call<std::string>([&](auto r) { core->mainGetOptions(std::move(r)); });
    EXPECT_EQ(json::parse(all[1].get<std::string>())["custom-rendezvous-server"], "rs.example.com:21116");
    // A key set elsewhere survives the core's whole-map write.
    {
        // Written straight into the fake, behind the core's back. If the next set sent only the
        // options the core had read earlier, this key would be lost and the check for "N" below
        // would fail. The block frees the mutex before the core talks to the service again.
        std::lock_guard lock(service->mutex);
        service->options["enable-audio"] = "N";
    }
    ASSERT_EQ(setOption("custom-rendezvous-server", "")[0], 0);
    EXPECT_EQ(serviceOption("custom-rendezvous-server"), "");
    EXPECT_EQ(serviceOption("enable-audio"), "N");
    EXPECT_EQ(core->mainGetOptionSync("custom-rendezvous-server").value(), "");
}

TEST_F(ServiceOpsTest, AnOptionChangedInTheServiceReachesASynchronousReadWithinOneRefresh) {
    init();
    {
        // The change comes after init, so the value cannot stem from the load at start-up. Only a
        // later refresh can bring it, which is why the read below is polled.
        std::lock_guard lock(service->mutex);
        service->options["whitelist"] = "10.0.0.0/8";
    }
    EXPECT_TRUE(eventually([&] { return core->mainGetOptionSync("whitelist").value() == "10.0.0.0/8"; }));
}

TEST_F(ServiceOpsTest, InitIsIdempotentAcrossWindowsAndLoadsTheOptionsBeforeItAnswers) {
    {
        std::lock_guard lock(service->mutex);
        service->options["direct-server"] = "Y";
    }
    // Two windows report a name before init, and the first one must stay: the login device info at
    // the end still says "first-name".
    core->mainDeviceName(Reply<void>("main_device_name", portOf(0, 1)), "first-name");
    core->mainDeviceName(Reply<void>("main_device_name", portOf(2, 1)), "second-name");
    init(0);
    // Read once, without polling: the options must already be loaded when init answers, or this
    // would see an empty value.
    EXPECT_EQ(core->mainGetOptionSync("direct-server").value(), "Y");
    auto synced = call<bool>([&](auto r) { core->optionSynced(std::move(r)); });
    EXPECT_EQ(synced[1], true);
    ASSERT_EQ(setOption("direct-server", "N")[0], 0);
    init(2);  // a later window changes nothing
    EXPECT_EQ(core->mainGetOptionSync("direct-server").value(), "N");
    EXPECT_EQ(json::parse(core->mainGetLoginDeviceInfo().value())["name"], "first-name");
}

TEST_F(ServiceOpsTest, InitWithoutAServiceEndsWithinItsLimitAndReportsNotSynced) {
    // Init must still answer with success here, as the helper asserts; a service that does not
    // respond may delay the start but not fail it.
    service->stalled = true;
    auto started = std::chrono::steady_clock::now();
    init();
    // The bound is three times the limit, which leaves room for a slow test machine and still
    // catches a wait without end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);  // the limit is 500 ms here
    service->stalled = false;
    service->down = true;
    auto synced = call<bool>([&](auto r) { core->optionSynced(std::move(r)); });
    EXPECT_EQ(synced[1], false);
    // Unlike init, a set cannot be answered without the service, so it ends in an error reply.
    auto set = setOption("enable-audio", "N");
    EXPECT_EQ(set[0], 1);
}

class SecretOptionTest : public ServiceOpsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SecretOptionTest, IsStoredInTheServiceOnlyInStoredSecretForm) {
    // Held as a std::string so that the comparison with "2fa" below compares text, not the
    // addresses of two character arrays.
    const std::string key = GetParam();
    const std::string secret = "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI";
    init();
    ASSERT_EQ(setOption(key, secret)[0], 0);
    std::string stored = serviceOption(key);
    EXPECT_TRUE(stored.starts_with("00")) << stored;
    EXPECT_EQ(stored.find(secret), std::string::npos);
    // Opening the stored text with a codec over the fixture's own store must give the secret back.
    // Together with the two checks above, this shows that the secret is recoverable but does not
    // appear in the stored text.
    EXPECT_EQ(state::StoredSecretCodec(store).openSecret(stored), secret);
    auto valid = [&] { return key == "2fa" ? core->mainHasValid2FaSync().value() : core->mainHasValidBotSync().value(); };
    EXPECT_TRUE(valid());
    ASSERT_EQ(setOption(key, "")[0], 0);
    EXPECT_FALSE(valid());
}

INSTANTIATE_TEST_SUITE_P(TwoFactorAndBot, SecretOptionTest, ::testing::Values("2fa", "bot"));

TEST_F(ServiceOpsTest, TwoFactorSecretIsStoredOnlyAfterTheAuthenticatorsCodeMatches) {
    init();
    auto uri = call<std::string>([&](auto r) { core->mainGenerate2Fa(std::move(r)); })[1].get<std::string>();
    ASSERT_TRUE(uri.starts_with("otpauth://totp/")) << uri;
    // "secret=" is seven characters long, so `start` is the first character of the value. With the
    // text at position 20 and the next '&' at 59, the value runs from 27 for 32 characters. Were
    // there no '&', substr would stop at the end of the URI.
    auto start = uri.find("secret=") + 7;
    std::string secret = uri.substr(start, uri.find('&', start) - start);
    auto bytes = state::totp::base32Decode(secret);
    ASSERT_TRUE(bytes);
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // The code depends on Unix time in seconds, so it is taken from the system clock and not the
    // steady one.
    std::string good = state::totp::codeForTime(*bytes, now.count());
    // A code that is sure to differ: "000000", unless that happens to be the right one, and then
    // "111111".
    std::string wrong = good == "000000" ? "111111" : "000000";

    // A failed attempt stores nothing, yet it must keep the generated secret pending, because the
    // right code is accepted for that same secret two lines down.
    EXPECT_EQ(call<bool>([&](auto r) { core->mainVerify2Fa(std::move(r), wrong); })[1], false);
    EXPECT_EQ(serviceOption("2fa"), "");
    // The spaces around the code are ignored, as a pasted code may carry them.
    EXPECT_EQ(call<bool>([&](auto r) { core->mainVerify2Fa(std::move(r), " " + good + " "); })[1], true);
    EXPECT_EQ(state::StoredSecretCodec(store).openSecret(serviceOption("2fa")), secret);
    EXPECT_TRUE(core->mainHasValid2FaSync().value());
    // The secret was handed out once: the same code does not set it up again.
    EXPECT_EQ(call<bool>([&](auto r) { core->mainVerify2Fa(std::move(r), good); })[1], false);
}

TEST_F(ServiceOpsTest, AWrongCodeLeavesTheStoredSecretAsItWas) {
    init();
    ASSERT_EQ(setOption("2fa", "JBSWY3DPEHPK3PXP")[0], 0);
    std::string before = serviceOption("2fa");
    // Makes a new secret pending beside the stored one. Its URI is not needed, since five digits
    // cannot match a six-digit code. The check below compares the stored text itself, so even
    // storing the old secret anew in another form would show.
    call<std::string>([&](auto r) { core->mainGenerate2Fa(std::move(r)); });
    EXPECT_EQ(call<bool>([&](auto r) { core->mainVerify2Fa(std::move(r), "12345"); })[1], false);
    EXPECT_EQ(serviceOption("2fa"), before);
}

TEST_F(ServiceOpsTest, UnlockPinIsWrittenBoundedAndReadFromTheMirror) {
    init();
    EXPECT_EQ(core->mainSetUnlockPin("8642").value(), "");
    EXPECT_EQ(serviceConfig("unlock-pin"), "8642");
    EXPECT_EQ(core->mainGetUnlockPin().value(), "8642");

    // A stalled service and one that is down give the same message, the first within a bounded
    // time. Neither failed write may reach the mirror, so the last read still gives "8642" and not
    // "1357".
    service->stalled = true;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(core->mainSetUnlockPin("1357").value(), "Failed to set the PIN");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
    service->stalled = false;
    service->down = true;
    EXPECT_EQ(core->mainSetUnlockPin("1357").value(), "Failed to set the PIN");
    EXPECT_EQ(core->mainGetUnlockPin().value(), "8642");
}

TEST_F(ServiceOpsTest, ChangeIdAnswersBusyAtOnceAndThenItsOutcome) {
    init();
    // Holding the service keeps the change unfinished, so the busy state can be observed;
    // otherwise it might be over before the status is read. The status is a single space while
    // busy, "" after success and a message after a failure.
    service->hold();
    call<void>([&](auto r) { core->mainChangeId(std::move(r), "newid77"); });
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainGetAsyncStatus(std::move(r)); })[1], " ");
    service->release();
    EXPECT_TRUE(eventually([&] {
        return call<std::string>([&](auto r) { core->mainGetAsyncStatus(std::move(r)); })[1] == "";
    }));
    EXPECT_EQ(serviceConfig("id"), "newid77");
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainGetMyId(std::move(r)); })[1], "newid77");

    service->down = true;
    call<void>([&](auto r) { core->mainChangeId(std::move(r), "other88"); });
    EXPECT_TRUE(eventually([&] {
        return call<std::string>([&](auto r) { core->mainGetAsyncStatus(std::move(r)); })[1] == "Failed to change the ID";
    }));
}

TEST_F(ServiceOpsTest, IdentityAndPasswordsAreTheServices) {
    init();
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainGetFingerprint(std::move(r)); })[1], "01ab cdef");
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainGetTemporaryPassword(std::move(r)); })[1], "tmp111");
    call<void>([&](auto r) { core->mainUpdateTemporaryPassword(std::move(r)); });
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainGetTemporaryPassword(std::move(r)); })[1], "tmp1");
    // The spaces at both ends are dropped before the password is stored.
    call<void>([&](auto r) { core->mainSetPermanentPassword(std::move(r), "  Secret-9  "); });
    EXPECT_EQ(serviceConfig("permanent-password"), "Secret-9");
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainGetPermanentPassword(std::move(r)); })[1], "Secret-9");
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainGetUuid(std::move(r)); })[1],
              "01234567-89ab-cdef-0123-456789abcdef");
    // The system GUID of the platform's device information, once start-up gave it, wins.
    call<void>([&](auto r) { core->mainDeviceId(std::move(r), "FEDCBA9876543210FEDCBA9876543210"); });
    // The first GUID wins and this one is ignored. The 32 digits given above come back in lower
    // case, grouped 8-4-4-4-12.
    call<void>([&](auto r) { core->mainDeviceId(std::move(r), "later-window-guid"); });
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainGetUuid(std::move(r)); })[1],
              "fedcba98-7654-3210-fedc-ba9876543210");
    // "hide_cm" is a key this call answers; "id" is refused with an error, although the service
    // has a value of that name.
    EXPECT_EQ(call<std::string>([&](auto r) { core->cmGetConfig(std::move(r), "hide_cm"); })[1], "false");
    EXPECT_EQ(call<std::string>([&](auto r) { core->cmGetConfig(std::move(r), "id"); })[0], 1);
}

TEST_F(ServiceOpsTest, APresetPasswordCountsUntilThePermanentPasswordDiffers) {
    EXPECT_EQ(call<bool>([&](auto r) { core->isPresetPassword(std::move(r)); })[1], false);
    // With no preset the answer was false. Now the preset and the service's permanent password are
    // equal, so it turns true, until a different password is set through the core.
    store.builtin_settings().replace({{"password", "preset-1"}});
    {
        std::lock_guard lock(service->mutex);
        service->config["permanent-password"] = "preset-1";
    }
    EXPECT_EQ(call<bool>([&](auto r) { core->isPresetPassword(std::move(r)); })[1], true);
    call<void>([&](auto r) { core->mainSetPermanentPassword(std::move(r), "mine-2"); });
    EXPECT_EQ(call<bool>([&](auto r) { core->isPresetPassword(std::move(r)); })[1], false);
}

TEST_F(ServiceOpsTest, TrustedDevicesAreRemovedByTheirHwidsOrAllAtOnce) {
    // In turn: not JSON, not an array, an element that is no array, a number above a byte, one
    // below it, and a text in place of a number.
    for (const char* bad : {"x", "{}", "[1]", "[[256]]", "[[-1]]", "[[\"a\"]]"}) {
        auto r = call<void>([&](auto reply) { core->mainRemoveTrustedDevices(std::move(reply), bad); });
        EXPECT_EQ(r[1], "BAD_ARGUMENT") << bad;
    }
    ASSERT_EQ(call<void>([&](auto r) { core->mainRemoveTrustedDevices(std::move(r), "[[1,2],[255]]"); })[0], 0);
    ASSERT_EQ(call<void>([&](auto r) { core->mainClearTrustedDevices(std::move(r)); })[0], 0);
    // Held to the end of the test, which is fine as no helper or core call follows. The exact
    // comparison also shows that none of the refused lists reached the service.
    std::lock_guard lock(service->mutex);
    EXPECT_EQ(service->removedHwids, (std::vector<std::vector<uint8_t>>{{1, 2}, {255}}));
    EXPECT_TRUE(service->clearedTrustedDevices);
}

TEST_F(ServiceOpsTest, ProxySettingsAreTrimmedCheckedStoredAndReadBack) {
    auto set = [&](const std::string& address) {
        return call<void>([&](auto r) { core->mainSetSocks(std::move(r), address, " user ", " pass "); });
    };
    EXPECT_EQ(set("ftp://127.0.0.1:21")[1], "BAD_ARGUMENT");
    ASSERT_EQ(set("  socks5://127.0.0.1:1080 ")[0], 0);
    auto socks = call<std::vector<std::string>>([&](auto r) { core->mainGetSocks(std::move(r)); });
    EXPECT_EQ(socks[1], json::array({"socks5://127.0.0.1:1080", "user", "pass"}));
    EXPECT_EQ(call<bool>([&](auto r) { core->mainGetProxyStatus(std::move(r)); })[1], true);
    // An empty address clears the whole setting: the user and password passed along with it are
    // not kept, and the list reads back empty.
    ASSERT_EQ(set("")[0], 0);
    EXPECT_EQ(call<std::vector<std::string>>([&](auto r) { core->mainGetSocks(std::move(r)); })[1], json::array());
    EXPECT_EQ(call<bool>([&](auto r) { core->mainGetProxyStatus(std::move(r)); })[1], false);
}

TEST_F(ServiceOpsTest, ServerAddressesAndThePublicServer) {
    init();
    // An empty answer means the address is valid, and the spaces around it do not count.
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainTestIfValidServer(std::move(r), " rs.example.com:21116 ", true); })[1],
              "");
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainTestIfValidServer(std::move(r), "bad host", false); })[1],
              "Invalid server address");
    EXPECT_EQ(call<bool>([&](auto r) { core->mainIsUsingPublicServer(std::move(r)); })[1], true);
    setOption("custom-rendezvous-server", "rs.example.com");
    EXPECT_EQ(call<bool>([&](auto r) { core->mainIsUsingPublicServer(std::move(r)); })[1], false);
    // Both the spaces and the trailing slash are gone when the address is read back.
    setOption("api-server", " https://api.example.com/ ");
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainGetApiServer(std::move(r)); })[1], "https://api.example.com");
}

TEST_F(ServiceOpsTest, StartingTheServiceAcceptsIncomingSessionsAgain) {
    init();
    setOption("stop-service", "Y");
    ASSERT_EQ(call<void>([&](auto r) { core->mainStartService(std::move(r)); })[0], 0);
    EXPECT_EQ(serviceOption("stop-service"), "");
}

TEST_F(ServiceOpsTest, VoiceCallDevicesOfBothSides) {
    call<void>([&](auto r) { core->setVoiceCallInputDevice(std::move(r), true, "USB Mic"); });
    call<void>([&](auto r) { core->setVoiceCallInputDevice(std::move(r), false, "Built-in"); });
    // Still the first device: the call with `false` keeps its device apart and does not overwrite
    // the one in the service.
    EXPECT_EQ(serviceConfig("voice-call-input"), "USB Mic");
    EXPECT_EQ(call<std::string>([&](auto r) { core->getVoiceCallInputDevice(std::move(r), true); })[1], "USB Mic");
    EXPECT_EQ(call<std::string>([&](auto r) { core->getVoiceCallInputDevice(std::move(r), false); })[1], "Built-in");
}

TEST_F(ServiceOpsTest, ConnectStatusCarriesTheServicesVideoCountAndTheRemoteTimes) {
    auto status = json::parse(call<std::string>([&](auto r) { core->mainGetConnectStatus(std::move(r)); })[1].get<std::string>());
    EXPECT_EQ(status, json({{"status_num", -1}, {"video_conn_count", 2}}));
    call<void>([&](auto r) { core->mainCheckMouseTime(std::move(r)); });
    // The time is in a double; at about 1.7e12 it is far below 2^53, so the exact comparison
    // holds.
    EXPECT_EQ(call<double>([&](auto r) { core->mainGetMouseTime(std::move(r)); })[1], 1700000000123.0);
    call<void>([&](auto r) { core->cmCheckClickTime(std::move(r), 3); });
    EXPECT_EQ(call<double>([&](auto r) { core->cmGetClickTime(std::move(r)); })[1], 1700000000456.0);
    service->down = true;
    status = json::parse(call<std::string>([&](auto r) { core->mainGetConnectStatus(std::move(r)); })[1].get<std::string>());
    // Without the service the video count is left out altogether, not reported as 0.
    EXPECT_EQ(status, json({{"status_num", -1}}));
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainGetError(std::move(r)); })[1], "Service is not running");
}

TEST_F(ServiceOpsTest, WhatNeedsTheServiceAnswersAnErrorNamingItsOperationWhenItIsDown) {
    service->down = true;
    int64_t serial = 9000;
    // The getters share one signature, which lets the list hold them as member pointers of a
    // single type.
    for (auto get : {&QuillmarCore::mainGetMyId, &QuillmarCore::mainGetFingerprint, &QuillmarCore::mainGetTemporaryPassword,
                     &QuillmarCore::mainGetPermanentPassword, &QuillmarCore::mainGetTrustedDevices}) {
        // Ports use serials 9001 to 9005, one for each getter, so a wait cannot pick up the reply
        // of an earlier one.
        int64_t port = portOf(0, ++serial);
        (core.get()->*get)(Reply<std::string>("the_operation", port));
        auto reply = waitForReply(port);
        EXPECT_EQ(reply[0], 1);
        EXPECT_EQ(reply[1], "INTERNAL");
        // The name comes from the reply object, not from the getter, so one made-up name serves
        // for all five.
        EXPECT_TRUE(reply[2].get<std::string>().starts_with("the_operation: ")) << reply.dump();
    }
}

}  // namespace
}  // namespace quillmar::core::testing
