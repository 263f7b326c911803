/*
 * Tests the JSON forms of the proxy record and of the Config and Config2 pair, then the
 * replacement of whole held records. The JSON cases run through a reader over the text and through
 * one over a parsed value, and both must give the same answer. The store tests mostly get a
 * record, change it and set it again, so that only the intended field differs. They then compare
 * the returned flag, the number of stores, the getters and what load_config or load_config2 finds
 * in the file.
 */
#include "libs/vorn_common/src/config/sync.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/passwords.h"
#include "libs/vorn_common/src/config/socks.h"
#include "libs/vorn_common/src/config/trusted_devices.h"
#include "libs/vorn_common/src/json_text/content.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"
#include "tests/support/failure_injection.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
namespace ps = vorn_common::password_security;
namespace jt = vorn_common::json_text;
using config::ConfigPair;
using config::Socks5Server;

// The suites are combined with both values because the two forms take separate reading paths that
// have to agree.
enum class Form { Text, Buffered };

std::string form_name(Form f) { return f == Form::Text ? "text" : "buffered"; }
void PrintTo(Form f, std::ostream* os) { *os << form_name(f); }

// Reads `json` with the text reader, or parses it first and reads the buffered value.
template <class T, class Read>
vorn_common::Result<T> read_in(Form form, const std::string& json, Read read) {
    if (form == Form::Text) {
        jt::TextReader reader(json);
        auto value = read(reader);
        // finish is asked only after a good value, so an earlier reading error is not replaced by
        // a later one. An error from finish turns a good value into a failure.
        if (value)
            if (auto end = reader.finish(); !end) return end.error();
        return value;
    }
    auto content = jt::parse(json);
    if (!content) return content.error();
    // The reader takes the parsed value over, so content must not be used after this line.
    jt::ContentReader reader(std::move(*content));
    return read(reader);
}

vorn_common::Result<std::optional<Socks5Server>> read_socks(Form form, const std::string& json) {
    // The lambda is generic because read_in calls it with two unrelated reader types.
    return read_in<std::optional<Socks5Server>>(form, json, [](auto& src) { return config::read_socks_json(src); });
}

// Does not go through read_in, because the buffered entry point for pairs takes the parsed content
// itself and not a reader over it.
vorn_common::Result<ConfigPair> read_pair(Form form, const std::string& json) {
    if (form == Form::Text) {
        jt::TextReader reader(json);
        return config::config_pair_from_json(reader);
    }
    auto content = jt::parse(json);
    if (!content) return content.error();
    return config::config_pair_from_content(std::move(*content));
}

struct SocksCase {
    const char* name;
    const char* json;
    // The inner optional is the answer to a readable text. The case "null" passes an empty
    // std::optional<Socks5Server>, which becomes a filled outer optional around an empty inner
    // one: readable, no proxy. A plain std::nullopt empties the outer one and means a refusal.
    std::optional<std::optional<Socks5Server>> read;  // none: unreadable
};

void PrintTo(const SocksCase& c, std::ostream* os) { *os << c.name; }

class SocksJson : public ::testing::TestWithParam<std::tuple<SocksCase, Form>> {};

TEST_P(SocksJson, ReadsRecordsLenientlyButRefusesRepeatsAndOtherKinds) {
    const auto& [c, form] = GetParam();
    auto read = read_socks(form, c.json);
    if (!c.read) {
        ASSERT_FALSE(read);
        return;
    }
    ASSERT_TRUE(read) << read.error().text;
    // Compares the inner optionals, so "null" and "{}" stay apart: the first gives no record, the
    // second a record of three empty texts.
    EXPECT_EQ(*read, *c.read);
}

// Fourteen texts in two forms make 28 tests. A member of the wrong kind becomes an empty text and
// leaves its neighbours alone: {"proxy":5,"username":"u"} reads as "", "u", "". An array fills the
// members in order and may be short, but a fourth element is refused, and so is a repeated member.
INSTANTIATE_TEST_SUITE_P(
    Values, SocksJson,
    ::testing::Combine(
        ::testing::Values(
            SocksCase{"null", "null", std::optional<Socks5Server>()},
            SocksCase{"proxy_only", R"({"proxy":"p"})", Socks5Server{"p", "", ""}},
            SocksCase{"proxy_number", R"({"proxy":5,"username":"u"})", Socks5Server{"", "u", ""}},
            SocksCase{"null_bool_real", R"({"proxy":null,"username":true,"password":1.5})", Socks5Server{}},
            SocksCase{"nested_value", R"({"proxy":["x"],"username":{"a":1}})", Socks5Server{}},
            SocksCase{"any_order_unknown_skipped", R"({"password":"w","x":[1,{"a":[]}],"proxy":"p","username":"u"})",
                      Socks5Server{"p", "u", "w"}},
            SocksCase{"empty_object", "{}", Socks5Server{}},
            SocksCase{"array", R"(["p","u","w"])", Socks5Server{"p", "u", "w"}},
            SocksCase{"short_array", R"(["p"])", Socks5Server{"p", "", ""}},
            SocksCase{"long_array", R"(["p","u","w","x"])", std::nullopt},
            SocksCase{"repeated_member", R"({"proxy":"a","proxy":"b"})", std::nullopt},
            SocksCase{"text", R"("socks5://h:1")", std::nullopt}, SocksCase{"number", "1080", std::nullopt},
            SocksCase{"boolean", "true", std::nullopt}),
        ::testing::Values(Form::Text, Form::Buffered)),
    [](const auto& info) {
        // Each case name occurs once per form, and test names within a suite must be unique, so
        // the form is appended, as in "null_text" and "null_buffered".
        return std::string(std::get<0>(info.param).name) + "_" + form_name(std::get<1>(info.param));
    });

TEST(SocksJson, AnOtherKindNamesTheExpectedRecord) {
    for (Form form : {Form::Text, Form::Buffered}) {
        auto read = read_socks(form, "\"x\"");
        ASSERT_FALSE(read);
        // Checked in both forms, since each has to produce the record's name in its own error.
        EXPECT_NE(read.error().text.find("struct Socks5Server"), std::string::npos) << read.error().text;
    }
}

TEST(SocksJson, WritesNullOrTheThreeMembersInOrder) {
    EXPECT_EQ(config::compact_json(config::socks_to_json(std::nullopt)), "null");
    // The quote inside the username shows that texts are escaped on the way out.
    EXPECT_EQ(config::compact_json(config::socks_to_json(Socks5Server{"p", "u\"", "w"})),
              R"({"proxy":"p","username":"u\"","password":"w"})");
}

// Leaves id and socks unset: an empty id is not written at all, while an absent proxy is written
// as null. Tests that need either one set it on their own copy.
ConfigPair sample_pair() {
    ConfigPair p;
    p.config.enc_id = "e";
    p.config.password = "p";
    p.config.salt = "s";
    p.config.key_pair = {{1, 2}, {3}};
    p.config.key_confirmed = true;
    p.config.keys_confirmed = {{"k", false}};
    p.config2.rendezvous_server = "r";
    p.config2.nat_type = 1;
    p.config2.serial = 2;
    p.config2.unlock_pin = "u";
    p.config2.trusted_devices = "t";
    p.config2.options = {{"a", "b"}};
    return p;
}

TEST(ConfigPairJson, IsCompactWithTheTableOrderAndNoIdWhenEmpty) {
    // The text already in the buffer must survive, which shows that config_pair_to_json appends
    // and does not overwrite.
    std::string out = "prefix:";
    config::config_pair_to_json(sample_pair(), out);
    EXPECT_EQ(out,
              "prefix:[{\"enc_id\":\"e\",\"password\":\"p\",\"salt\":\"s\",\"key_pair\":[[1,2],[3]],"
              "\"key_confirmed\":true,\"keys_confirmed\":{\"k\":false}},{\"rendezvous_server\":\"r\",\"nat_type\":1,"
              "\"serial\":2,\"unlock_pin\":\"u\",\"trusted_devices\":\"t\",\"socks\":null,\"options\":{\"a\":\"b\"}}]");
    ConfigPair with_id = sample_pair();
    // Once it is not empty, the id is written as the first member, ahead of enc_id.
    with_id.config.id = "42";
    with_id.config2.socks = Socks5Server{"x", "", ""};
    std::string second;
    config::config_pair_to_json(with_id, second);
    EXPECT_TRUE(second.starts_with("[{\"id\":\"42\",\"enc_id\""));
    EXPECT_NE(second.find("\"socks\":{\"proxy\":\"x\",\"username\":\"\",\"password\":\"\"}"), std::string::npos);
}

struct PairCase {
    const char* name;
    std::string json;
    // A function with an empty body differs from nullptr: it says that the pair is readable and
    // that whatever was wrong in it fell back to its default.
    std::function<void(ConfigPair&)> expect;  // applied to two default records; nullptr: unreadable
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class ConfigPairReading : public ::testing::TestWithParam<std::tuple<PairCase, Form>> {};

TEST_P(ConfigPairReading, IsLenientPerFieldExceptSocksAndRepeatedKeys) {
    const auto& [c, form] = GetParam();
    auto read = read_pair(form, c.json);
    if (!c.expect) {
        EXPECT_FALSE(read);
        return;
    }
    ASSERT_TRUE(read) << read.error().text;
    // Starting from defaults, a case states only the fields that survive reading, and the
    // comparison of the whole pair catches any other field that was filled by mistake.
    ConfigPair expected;
    c.expect(expected);
    EXPECT_EQ(*read, expected);
}

std::string pair_of(const std::string& config, const std::string& config2) {
    return "[" + config + "," + config2 + "]";
}

// A wrong field falls back alone, but a wrong socks value fails the whole pair. Collections fall
// back as a whole: {"k":"1","n":2} leaves options empty and does not keep "k". The number
// 2147483648 is one more than a signed 32-bit integer holds, and 256 one more than a byte, so both
// give defaults. A record given as an array may be shorter than its seven fields, but the eighth
// element in config_array_too_long makes it unreadable.
INSTANTIATE_TEST_SUITE_P(Payloads, ConfigPairReading,
                         ::testing::Combine(
                             ::testing::Values(
                                 PairCase{"empty_records", pair_of("{}", "{}"), [](auto&) {}},
                                 PairCase{"no_element", "[]", nullptr}, PairCase{"one_element", "[{}]", nullptr},
                                 PairCase{"three_elements", "[{},{},{}]", nullptr},
                                 PairCase{"not_an_array", "{}", nullptr},
                                 PairCase{"record_a_text", pair_of("\"x\"", "{}"), nullptr},
                                 PairCase{"config_as_four_texts", pair_of(R"(["i","e","p","s"])", "{}"),
                                          [](auto& p) {
                                              // Elements are matched to fields by position, and
                                              // the three fields after salt keep their defaults.
                                              p.config.id = "i", p.config.enc_id = "e", p.config.password = "p",
                                              p.config.salt = "s";
                                          }},
                                 PairCase{"config_array_too_long", pair_of(R"(["","","","",[[],[]],false,{},1])", "{}"),
                                          nullptr},
                                 PairCase{"socks_missing_or_null", pair_of("{}", R"({"socks":null})"), [](auto&) {}},
                                 PairCase{"socks_empty_object", pair_of("{}", R"({"socks":{}})"),
                                          [](auto& p) { p.config2.socks = Socks5Server{}; }},
                                 PairCase{"socks_text", pair_of("{}", R"({"socks":"s"})"), nullptr},
                                 PairCase{"socks_number", pair_of("{}", R"({"socks":1})"), nullptr},
                                 PairCase{"nat_type_integer", pair_of("{}", R"({"nat_type":2,"serial":-3})"),
                                          [](auto& p) { p.config2.nat_type = 2, p.config2.serial = -3; }},
                                 PairCase{"nat_type_wrong",
                                          pair_of("{}", R"({"nat_type":"2","serial":2.5,"rendezvous_server":"r"})"),
                                          [](auto& p) { p.config2.rendezvous_server = "r"; }},
                                 PairCase{"nat_type_out_of_range",
                                          pair_of("{}", R"({"nat_type":2147483648,"serial":-0})"), [](auto&) {}},
                                 PairCase{"key_confirmed_text", pair_of(R"({"key_confirmed":"true","salt":"s"})", "{}"),
                                          [](auto& p) { p.config.salt = "s"; }},
                                 PairCase{"keys_confirmed_one_number",
                                          pair_of(R"({"keys_confirmed":{"a":true,"b":1}})", "{}"), [](auto&) {}},
                                 PairCase{
                                     "maps_keep_the_later_value",
                                     pair_of(R"({"keys_confirmed":{"a":true,"a":false}})",
                                             R"({"options":{"k":"1","k":"2"}})"),
                                     [](auto& p) {
                                         // Repeated keys inside a map are allowed and the later
                                         // one wins, whereas a repeated field of the record
                                         // itself, as in repeated_salt, is an error.
                                         p.config.keys_confirmed = {{"a", false}}, p.config2.options = {{"k", "2"}};
                                     }},
                                 PairCase{"options_with_number", pair_of("{}", R"({"options":{"k":"1","n":2}})"),
                                          [](auto&) {}},
                                 PairCase{"key_pair_wrong_shapes", pair_of(R"({"key_pair":[[1],[2],[3]]})", R"({})"),
                                          [](auto&) {}},
                                 PairCase{"key_pair_one_list", pair_of(R"({"key_pair":[[1]]})", "{}"), [](auto&) {}},
                                 PairCase{"key_pair_object", pair_of(R"({"key_pair":{"a":[1]}})", "{}"), [](auto&) {}},
                                 PairCase{"key_pair_byte_too_big", pair_of(R"({"key_pair":[[256],[1]]})", "{}"),
                                          [](auto&) {}},
                                 PairCase{"key_pair_two_lists", pair_of(R"({"key_pair":[[0,255],[]]})", "{}"),
                                          [](auto& p) {
                                              // 0 and 255 are the two ends of the byte range. The
                                              // empty second list shows that reading checks the
                                              // shape of the pair and not the lengths of its keys.
                                              p.config.key_pair = {{0, 255}, {}};
                                          }},
                                 PairCase{"text_given_containers",
                                          pair_of(R"({"password":[1],"salt":{"a":1},"id":"i"})", "{}"),
                                          [](auto& p) { p.config.id = "i"; }},
                                 PairCase{"unknown_nested_skipped",
                                          pair_of(R"({"x":[[{"y":[]}]],"salt":"s"})", R"({"z":{"a":[1]}})"),
                                          [](auto& p) { p.config.salt = "s"; }},
                                 PairCase{"repeated_salt", pair_of(R"({"salt":"a","salt":"b"})", "{}"), nullptr},
                                 PairCase{"repeated_in_config2", pair_of("{}", R"({"serial":1,"serial":1})"), nullptr},
                                 PairCase{"bad_json", "[{},{]", nullptr}),
                             ::testing::Values(Form::Text, Form::Buffered)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    form_name(std::get<1>(info.param));
                         });

TEST(ConfigPairJson, TheWrittenPairReadsBackInBothForms) {
    ConfigPair pair = sample_pair();
    // id and socks are the members that sample_pair leaves unset; with them filled, the round trip
    // covers these too.
    pair.config.id = "id";
    pair.config2.socks = Socks5Server{"p", "u", "w"};
    std::string json;
    config::config_pair_to_json(pair, json);
    for (Form form : {Form::Text, Form::Buffered}) {
        auto read = read_pair(form, json);
        ASSERT_TRUE(read) << form_name(form) << ": " << read.error().text;
        EXPECT_EQ(*read, pair);
    }
}

TEST(ConfigPairJson, AnUnreadableRecordNamesIt) {
    // The first record is readable, so the error has to come from the second one and must name
    // that one.
    auto read = read_pair(Form::Buffered, pair_of("{}", "5"));
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().text.find("struct Config2"), std::string::npos) << read.error().text;
}

// Adds nothing to StoreTest, but gives the plain tests and the parameterised ConfigChange a common
// base.
class WholeRecords : public quillmar::testing::StoreTest {
  protected:
};

TEST_F(WholeRecords, AnEqualCopyReplacesNothingAndWritesNoFile) {
    config::Config c = config::get_config();
    config::Config2 c2 = config::get_config2();
    // Taken after both getters, so that a file they may have written does not count against the
    // setters.
    const auto modified = std::filesystem::last_write_time(home_.settings_file(""));
    // The counts of both files are added up, so a setter that stored the other record would be
    // noticed too.
    const uint64_t before = stores("") + stores("2");
    EXPECT_FALSE(config::set_config(c));
    EXPECT_FALSE(config::set_config2(c2));
    EXPECT_EQ(stores("") + stores("2"), before);
    EXPECT_EQ(std::filesystem::last_write_time(home_.settings_file("")), modified);
}

TEST_F(WholeRecords, ASyncConfigEchoOfTheHeldRecordsChangesNothing) {
    // Gives Config2 a value beyond its defaults, so the echo has something to lose on its way
    // through JSON.
    config::set_unlock_pin("1357");
    std::string json;
    config::config_pair_to_json({config::get_config(), config::get_config2()}, json);
    jt::TextReader reader(json);
    auto pair = config::config_pair_from_json(reader);
    ASSERT_TRUE(pair);
    const uint64_t before = stores("") + stores("2");
    // A setter compares by value. If writing and reading the JSON altered one field, the echo
    // would count as a change and be stored again.
    EXPECT_FALSE(config::set_config(pair->config));
    EXPECT_FALSE(config::set_config2(pair->config2));
    EXPECT_EQ(stores("") + stores("2"), before);
}

struct ChangeCase {
    const char* name;
    std::function<void(config::Config&)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ConfigChange : public WholeRecords, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ConfigChange, AnyFieldChangedReplacesAndStores) {
    config::Config c = config::get_config();
    GetParam().change(c);
    // Counted after get_config and right before the setter, so the difference of exactly one
    // belongs to set_config alone.
    const uint64_t before = stores("");
    EXPECT_TRUE(config::set_config(c));
    EXPECT_EQ(stores(""), before + 1);
    EXPECT_EQ(config::get_config(), c);
}

// Appending to id and enc_id changes them whatever the store holds. The key pair is not among
// these fields but has tests of its own: a pair of the wrong lengths is not kept as given, so
// comparing get_config with c would fail.
INSTANTIATE_TEST_SUITE_P(Fields, ConfigChange,
                         ::testing::Values(ChangeCase{"id", [](auto& c) { c.id += "x"; }},
                                           ChangeCase{"enc_id", [](auto& c) { c.enc_id += "x"; }},
                                           ChangeCase{"password", [](auto& c) { c.password = "p"; }},
                                           ChangeCase{"salt", [](auto& c) { c.salt = "s"; }},
                                           ChangeCase{"key_confirmed", [](auto& c) { c.key_confirmed = true; }},
                                           ChangeCase{"keys_confirmed",
                                                      [](auto& c) { c.keys_confirmed["k"] = true; }}));

TEST_F(WholeRecords, Config2ComparesSocksNoneApartFromEmptyTexts) {
    config::Config2 c2 = config::get_config2();
    // A record of three empty texts still counts as a proxy setting, so going from none to this is
    // a change.
    c2.socks = Socks5Server{};
    EXPECT_TRUE(config::set_config2(c2));
    // load_config2 reads the file, so this shows that the stored form keeps the empty record apart
    // from none as well.
    EXPECT_EQ(config::load_config2().socks, Socks5Server{});
    c2.options["k"] = "v";
    EXPECT_TRUE(config::set_config2(c2));
    // The map is compared by its values too: a new key, then a new value under the same key, each
    // count as a change, and only the identical record after them does not.
    c2.options["k"] = "w";
    EXPECT_TRUE(config::set_config2(c2));
    EXPECT_FALSE(config::set_config2(c2));
}

TEST_F(WholeRecords, AFailedStoreStillReplacesTheRecord) {
    config::Config2 c2 = config::get_config2();
    // Makes the file far longer than the 64 bytes allowed below, so that storing it has to fail.
    c2.rendezvous_server = std::string(5000, 'r');
    {
        // The inner block ends the limit before the record is read back. The true returned under
        // it says that the held record was replaced, not that it reached the disk.
        quillmar::testing::FileSizeLimit limit(64);
        EXPECT_TRUE(config::set_config2(c2));
    }
    EXPECT_EQ(config::get_config2(), c2);
}

// Decided fault: a replaced trusted-device list is what the next read answers.
TEST_F(WholeRecords, ReplacingTheTrustedDeviceListRefreshesItsCache) {
    const config::TrustedDevice a{{1}, config::now_ms(), "a", "", ""}, b{{2}, config::now_ms(), "b", "", ""};
    config::set_trusted_devices({a});
    // Reads the list once before the replacement, so that a cached answer for device a exists and
    // could wrongly outlive it.
    ASSERT_EQ(config::get_trusted_devices(), std::vector<config::TrustedDevice>{a});
    config::Config2 c2 = config::get_config2();
    // The new list goes into the record in its sealed form, without set_trusted_devices. Only
    // set_config2 is then left to make the cache follow.
    c2.trusted_devices = ps::encrypt_stored_value(config::trusted_devices_to_json({b}), ps::kMaxTrustedDevicesChars);
    EXPECT_TRUE(config::set_config2(c2));
    EXPECT_EQ(config::get_trusted_devices(), std::vector<config::TrustedDevice>{b});
}

// Decided fault: a replaced key pair is what get_key_pair answers from then on.
TEST_F(WholeRecords, ReplacingTheKeyPairRefreshesItsCache) {
    (void)config::get_key_pair();
    // The call above fills the cache that is to be refreshed. Waiting lets stores that are still
    // pending finish, so that none of them mixes with the replacement below.
    config::Store::global().wait_for_pending_stores();
    config::Config c = config::get_config();
    // These lengths, 64 and 32 bytes, are accepted, so the pair is kept as given. The pair of two
    // bytes and one byte in the next test is not.
    c.key_pair = {config::Bytes(64, 7), config::Bytes(32, 9)};
    EXPECT_TRUE(config::set_config(c));
    EXPECT_EQ(config::get_key_pair(), c.key_pair);
    // The getter may answer from memory; this reads the file and shows that the new pair was
    // stored too.
    EXPECT_EQ(config::load_config().key_pair, c.key_pair);
}

// Decided fault: a received pair of the wrong lengths counts as none; a new pair takes its place.
TEST_F(WholeRecords, AnUnusableReceivedKeyPairIsReplacedByANewOne) {
    config::Config c = config::get_config();
    c.key_pair = {{1, 2}, {3}};
    EXPECT_TRUE(config::set_config(c));
    // Read back from the store, because the record now holds a pair that differs from the one in
    // c.
    const config::KeyPair held = config::get_config().key_pair;
    EXPECT_TRUE(config::is_usable_key_pair(held));
    // The getter, the held record and the file must agree on one new pair. If each made its own,
    // the next run would start with a different key from the one in use now.
    EXPECT_EQ(config::get_key_pair(), held);
    EXPECT_EQ(config::load_config().key_pair, held);
}

// Decided fault: with the public key as machine key, a new key pair re-seals Config2's secrets,
// so the next run still opens them.
TEST_F(WholeRecords, UnderThePublicKeyFallbackANewPairResealsConfig2) {
    // Must come before anything is sealed: without a machine id the public key takes its place,
    // and the secrets set below depend on it.
    facts_->set_machine_id(std::nullopt);
    (void)config::get_id();
    // Settles the first id and whatever is still to be stored before the secrets are set, so that
    // they are sealed under a key pair that stays put until the replacement.
    config::Store::global().wait_for_pending_stores();
    config::set_unlock_pin("2468");
    config::set_socks(Socks5Server{"socks5://h:1", "u", "proxy-pw"});
    const config::TrustedDevice device{{5}, config::now_ms(), "d", "", ""};
    config::set_trusted_devices({device});

    config::Config c = config::get_config();
    // Changes the key under which the pin, the proxy password and the device list were just
    // sealed. Unless they are sealed again, a later run holds only the new key and cannot open
    // them.
    c.key_pair = {config::Bytes(64, 1), config::Bytes(32, 2)};
    ASSERT_TRUE(config::set_config(c));

    // A second store has nothing in memory, so its answers have to come from the files. It shares
    // the home directory to find them and the same facts, so that it too lacks a machine id and
    // falls back to the public key.
    config::Store next_run;
    home_.share_with(next_run);
    next_run.set_facts(facts_);
    EXPECT_EQ(config::get_key_pair(next_run), c.key_pair);
    EXPECT_EQ(config::get_unlock_pin(next_run), "2468");
    EXPECT_EQ(config::get_config2(next_run).socks, (Socks5Server{"socks5://h:1", "u", "proxy-pw"}));
    EXPECT_EQ(config::get_trusted_devices(next_run), std::vector<config::TrustedDevice>{device});
    // The id is compared as well, since it has to outlast the change of key just like the secrets.
    EXPECT_EQ(config::get_id(next_run), config::get_id());
}

TEST_F(WholeRecords, AKeptStoredPasswordSurvivesAReplacementThatLeavesItEmpty) {
    const std::string foreign = "00u7Xuruz0qp5rHqBvmOCLOrg4SOaS";
    // Written before the first get_config of the test, so that the record is read from this file.
    quillmar::testing::write_file(home_.settings_file(""), "enc_id = \"" + ps::encrypt_stored_value("1", 128) +
                                                               "\"\npassword = \"" + foreign + "\"\n");
    config::Config c = config::get_config();
    c.salt = "changed";
    EXPECT_TRUE(config::set_config(c));
    // load_config answers the password as it stands in the file. Only the salt was changed, so the
    // foreign text must have been carried over unaltered and not overwritten with an empty one.
    EXPECT_EQ(config::load_config().password, foreign);
    c.password = "new";
    EXPECT_TRUE(config::set_config(c));
    // A password that is not empty takes the kept one's place. It is stored sealed, so it is
    // opened before the comparison.
    EXPECT_EQ(ps::decrypt_stored_value(config::load_config().password).text, "new");
}

}  // namespace
