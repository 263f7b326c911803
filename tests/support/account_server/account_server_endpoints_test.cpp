// The account API's endpoints answered by the store, without a socket: main paths, accepted actions
// seen by the next pull, and refusals that leave the store unchanged.
#include <gtest/gtest.h>

#include "tests/support/account_server/sample_fixture.h"
#include "tests/support/account_server/store.h"

namespace quillmar::testing::account_server {
namespace {

struct MainPathRow {
    std::string name;
    std::string method;
    std::string target;
    std::string body = {};
    std::string expected;  // the reply's JSON, key order included
};

void PrintTo(const MainPathRow& row, std::ostream* out) { *out << row.name; }

class AccountServerEndpoints : public ::testing::TestWithParam<MainPathRow> {};

TEST_P(AccountServerEndpoints, AnswersItsMainPath) {
    StoreState state(sample_fixture());
    const auto& row = GetParam();
    const Reply reply = answer(state, make_request(row.method, row.target, row.body, kAnnToken));
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(Json::parse(reply.body, nullptr, false), Json::parse(row.expected)) << reply.body;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AccountServerEndpoints, ::testing::Values(
    MainPathRow{.name = "personal_guid", .method = "POST", .target = "/api/ab/personal",
                .expected = R"({"guid":"g-personal"})"},
    MainPathRow{.name = "shared_profiles", .method = "POST", .target = "/api/ab/shared/profiles?current=1&pageSize=100",
                .expected = R"({"total":2,"data":[{"guid":"g-ro","name":"Team RO","owner":"ann","note":"n","rule":1},
                                                  {"guid":"g-rw","name":"Team RW","owner":"bob","note":"","rule":2}]})"},
    MainPathRow{.name = "legacy_pull", .method = "GET", .target = "/api/ab",
                .expected = R"({"data":"{\"tags\":[\"old\"],\"peers\":[],\"tag_colors\":\"{}\"}"})"},
    MainPathRow{.name = "book_peers_in_full_form", .method = "POST", .target = "/api/ab/peers?current=1&pageSize=100&ab=g-rw",
                .expected = R"({"total":1,"data":[{"id":"300","hash":"","password":"","username":"","hostname":"",
                    "platform":"","alias":"","tags":["ops"],"forceAlwaysRelay":"false","rdpPort":"","rdpUsername":"",
                    "loginName":"","device_group_name":"","same_server":null}]})"},
    MainPathRow{.name = "book_tags", .method = "POST", .target = "/api/ab/tags/g-personal",
                .expected = R"([{"name":"work","color":4278222079},{"name":"home","color":4294901760}])"},
    MainPathRow{.name = "shared_tag_of_a_plain_text", .method = "POST", .target = "/api/ab/tags/g-rw",
                .expected = R"([{"name":"ops","color":4286611584}])"},
    MainPathRow{.name = "current_user", .method = "POST", .target = "/api/currentUser", .body = R"({"id":"1","uuid":"u"})",
                .expected = R"({"name":"ann","email":"ann@example.com","note":"","status":1,"is_admin":true})"},
    MainPathRow{.name = "login_options", .method = "GET", .target = "/api/login-options",
                .expected = R"(["oidc/github","common-oidc/[{\"name\":\"google\"}]"])"},
    MainPathRow{.name = "device_groups", .method = "GET", .target = "/api/device-group/accessible?current=1&pageSize=100",
                .expected = R"({"total":2,"data":[{"name":"Lab"},{"name":"Office"}]})"},
    MainPathRow{.name = "accessible_users_of_status_1", .method = "GET",
                .target = "/api/users?current=1&pageSize=100&accessible=&status=1",
                .expected = R"({"total":2,"data":[{"name":"carol","status":1},{"name":"erin"}]})"},
    MainPathRow{.name = "accessible_peers", .method = "GET", .target = "/api/peers?current=1&pageSize=100&accessible=&status=1",
                .expected = R"({"total":1,"data":[{"id":"900","info":{"username":"u","os":"Linux","device_name":"pc"},
                    "user":"x","user_name":"carol","device_group_name":"Lab","note":""}]})"}
), [](const auto& info) { return info.param.name; });
// clang-format on

// What a pull after an accepted action shows: the JSON at `pointer` in the reply of `target`.
struct Probe {
    std::string target;
    std::string pointer;
    std::string value;
};

struct ActionRow {
    std::string name;
    std::string method;
    std::string target;
    std::string body;
    std::vector<Probe> probes;
};

void PrintTo(const ActionRow& row, std::ostream* out) { *out << row.name; }

class AccountServerActions : public ::testing::TestWithParam<ActionRow> {};

TEST_P(AccountServerActions, AnswersAnEmpty200AndTheNextPullShowsTheChange) {
    StoreState state(sample_fixture());
    const auto& row = GetParam();
    const Reply reply = answer(state, make_request(row.method, row.target, row.body, kAnnToken));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    for (const auto& probe : row.probes) {
        const Reply pulled = answer(state, make_request("POST", probe.target, "", kAnnToken));
        const Json seen = Json::parse(pulled.body, nullptr, false);
        const Json::json_pointer pointer(probe.pointer);
        ASSERT_TRUE(seen.contains(pointer)) << probe.target << " " << probe.pointer << " in " << pulled.body;
        EXPECT_EQ(seen.at(pointer), Json::parse(probe.value)) << probe.target << " " << probe.pointer;
    }
}

const std::string kPersonalPeers = "/api/ab/peers?current=1&pageSize=100&ab=g-personal";
const std::string kPersonalTags = "/api/ab/tags/g-personal";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AccountServerActions, ::testing::Values(
    ActionRow{.name = "add_peer_to_personal", .method = "POST", .target = "/api/ab/peer/add/g-personal",
              .body = R"({"id":"102","alias":"new","tags":["home"],"hash":"h-102","forceAlwaysRelay":"true"})",
              .probes = {{kPersonalPeers, "/total", "3"},
                         {kPersonalPeers, "/data/2", R"({"id":"102","hash":"h-102","password":"","username":"",
                             "hostname":"","platform":"","alias":"new","tags":["home"],"forceAlwaysRelay":"true",
                             "rdpPort":"","rdpUsername":"","loginName":"","device_group_name":"","same_server":null})"}}},
    ActionRow{.name = "add_peer_to_read_write_book", .method = "POST", .target = "/api/ab/peer/add/g-rw",
              .body = R"({"id":"301","password":"shared-pass"})",
              .probes = {{"/api/ab/peers?ab=g-rw", "/data/1/password", R"("shared-pass")"}}},
    ActionRow{.name = "delete_peers_ignores_an_absent_id", .method = "DELETE", .target = "/api/ab/peer/g-personal",
              .body = R"(["100","999"])",
              .probes = {{kPersonalPeers, "/total", "1"}, {kPersonalPeers, "/data/0/id", R"("101")"}}},
    ActionRow{.name = "set_alias", .method = "PUT", .target = "/api/ab/peer/update/g-personal",
              .body = R"({"id":"101","alias":"renamed"})",
              .probes = {{kPersonalPeers, "/data/1/alias", R"("renamed")"}, {kPersonalPeers, "/data/1/username", R"("u1")"}}},
    ActionRow{.name = "set_tags", .method = "PUT", .target = "/api/ab/peer/update/g-personal",
              .body = R"({"id":"101","tags":["home","work"]})",
              .probes = {{kPersonalPeers, "/data/1/tags", R"(["home","work"])"}}},
    ActionRow{.name = "set_shared_password", .method = "PUT", .target = "/api/ab/peer/update/g-rw",
              .body = R"({"id":"300","password":"s3"})",
              .probes = {{"/api/ab/peers?ab=g-rw", "/data/0/password", R"("s3")"}}},
    ActionRow{.name = "set_hash", .method = "PUT", .target = "/api/ab/peer/update/g-personal",
              .body = R"({"id":"100","hash":"h-new"})",
              .probes = {{kPersonalPeers, "/data/0/hash", R"("h-new")"}}},
    ActionRow{.name = "sync_with_id_last", .method = "PUT", .target = "/api/ab/peer/update/g-personal",
              .body = R"({"username":"ann2","hostname":"hh","platform":"Linux","hash":"h2","id":"101"})",
              .probes = {{kPersonalPeers, "/data/1/username", R"("ann2")"}, {kPersonalPeers, "/data/1/hostname", R"("hh")"},
                         {kPersonalPeers, "/data/1/platform", R"("Linux")"}, {kPersonalPeers, "/data/1/hash", R"("h2")"}}},
    ActionRow{.name = "add_tag", .method = "POST", .target = "/api/ab/tag/add/g-personal",
              .body = R"({"name":"lab","color":123})",
              .probes = {{kPersonalTags, "/2", R"({"name":"lab","color":123})"}}},
    ActionRow{.name = "add_existing_tag_keeps_it", .method = "POST", .target = "/api/ab/tag/add/g-personal",
              .body = R"({"name":"work","color":1})",
              .probes = {{kPersonalTags, "", R"([{"name":"work","color":4278222079},{"name":"home","color":4294901760}])"}}},
    ActionRow{.name = "rename_tag_in_tags_and_peers", .method = "PUT", .target = "/api/ab/tag/rename/g-personal",
              .body = R"({"old":"work","new":"job"})",
              .probes = {{kPersonalTags, "/0", R"({"name":"job","color":4278222079})"},
                         {kPersonalPeers, "/data/0/tags", R"(["job"])"}}},
    ActionRow{.name = "set_tag_colour", .method = "PUT", .target = "/api/ab/tag/update/g-personal",
              .body = R"({"name":"home","color":5})",
              .probes = {{kPersonalTags, "/1", R"({"name":"home","color":5})"}}},
    ActionRow{.name = "delete_tag_from_tags_and_peers", .method = "DELETE", .target = "/api/ab/tag/g-personal",
              .body = R"(["work"])",
              .probes = {{kPersonalTags, "/0/name", R"("home")"}, {kPersonalPeers, "/data/0/tags", "[]"}}}
), [](const auto& info) { return info.param.name; });
// clang-format on

TEST(AccountServerLegacyBook, APushIsWhatTheNextPullAnswers) {
    StoreState state(sample_fixture());
    const std::string document = R"({"tags":["a"],"peers":[{"id":"1","hash":"h"}],"tag_colors":"{\"a\":1}"})";
    Json push;
    push["data"] = document;
    ASSERT_EQ(answer(state, make_request("POST", "/api/ab", push.dump(), kAnnToken)).body, "");
    const Reply pulled = answer(state, make_request("GET", "/api/ab", "", kAnnToken));
    EXPECT_EQ(Json::parse(pulled.body)["data"], document);
}

TEST(AccountServerLegacyBook, ALegacyServerRefusesThePerItemDialect) {
    Fixture fixture = sample_fixture();
    fixture.mode = Fixture::Mode::Legacy;
    StoreState state(std::move(fixture));
    for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
             {"POST", "/api/ab/personal"},
             {"POST", "/api/ab/shared/profiles?current=1&pageSize=100"},
             {"POST", "/api/ab/peers?current=1&pageSize=100&ab=g-personal"},
             {"POST", "/api/ab/peer/add/g-personal"}}) {
        const Reply reply = answer(state, make_request(method, target, R"({"id":"7"})", kAnnToken));
        EXPECT_EQ(reply.status, 404) << target;
        EXPECT_TRUE(Json::parse(reply.body).contains("error")) << target;
    }
    EXPECT_EQ(answer(state, make_request("GET", "/api/ab", "", kAnnToken)).status, 200);
    EXPECT_EQ(books_of(state), books_of(StoreState(sample_fixture())));
}

struct RefusalRow {
    std::string name;
    std::string method;
    std::string target;
    std::string body = {};
    int status = 0;
    std::string error = {};  // the reply's "error"; empty: any text
};

void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

class AccountServerRefusals : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(AccountServerRefusals, AnswersAnErrorAndLeavesTheStoreUnchanged) {
    StoreState state(sample_fixture());
    const Json before = books_of(state);
    const auto& row = GetParam();
    const Reply reply = answer(state, make_request(row.method, row.target, row.body, kAnnToken));
    EXPECT_EQ(reply.status, row.status) << reply.body;
    const Json body = Json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(body.is_object() && body.contains("error")) << reply.body;
    ASSERT_TRUE(body["error"].is_string());
    if (!row.error.empty()) {
        EXPECT_EQ(body["error"], row.error);
    }
    EXPECT_EQ(books_of(state), before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AccountServerRefusals, ::testing::Values(
    RefusalRow{.name = "add_to_unknown_book", .method = "POST", .target = "/api/ab/peer/add/g-none", .body = R"({"id":"1"})", .status = 404, .error = "no such addressbook: g-none"},
    RefusalRow{.name = "update_in_unknown_book", .method = "PUT", .target = "/api/ab/peer/update/g-none", .body = R"({"id":"100","alias":"x"})", .status = 404},
    RefusalRow{.name = "delete_in_unknown_book", .method = "DELETE", .target = "/api/ab/peer/g-none", .body = R"(["100"])", .status = 404},
    RefusalRow{.name = "tag_add_in_unknown_book", .method = "POST", .target = "/api/ab/tag/add/g-none", .body = R"({"name":"t","color":1})", .status = 404},
    RefusalRow{.name = "tags_of_unknown_book", .method = "POST", .target = "/api/ab/tags/g-none", .status = 404},
    RefusalRow{.name = "peers_of_unknown_book", .method = "POST", .target = "/api/ab/peers?current=1&pageSize=100&ab=g-none", .status = 404},
    RefusalRow{.name = "peers_without_book", .method = "POST", .target = "/api/ab/peers?current=1&pageSize=100", .status = 400, .error = "\"ab\" is missing"},
    RefusalRow{.name = "add_to_read_only_book", .method = "POST", .target = "/api/ab/peer/add/g-ro", .body = R"({"id":"1"})", .status = 403},
    RefusalRow{.name = "delete_in_read_only_book", .method = "DELETE", .target = "/api/ab/peer/g-ro", .body = R"(["200"])", .status = 403},
    RefusalRow{.name = "update_in_read_only_book", .method = "PUT", .target = "/api/ab/peer/update/g-ro", .body = R"({"id":"200","alias":"x"})", .status = 403},
    RefusalRow{.name = "rename_in_read_only_book", .method = "PUT", .target = "/api/ab/tag/rename/g-ro", .body = R"({"old":"a","new":"b"})", .status = 403},
    RefusalRow{.name = "id_already_there", .method = "POST", .target = "/api/ab/peer/add/g-personal", .body = R"({"id":"100","alias":"other"})", .status = 409, .error = "100 already exists in address book My address book"},
    RefusalRow{.name = "update_of_unknown_peer", .method = "PUT", .target = "/api/ab/peer/update/g-personal", .body = R"({"id":"999","alias":"x"})", .status = 404},
    RefusalRow{.name = "update_without_id", .method = "PUT", .target = "/api/ab/peer/update/g-personal", .body = R"({"alias":"x"})", .status = 400},
    RefusalRow{.name = "rename_to_existing_tag", .method = "PUT", .target = "/api/ab/tag/rename/g-personal", .body = R"({"old":"work","new":"home"})", .status = 409, .error = "Tag home already exists"},
    RefusalRow{.name = "rename_of_unknown_tag", .method = "PUT", .target = "/api/ab/tag/rename/g-personal", .body = R"({"old":"nope","new":"x"})", .status = 404},
    RefusalRow{.name = "rename_to_untagged", .method = "PUT", .target = "/api/ab/tag/rename/g-personal", .body = R"({"old":"work","new":"Untagged"})", .status = 400},
    RefusalRow{.name = "add_untagged", .method = "POST", .target = "/api/ab/tag/add/g-personal", .body = R"({"name":"Untagged","color":1})", .status = 400, .error = "Tag name cannot be \"Untagged\""},
    RefusalRow{.name = "colour_of_unknown_tag", .method = "PUT", .target = "/api/ab/tag/update/g-personal", .body = R"({"name":"nope","color":1})", .status = 404},
    RefusalRow{.name = "body_not_json", .method = "POST", .target = "/api/ab/peer/add/g-personal", .body = R"({"id":)", .status = 400, .error = "the body is not JSON"},
    RefusalRow{.name = "empty_body", .method = "POST", .target = "/api/ab/peer/add/g-personal", .status = 400, .error = "the body is not JSON"},
    RefusalRow{.name = "alias_not_text", .method = "POST", .target = "/api/ab/peer/add/g-personal", .body = R"({"id":"5","alias":7})", .status = 400, .error = "wrong type of member \"alias\""},
    RefusalRow{.name = "id_not_text", .method = "POST", .target = "/api/ab/peer/add/g-personal", .body = R"({"id":5})", .status = 400},
    RefusalRow{.name = "relay_not_a_flag", .method = "POST", .target = "/api/ab/peer/add/g-personal", .body = R"({"id":"5","forceAlwaysRelay":1})", .status = 400},
    RefusalRow{.name = "same_server_not_a_flag", .method = "POST", .target = "/api/ab/peer/add/g-personal", .body = R"({"id":"5","same_server":"yes"})", .status = 400},
    RefusalRow{.name = "tags_not_a_list", .method = "PUT", .target = "/api/ab/peer/update/g-personal", .body = R"({"id":"100","tags":"work"})", .status = 400},
    RefusalRow{.name = "one_bad_member_refuses_all", .method = "PUT", .target = "/api/ab/peer/update/g-personal", .body = R"({"id":"100","alias":"fine","tags":[1]})", .status = 400},
    RefusalRow{.name = "unknown_member", .method = "PUT", .target = "/api/ab/peer/update/g-personal", .body = R"({"id":"100","nickname":"x"})", .status = 400, .error = "unknown member \"nickname\""},
    RefusalRow{.name = "colour_not_integer", .method = "POST", .target = "/api/ab/tag/add/g-personal", .body = R"({"name":"t","color":"red"})", .status = 400},
    RefusalRow{.name = "colour_update_not_integer", .method = "PUT", .target = "/api/ab/tag/update/g-personal", .body = R"({"name":"work","color":1.5})", .status = 400},
    RefusalRow{.name = "delete_body_not_a_list", .method = "DELETE", .target = "/api/ab/peer/g-personal", .body = R"({"id":"100"})", .status = 400},
    RefusalRow{.name = "delete_ids_not_texts", .method = "DELETE", .target = "/api/ab/peer/g-personal", .body = "[100]", .status = 400},
    RefusalRow{.name = "tag_delete_names_not_texts", .method = "DELETE", .target = "/api/ab/tag/g-personal", .body = R"([{"name":"work"}])", .status = 400},
    RefusalRow{.name = "legacy_data_not_text", .method = "POST", .target = "/api/ab", .body = R"({"data":5})", .status = 400},
    RefusalRow{.name = "legacy_data_not_an_object", .method = "POST", .target = "/api/ab", .body = R"({"data":"[1]"})", .status = 400},
    RefusalRow{.name = "page_zero", .method = "POST", .target = "/api/ab/peers?current=0&pageSize=100&ab=g-personal", .status = 400},
    RefusalRow{.name = "page_size_not_a_number", .method = "GET", .target = "/api/users?current=1&pageSize=x", .status = 400},
    RefusalRow{.name = "unknown_path", .method = "POST", .target = "/api/nothing", .body = "{}", .status = 404},
    RefusalRow{.name = "guid_with_a_slash", .method = "POST", .target = "/api/ab/peer/add/g-personal/x", .body = R"({"id":"1"})", .status = 404},
    RefusalRow{.name = "wrong_method", .method = "GET", .target = "/api/ab/personal", .status = 404},
    RefusalRow{.name = "login_not_json", .method = "POST", .target = "/api/login", .body = "user=ann", .status = 400},
    RefusalRow{.name = "login_of_unknown_type", .method = "POST", .target = "/api/login", .body = R"({"username":"ann","password":"ann-pass","type":"magic"})", .status = 400},
    RefusalRow{.name = "login_name_not_text", .method = "POST", .target = "/api/login", .body = R"({"username":1,"password":"ann-pass","type":"account"})", .status = 400},
    RefusalRow{.name = "current_user_body_a_list", .method = "POST", .target = "/api/currentUser", .body = "[]", .status = 400}
), [](const auto& info) { return info.param.name; });
// clang-format on

}  // namespace
}  // namespace quillmar::testing::account_server
