/*
 * Tests the holder of the hardware codec record: set_hwcodec_config parses a text, keeps the
 * result in memory and writes it as pretty JSON inside a TOML string to the "_hwcodec" settings
 * file. Reading goes to memory alone, so a file on disk does not bring a record back. Bad input
 * and a failed write both still leave a record held. Each test works in its own TempHome, which
 * has to exist before the store or its file is touched.
 */
#include "libs/shotline/src/common/hwcodec/hwcodec_store.h"

#include <gtest/gtest.h>

#include "libs/shotline/src/common/hwcodec/hwcodec_json.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_home.h"

namespace {

using namespace shotline::common::hwcodec;
using quillmar::testing::LogCapture;
using quillmar::testing::mode_of;
using quillmar::testing::read_file;
using quillmar::testing::TempHome;
using vorn_common::log::Level;

// Log target of the store's own lines. A failed file write is logged under "vorn_common::config"
// instead.
constexpr const char* kTarget = "shotline::common::hwcodec";

TEST(HwCodecStore, HoldsNothingBeforeTheFirstSet) {
    TempHome home;
    EXPECT_EQ(get_hwcodec_config(), std::nullopt);
    EXPECT_FALSE(hwcodec_config_received());
}

TEST(HwCodecStore, AStoredFileFromAnEarlierRunIsNotReadBack) {
    TempHome home;
    // The file is in place before the first get, so an empty result shows that get does not load
    // it.
    quillmar::testing::write_file(home.settings_file("_hwcodec"), "config = '''\n{}'''\n");
    EXPECT_EQ(get_hwcodec_config(), std::nullopt);
}

TEST(HwCodecStore, KeepsTheRecordAndWritesItsPrettyTextAsTheExactFile) {
    TempHome home;
    LogCapture capture;
    // The input carries "mc_name" and the unknown members "other" and "extra". None of them may
    // fail the parse, and none may appear in the JSON written below.
    set_hwcodec_config(R"({"signature":9,"ram_encode":[{"name":"h264_vaapi","mc_name":"m","format":"H264",)"
                       R"("priority":1,"hwdevice":"AV_HWDEVICE_TYPE_VAAPI","other":[1]}],"extra":{"a":1}})");
    ASSERT_TRUE(hwcodec_config_received());
    const auto config = get_hwcodec_config();
    ASSERT_TRUE(config);
    EXPECT_EQ(*hwcodec_config_to_json(*config),
              R"({"signature":9,"ram_encode":[{"name":"h264_vaapi","format":"H264","priority":1,)"
              R"("hwdevice":"AV_HWDEVICE_TYPE_VAAPI"}],"ram_decode":[]})");
    // TOML drops the line break right after the opening apostrophes, and the closing ones follow
    // the brace directly, so the stored value is the pretty text without a final line break.
    EXPECT_EQ(read_file(home.settings_file("_hwcodec")),
              "config = '''\n"
              "{\n"
              "  \"signature\": 9,\n"
              "  \"ram_encode\": [\n"
              "    {\n"
              "      \"name\": \"h264_vaapi\",\n"
              "      \"format\": \"H264\",\n"
              "      \"priority\": 1,\n"
              "      \"hwdevice\": \"AV_HWDEVICE_TYPE_VAAPI\"\n"
              "    }\n"
              "  ],\n"
              "  \"ram_decode\": []\n"
              "}'''\n");
    // Only the owner may read or write the file.
    EXPECT_EQ(mode_of(home.settings_file("_hwcodec")), 0600);
    EXPECT_EQ(capture.lines(kTarget, Level::Info), std::vector<std::string>{"set hwcodec config"});
    ASSERT_EQ(capture.lines(kTarget, Level::Debug).size(), 1u);
    // rfind from position 0 can match at the start only, so this tests the prefix and leaves the
    // rest of the debug line open.
    EXPECT_EQ(capture.lines(kTarget, Level::Debug)[0].rfind("HwCodecConfig { signature: 9, ram_encode: [CodecInfo {", 0),
              0u);
}

TEST(HwCodecStore, AnInvalidTextStoresTheDefaultRecord) {
    TempHome home;
    set_hwcodec_config("{not json");
    ASSERT_TRUE(get_hwcodec_config());
    // A failed parse replaces the record with default values rather than leaving it unset, and the
    // file is written for it as well.
    EXPECT_EQ(*get_hwcodec_config(), HwCodecConfig{});
    EXPECT_EQ(read_file(home.settings_file("_hwcodec")),
              "config = '''\n{\n  \"signature\": 0,\n  \"ram_encode\": [],\n  \"ram_decode\": []\n}'''\n");
}

TEST(HwCodecStore, TheLatestSetWins) {
    TempHome home;
    set_hwcodec_config(R"({"signature":1})");
    // A record may also come as an array, whose first element is the signature: [2] gives
    // signature 2.
    set_hwcodec_config(R"([2])");
    EXPECT_EQ(get_hwcodec_config()->signature, 2u);
}

TEST(HwCodecStore, AFailedFileWriteIsLoggedAndTheRecordIsHeldAllTheSame) {
    TempHome home;
    // A file where the settings directory belongs: the store cannot create it, also as root.
    quillmar::testing::write_file(home.preferences_dir(), "not a directory");
    LogCapture capture;
    set_hwcodec_config(R"({"signature":3})");
    // Exactly one error line is expected. Its tail, the cause, varies by system, so only the
    // prefix is compared.
    const auto errors = capture.lines("vorn_common::config", Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Failed to store _hwcodec config: ", 0), 0u) << errors[0];
    EXPECT_EQ(get_hwcodec_config()->signature, 3u);
}

}  // namespace
