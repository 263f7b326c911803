/*
 * Checks how the trusted-device list becomes JSON, is stored encrypted in `Config2`, is read back
 * and ages out. Some tests call the JSON and expiry functions directly; the fixture tests go
 * through the store with a fixed clock. There a list enters through `set_trusted_devices` or is
 * written into the config field behind its back, and is then looked at through the getter and as
 * decrypted stored text. Comparing the two shows caching, rewriting and refused stores.
 */
#include "libs/vorn_common/src/config/trusted_devices.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
namespace ps = vorn_common::password_security;
using config::TrustedDevice;
using quillmar::testing::LogCapture;
using vorn_common::log::Level;
using Devices = std::vector<TrustedDevice>;

constexpr int64_t kNow = 1'700'000'000'000;  // ms
constexpr int64_t kDay = 86'400'000;

// The tag is the only byte of `hwid`, so devices with different tags are told apart both in
// comparisons and when removing by `hwid`.
TrustedDevice device(uint8_t tag, int64_t time) { return TrustedDevice{{tag}, time, "id", "name", "Linux"}; }

class TrustedDevices : public quillmar::testing::StoreTest {
  protected:
    // The clock takes nanoseconds: 1'700'000'000'000 ms * 1'000'000 = 1.7e18, which still fits in
    // int64_t (about 9.2e18).
    TrustedDevices() { facts_->set_realtime_ns(kNow * 1'000'000); }

    // Decrypts the config field itself instead of asking `get_trusted_devices`, so a test can tell
    // the stored text from the list the getter returns.
    std::string stored_json() const { return ps::decrypt_stored_value(config::load_config2().trusted_devices).text; }
    // Puts a value into `Config2.trusted_devices` as another process or an older file would.
    void hold(std::string value) {
        config::Store::global().config2().write([&](config::Config2& c) { c.trusted_devices = std::move(value); });
    }
    // Encrypted as in a regular store but without `set_trusted_devices`, so neither its expiry
    // filter nor its update of the cached list takes place.
    void hold_sealed(const Devices& devices) {
        hold(ps::encrypt_stored_value(config::trusted_devices_to_json(devices), ps::kMaxTrustedDevicesChars));
    }
};

TEST(TrustedDeviceJson, IsCompactWithTheFixedKeyOrder) {
    EXPECT_EQ(config::trusted_devices_to_json({}), "[]");
    // Compared byte for byte: no spaces, UTF-8 left raw, quote and newline escaped, and empty
    // fields written out rather than omitted.
    EXPECT_EQ(
        config::trusted_devices_to_json({TrustedDevice{{1, 2, 3}, 1700000000000, "123456789", "laptop", "Linux"},
                                         TrustedDevice{{}, -5, "caf\xC3\xA9", "a\"b\n", ""}}),
        "[{\"hwid\":[1,2,3],\"time\":1700000000000,\"id\":\"123456789\",\"name\":\"laptop\",\"platform\":\"Linux\"},"
        "{\"hwid\":[],\"time\":-5,\"id\":\"caf\xC3\xA9\",\"name\":\"a\\\"b\\n\",\"platform\":\"\"}]");
}

struct ReadCase {
    const char* name;
    const char* json;
    std::optional<Devices> devices;  // none: unreadable
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class TrustedDeviceReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TrustedDeviceReading, AcceptsTheTwoFormsAndNothingElse) {
    auto read = config::trusted_devices_from_json(GetParam().json);
    // No `devices` means the whole text must be refused, which differs from an empty list, a valid
    // result.
    if (!GetParam().devices) {
        EXPECT_FALSE(read);
        return;
    }
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, *GetParam().devices);
}

const TrustedDevice kOne{{1, 255}, 7, "i", "n", "p"};

// Objects may order their keys freely and carry unknown ones, but need the five known keys once
// each; the array form goes by position and needs exactly five values. A text `hwid` gives its
// bytes, so "ab" becomes {'a', 'b'}. The time 9223372036854775808 is one above INT64_MAX. One bad
// entry refuses the whole list, not just itself.
INSTANTIATE_TEST_SUITE_P(
    Texts, TrustedDeviceReading,
    ::testing::Values(
        ReadCase{"empty", " [ ] ", Devices{}},
        ReadCase{"written_form", R"([{"hwid":[1,255],"time":7,"id":"i","name":"n","platform":"p"}])", Devices{kOne}},
        ReadCase{"any_order_whitespace_extra_keys",
                 "[ {\"platform\" : \"p\",\n \"x\": {\"deep\": [1, [2]]}, \"name\":\"n\", \"id\":\"i\", \"time\":7,"
                 " \"hwid\":[1, 255]} ]",
                 Devices{kOne}},
        ReadCase{"array_form", R"([[[1,255],7,"i","n","p"]])", Devices{kOne}},
        ReadCase{"hwid_as_text", R"([{"hwid":"ab","time":-1,"id":"","name":"","platform":""}])",
                 Devices{TrustedDevice{{'a', 'b'}, -1, "", "", ""}}},
        ReadCase{"missing_platform", R"([{"hwid":[1],"time":7,"id":"i","name":"n"}])", std::nullopt},
        ReadCase{"duplicate_key", R"([{"hwid":[1],"hwid":[2],"time":7,"id":"i","name":"n","platform":"p"}])",
                 std::nullopt},
        ReadCase{"byte_too_big", R"([{"hwid":[256],"time":7,"id":"i","name":"n","platform":"p"}])", std::nullopt},
        ReadCase{"time_fraction", R"([{"hwid":[1],"time":7.5,"id":"i","name":"n","platform":"p"}])", std::nullopt},
        ReadCase{"time_beyond_64_bits",
                 R"([{"hwid":[1],"time":9223372036854775808,"id":"i","name":"n","platform":"p"}])", std::nullopt},
        ReadCase{"time_text", R"([{"hwid":[1],"time":"7","id":"i","name":"n","platform":"p"}])", std::nullopt},
        ReadCase{"id_number", R"([{"hwid":[1],"time":7,"id":1,"name":"n","platform":"p"}])", std::nullopt},
        ReadCase{"four_values", R"([[[1],7,"i","n"]])", std::nullopt},
        ReadCase{"six_values", R"([[[1],7,"i","n","p","x"]])", std::nullopt},
        ReadCase{"not_a_list", R"({"hwid":[1]})", std::nullopt}, ReadCase{"trailing", "[] x", std::nullopt},
        ReadCase{"one_bad_of_two", R"([[[1],7,"i","n","p"], 5])", std::nullopt}));

TEST_F(TrustedDevices, ExpiredDevicesAreDroppedBeforeStoring) {
    config::set_trusted_devices(
        {device(1, kNow - 91 * kDay), device(2, kNow - 89 * kDay), device(3, kNow - 90 * kDay)});
    const Devices kept{device(2, kNow - 89 * kDay), device(3, kNow - 90 * kDay)};  // exactly 90 days stays
    EXPECT_EQ(config::get_trusted_devices(), kept);
    EXPECT_EQ(stored_json(), config::trusted_devices_to_json(kept));
}

TEST_F(TrustedDevices, AStoredListThatExpiredIsRewrittenEmpty) {
    hold_sealed({device(1, kNow - 100 * kDay)});
    // This read has a side effect: dropping the expired entry also writes the shortened list back.
    EXPECT_EQ(config::get_trusted_devices(), Devices{});
    EXPECT_EQ(stored_json(), "[]");
}

TEST_F(TrustedDevices, TheSizeLimitIsOneMebibyteOfJson) {
    TrustedDevice big = device(1, kNow);
    const size_t base = config::trusted_devices_to_json({big}).size();
    // Replacing the 4-byte name adds exactly max - base bytes, so the JSON lands on the limit; 'a'
    // needs no escaping and counts as one byte.
    big.name.assign(config::kMaxTrustedDevicesJsonBytes - base + 4, 'a');  // "name" held 4 bytes
    ASSERT_EQ(config::trusted_devices_to_json({big}).size(), config::kMaxTrustedDevicesJsonBytes);
    config::set_trusted_devices({big});
    EXPECT_EQ(config::get_trusted_devices(), Devices{big});

    LogCapture log;
    TrustedDevice bigger = big;
    bigger.name += 'a';
    const uint64_t before = stores("2");
    // One byte more makes 1048576 + 1 = 1048577: the call logs that size, stores nothing and
    // leaves the earlier list in place.
    config::set_trusted_devices({bigger});
    EXPECT_EQ(log.lines("vorn_common::config", Level::Error),
              std::vector<std::string>{"Trusted devices too large: 1048577"});
    EXPECT_EQ(stores("2"), before);
    EXPECT_EQ(config::get_trusted_devices(), Devices{big});
}

TEST_F(TrustedDevices, APlainStoredListReadsEmptyAndIsNotCached) {
    hold(config::trusted_devices_to_json({device(1, kNow)}));
    EXPECT_EQ(config::get_trusted_devices(), Devices{});
    hold_sealed({device(2, kNow)});
    EXPECT_EQ(config::get_trusted_devices(), Devices{device(2, kNow)});
}

TEST_F(TrustedDevices, AnUnreadableListReadsEmptyAndStaysCachedUntilTheNextStore) {
    // This value decrypts, but its entry has no `platform`. Unlike the result for an unencrypted
    // value, the empty list is cached here, so the good list written behind it stays unseen until
    // `set_trusted_devices` replaces it.
    hold(ps::encrypt_stored_value(R"([{"hwid":[1],"time":1,"id":"i","name":"n"}])", ps::kMaxTrustedDevicesChars));
    EXPECT_EQ(config::get_trusted_devices(), Devices{});
    hold_sealed({device(2, kNow)});
    EXPECT_EQ(config::get_trusted_devices(), Devices{});
    config::set_trusted_devices({device(3, kNow)});
    EXPECT_EQ(config::get_trusted_devices(), Devices{device(3, kNow)});
}

TEST_F(TrustedDevices, RemovingStoresEvenWhenNothingMatches) {
    config::set_trusted_devices({device(1, kNow), device(2, kNow), device(3, kNow)});
    const uint64_t before = stores("2");
    // Removal goes by `hwid`. Without a match the list is unchanged but still written, hence
    // exactly one more store.
    config::remove_trusted_devices({{9}});
    EXPECT_EQ(stores("2"), before + 1);
    EXPECT_EQ(config::get_trusted_devices().size(), 3u);
    config::remove_trusted_devices({{1}, {3}});
    EXPECT_EQ(config::get_trusted_devices(), Devices{device(2, kNow)});
    EXPECT_EQ(stored_json(), config::trusted_devices_to_json({device(2, kNow)}));
}

TEST_F(TrustedDevices, SetStoresOnEveryCallAndTheJsonOfNoneIsEmptyBrackets) {
    EXPECT_EQ(config::get_trusted_devices_json(), "[]");
    config::set_trusted_devices({});
    config::set_trusted_devices({});
    // Exactly two: the read above stored nothing, and the second identical set was not skipped.
    EXPECT_EQ(stores("2"), 2u);
    EXPECT_EQ(stored_json(), "[]");
}

TEST(TrustedDeviceExpiry, SaturatesNearTheLargestTime) {
    // INT64_MAX - 1 plus the expiry period does not fit in int64_t, and a wrapped sum would make
    // this 1 ms old device look expired.
    EXPECT_FALSE(config::is_expired(TrustedDevice{{}, INT64_MAX - 1, "", "", ""}, INT64_MAX));
    EXPECT_TRUE(config::is_expired(TrustedDevice{{}, 0, "", "", ""}, config::kTrustedDeviceExpiryMs + 1));
    EXPECT_FALSE(config::is_expired(TrustedDevice{{}, 0, "", "", ""}, config::kTrustedDeviceExpiryMs));
}

}  // namespace
