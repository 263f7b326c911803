// The incoming client record: its strict reading, its writing in the fixed order and its kind.

#include "ui/models/client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tests/ui/models/support/cm_session.h"
#include "tests/ui/support/bridge_harness.h"

namespace {

using namespace quillmar;
using nlohmann::ordered_json;
using quillmar::testing::clientRecord;
using quillmar::testing::ClientSpec;

// Checks how a client record in JSON is read strictly, written back and sorted into a kind. A
// record from clientRecord is changed where the case needs it, dumped to text and parsed again
// before Client::fromJson gets it, so the types seen are those the text carries. Two tables drive
// the refusals and the kinds; the plain tests cover the round trip, unknown keys, and lists, where
// a bad element is set aside but a bad whole throws.
struct FailingRecord {
    std::string label;
    // Edits the complete record in place; it may also replace it outright, as the row that turns
    // it into an array does.
    std::function<void(ordered_json&)> change;
};

void PrintTo(const FailingRecord& row, std::ostream* os) { *os << row.label; }

class ClientFailingRecord : public ::testing::TestWithParam<FailingRecord> {};

TEST_P(ClientFailingRecord, FailsToBuild) {
    ordered_json record = clientRecord({});
    GetParam().change(record);
    // Going through text keeps 1.0 a floating-point number, since it is dumped as "1.0"; the id is
    // therefore refused for its type although its value is whole.
    EXPECT_THROW(model::Client::fromJson(nlohmann::json::parse(record.dump())), model::ClientRecordError);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Client, ClientFailingRecord, ::testing::Values(
    FailingRecord{"no block_input",     [](ordered_json& r) { r.erase("block_input"); }},
    FailingRecord{"id as a string",     [](ordered_json& r) { r["id"] = "1"; }},
    FailingRecord{"id as 1.0",          [](ordered_json& r) { r["id"] = 1.0; }},
    FailingRecord{"id beyond 32 bits",  [](ordered_json& r) { r["id"] = 4294967296LL; }},
    FailingRecord{"a null flag",        [](ordered_json& r) { r["keyboard"] = nullptr; }},
    FailingRecord{"a flag as a text",   [](ordered_json& r) { r["authorized"] = "true"; }},
    FailingRecord{"a flag as 1",        [](ordered_json& r) { r["audio"] = 1; }},
    FailingRecord{"a name as a number", [](ordered_json& r) { r["name"] = 3; }},
    FailingRecord{"a null peer id",     [](ordered_json& r) { r["peer_id"] = nullptr; }},
    FailingRecord{"no object",          [](ordered_json& r) { r = ordered_json::array({1}); }}),
    quillmar::testing::ByLabel());
// clang-format on

TEST(Client, WritesBackTheRecordItReadKeyForKeyInOrder) {
    ClientSpec spec{.id = 7, .peerId = "123 456", .name = "<b>x</b>", .authorized = true, .portForward = "h:22"};
    const ordered_json record = clientRecord(spec);
    // Parsing into nlohmann::json sorts the keys by name, so the record's order is lost on reading
    // and toJson has to restore it. Comparing the dumped texts, not the values, makes a wrong
    // order fail.
    EXPECT_EQ(model::Client::fromJson(nlohmann::json::parse(record.dump())).toJson().dump(), record.dump());
}

TEST(Client, IgnoresKeysBeyondItsEighteen) {
    ordered_json record = clientRecord({.id = 3});
    // A null under a known key such as "keyboard" is refused; here it shows that an unknown key's
    // value is not examined.
    record["extra"] = nullptr;
    const model::Client client = model::Client::fromJson(nlohmann::json::parse(record.dump()));
    EXPECT_EQ(client.id, 3);
    EXPECT_EQ(client.toJson().size(), 18u);
}

struct KindRow {
    std::string label;
    ClientSpec spec;
    model::ClientType type;
};

void PrintTo(const KindRow& row, std::ostream* os) { *os << row.label; }

class ClientKind : public ::testing::TestWithParam<KindRow> {};

// File transfer is tested before camera, and camera before port forward, so a record with both
// kind flags is a file client. An empty port forward counts as none and leaves the kind remote.
TEST_P(ClientKind, FollowsTheFlagsInOrder) {
    const model::Client client = model::Client::fromJson(nlohmann::json::parse(clientRecord(GetParam().spec).dump()));
    EXPECT_EQ(model::clientTypeText(client.type()), model::clientTypeText(GetParam().type));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Client, ClientKind, ::testing::Values(
    KindRow{"both kind flags",   {.isFileTransfer = true, .isViewCamera = true}, model::ClientType::file},
    KindRow{"camera",            {.isViewCamera = true, .portForward = "h:1"},   model::ClientType::camera},
    KindRow{"a port forward",    {.portForward = "127.0.0.1:22"},                model::ClientType::portForward},
    KindRow{"an empty forward",  {.portForward = ""},                            model::ClientType::remote}),
    quillmar::testing::ByLabel());
// clang-format on

TEST(Client, AListSkipsTheElementsThatFailAndKeepsTheOthers) {
    ordered_json list = ordered_json::array({clientRecord({.id = 1}), clientRecord({.id = 2})});
    list[0]["id"] = "1";
    const model::ClientList read = model::readClientList(QString::fromStdString(list.dump()));
    ASSERT_EQ(read.clients.size(), 1u);
    // The second record moves up to index 0: the list of clients has no gap where the first one
    // failed, and the failure keeps that element's text.
    EXPECT_EQ(read.clients[0].id, 2);
    ASSERT_EQ(read.failures.size(), 1u);
    EXPECT_TRUE(read.failures[0].element.contains(R"("id":"1")"));
}

TEST(Client, AListThatIsNoArrayFails) {
    EXPECT_THROW(model::readClientList(QString::fromStdString(clientRecord({}).dump())), model::ClientRecordError);
    // Valid JSON that is an object and text that does not parse end in the same exception, not in
    // an entry of failures.
    EXPECT_THROW(model::readClientList(QStringLiteral("[")), model::ClientRecordError);
}

}  // namespace
