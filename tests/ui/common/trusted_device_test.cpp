/*
 * Checks how trusted devices are read from the core's JSON, ordered, aged and written back as
 * hwids. The list tests put text into the fake core and run the get coroutine over it. Parsing is
 * strict for one record but forgiving for the list: a bad entry ends the reading, and a failed
 * call counts as no devices. Ages are measured from a fixed present, so no result depends on the
 * clock.
 */
#include "ui/common/trusted_device.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "tests/ui/support/fake_shell_core.h"
#include "tests/ui/support/run_task.h"

namespace quillmar::common {
namespace {

constexpr qint64 kNow = 1'700'000'000'000;

struct DaysCase {
    const char* name;
    double trustedDaysAgo;
    const char* days;
};

// clang-format off
const DaysCase kDaysCases[] = {
    {.name = "JustNow", .trustedDaysAgo = 0, .days = "90"},
    {.name = "ADayAgo", .trustedDaysAgo = 1, .days = "89"},
    {.name = "HalfADayLeftRoundsUp", .trustedDaysAgo = 89.5, .days = "1"},
    {.name = "EightyNinePointFourDaysAgo", .trustedDaysAgo = 89.4, .days = "1"},
    {.name = "EightyNinePointSixDaysAgo", .trustedDaysAgo = 89.6, .days = "0"},
    {.name = "ExactlyNinetyDaysAgo", .trustedDaysAgo = 90, .days = "0"},
    {.name = "LongAgo", .trustedDaysAgo = 400, .days = "0"},
    {.name = "InTheFuture", .trustedDaysAgo = -2, .days = "92"},
};
// clang-format on

class DaysRemainingTest : public ::testing::TestWithParam<DaysCase> {};

// The remainder is 90 days minus the age, rounded to the nearest day with halves going up, and not
// below zero. An age of 89.4 leaves 0.6 and shows 1, 89.6 leaves 0.4 and shows 0, and 400 shows 0
// too. There is no cap at 90: a time two days ahead gives 92.
TEST_P(DaysRemainingTest, CountsWholeDaysOfTheNinetyLeft) {
    const TrustedDevice device{.time = kNow - static_cast<qint64>(GetParam().trustedDaysAgo * TrustedDevice::kDayMs)};
    EXPECT_EQ(device.daysRemaining(kNow), QString::fromLatin1(GetParam().days));
}

INSTANTIATE_TEST_SUITE_P(Ages, DaysRemainingTest, ::testing::ValuesIn(kDaysCases),
                         [](const auto& info) { return std::string(info.param.name); });

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(TrustedDeviceJson, ReadsTheFiveFields) {
    const auto device = TrustedDevice::fromJson(object(R"({"hwid":[0,127,255],"time":1700000000123,"id":"123456789",)"
                                                       R"("name":"alice","platform":"Windows"})"));
    ASSERT_TRUE(device.has_value());
    // The length is passed because the first byte is zero and would otherwise end the literal.
    EXPECT_EQ(device->hwid, QByteArray("\x00\x7f\xff", 3));
    EXPECT_EQ(device->time, 1'700'000'000'123);
    EXPECT_EQ(device->id, QStringLiteral("123456789"));
    EXPECT_EQ(device->name, QStringLiteral("alice"));
    EXPECT_EQ(device->platform, QStringLiteral("Windows"));
}

// Each text departs from a valid record in one place. Byte values must be whole numbers from 0 to
// 255, and time must be whole too, so 1.25 is refused rather than cut to 1.
TEST(TrustedDeviceJson, AMissingKeyOrAnotherKindOfValueIsAnError) {
    for (const char* json : {
             R"({"time":1,"id":"a","name":"n","platform":"p"})",
             R"({"hwid":[1],"id":"a","name":"n","platform":"p"})",
             R"({"hwid":[1],"time":1,"name":"n","platform":"p"})",
             R"({"hwid":"01","time":1,"id":"a","name":"n","platform":"p"})",
             R"({"hwid":[256],"time":1,"id":"a","name":"n","platform":"p"})",
             R"({"hwid":[-1],"time":1,"id":"a","name":"n","platform":"p"})",
             R"({"hwid":[1.5],"time":1,"id":"a","name":"n","platform":"p"})",
             R"({"hwid":[1],"time":"1","id":"a","name":"n","platform":"p"})",
             R"({"hwid":[1],"time":1.25,"id":"a","name":"n","platform":"p"})",
             R"({"hwid":[1],"time":1,"id":7,"name":"n","platform":"p"})",
             R"({"hwid":[1],"time":1,"id":"a","name":null,"platform":"p"})",
         }) {
        EXPECT_FALSE(TrustedDevice::fromJson(object(json)).has_value()) << json;
    }
}

// Entry d lacks name and platform, so reading stops there, and e is dropped although it is well
// formed. The three read before, with times 10, 30 and 20, are sorted by falling time into b, c,
// a.
TEST(TrustedDeviceList, IsNewestFirstAndKeepsWhatWasReadBeforeAnError) {
    testing::FakeShellCore core;
    core.trustedDevices = R"([{"hwid":[1],"time":10,"id":"a","name":"","platform":"Linux"},)"
                          R"({"hwid":[2],"time":30,"id":"b","name":"","platform":"Linux"},)"
                          R"({"hwid":[3],"time":20,"id":"c","name":"","platform":"Linux"},)"
                          R"({"hwid":[4],"time":40,"id":"d"},)"
                          R"({"hwid":[5],"time":50,"id":"e","name":"","platform":"Linux"}])";
    auto outcome = testing::start(TrustedDevice::get(core));
    ASSERT_TRUE(outcome->done);
    QStringList ids;
    for (const TrustedDevice& device : *outcome->value) {
        ids << device.id;
    }
    EXPECT_EQ(ids, QStringList({"b", "c", "a"}));
}

TEST(TrustedDeviceList, NothingNotJsonAndAFailingCallGiveAnEmptyList) {
    testing::FakeShellCore core;
    for (const char* text : {"", "not json", "{}"}) {
        core.trustedDevices = text;
        auto outcome = testing::start(TrustedDevice::get(core));
        ASSERT_TRUE(outcome->done);
        EXPECT_TRUE(outcome->value->isEmpty()) << text;
    }
    // The failure is swallowed inside get: the coroutine finishes normally with an empty list, so
    // callers get no error to handle.
    core.failing.insert("main_get_trusted_devices");
    auto outcome = testing::start(TrustedDevice::get(core));
    ASSERT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error);
    EXPECT_TRUE(outcome->value->isEmpty());
}

TEST(TrustedDeviceList, HwidsGoToTheCoreAsListsOfByteValues) {
    // Bytes are written unsigned, so 0xff becomes 255 and not -1, and an empty hwid keeps its
    // place as an empty list.
    EXPECT_EQ(hwidsJson({QByteArray("\x01\xff", 2), QByteArray()}), QStringLiteral("[[1,255],[]]"));
    EXPECT_EQ(hwidsJson({}), QStringLiteral("[]"));
}

}  // namespace
}  // namespace quillmar::common
