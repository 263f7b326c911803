/*
 * Tests the texts made from a codec record: compact JSON, pretty JSON, the debug text and the TOML
 * file around the pretty JSON, along with the enum names they use. The exact bytes are compared,
 * so a change of member order, spacing or escaping fails here. The TOML part is also checked by
 * parsing its output with toml++ and comparing the value with the input, for texts chosen to clash
 * with the quoting.
 */
#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "libs/shotline/src/common/hwcodec/hwcodec_config.h"
#include "libs/shotline/src/common/hwcodec/hwcodec_file.h"
#include "libs/shotline/src/common/hwcodec/hwcodec_json.h"

namespace {

using namespace shotline::common::hwcodec;

// Sample record at the edges of its number types: the largest 64-bit unsigned signature and the
// smallest 32-bit priority. One codec has an mc_name and the other has none, and the second name
// needs escaping.
HwCodecConfig two_codecs() {
    HwCodecConfig c;
    c.signature = 18446744073709551615ull;
    // The least int is written as a subtraction because 2147483648 itself does not fit in an int.
    c.ram_encode.push_back({"h264_vaapi", "mc", CodecFormat::H264, -2147483647 - 1, HwDeviceType::AV_HWDEVICE_TYPE_VAAPI});
    c.ram_decode.push_back({"av1 \"q\"\nx", std::nullopt, CodecFormat::AV1, 7, HwDeviceType::AV_HWDEVICE_TYPE_VULKAN});
    return c;
}

TEST(HwCodecJson, DefaultRecordIsCompactWithoutWhitespace) {
    EXPECT_EQ(*hwcodec_config_to_json(HwCodecConfig{}), R"({"signature":0,"ram_encode":[],"ram_decode":[]})");
}

TEST(HwCodecJson, CompactTextHasFixedMemberOrderAndNoMcName) {
    // The first codec has the mc_name "mc", and the JSON leaves it out. Both extreme numbers must
    // come out digit for digit, without rounding through a floating-point type.
    EXPECT_EQ(*hwcodec_config_to_json(two_codecs()),
              R"({"signature":18446744073709551615,"ram_encode":[{"name":"h264_vaapi","format":"H264",)"
              R"("priority":-2147483648,"hwdevice":"AV_HWDEVICE_TYPE_VAAPI"}],"ram_decode":[{"name":"av1 \"q\"\nx",)"
              R"("format":"AV1","priority":7,"hwdevice":"AV_HWDEVICE_TYPE_VULKAN"}]})");
}

TEST(HwCodecJson, PrettyTextIndentsByTwoAndEndsWithTheBrace) {
    EXPECT_EQ(*hwcodec_config_to_pretty_json(two_codecs()),
              "{\n"
              "  \"signature\": 18446744073709551615,\n"
              "  \"ram_encode\": [\n"
              "    {\n"
              "      \"name\": \"h264_vaapi\",\n"
              "      \"format\": \"H264\",\n"
              "      \"priority\": -2147483648,\n"
              "      \"hwdevice\": \"AV_HWDEVICE_TYPE_VAAPI\"\n"
              "    }\n"
              "  ],\n"
              "  \"ram_decode\": [\n"
              "    {\n"
              "      \"name\": \"av1 \\\"q\\\"\\nx\",\n"
              "      \"format\": \"AV1\",\n"
              "      \"priority\": 7,\n"
              "      \"hwdevice\": \"AV_HWDEVICE_TYPE_VULKAN\"\n"
              "    }\n"
              "  ]\n"
              "}");
    // Empty arrays stay on one line as [], even in the pretty form.
    EXPECT_EQ(*hwcodec_config_to_pretty_json(HwCodecConfig{}),
              "{\n  \"signature\": 0,\n  \"ram_encode\": [],\n  \"ram_decode\": []\n}");
}

TEST(HwCodecJson, ControlCharactersAreEscapedAndOtherTextStaysUtf8) {
    HwCodecConfig c;
    c.ram_encode.push_back({"\x01\t\\é", std::nullopt, CodecFormat::VP9, 0, HwDeviceType::AV_HWDEVICE_TYPE_NONE});
    EXPECT_NE(hwcodec_config_to_json(c)->find(R"("name":"\u0001\t\\é")"), std::string::npos);
}

TEST(HwCodecJson, InvalidUtf8InANameFailsBothWriters) {
    HwCodecConfig c;
    // The byte 0xff occurs in no valid UTF-8 text. Both writers must then return no value instead
    // of replacing or dropping the byte.
    c.ram_decode.push_back({"\xff", std::nullopt, CodecFormat::H265, 0, HwDeviceType::AV_HWDEVICE_TYPE_CUDA});
    EXPECT_FALSE(hwcodec_config_to_json(c));
    EXPECT_FALSE(hwcodec_config_to_pretty_json(c));
}

TEST(HwCodecNames, EveryVariantRoundTripsByItsExactName) {
    // The loops walk the numeric values, 0 to 4 here and 0 to 11 below, so the bounds must grow
    // when an enumerator is added at the end.
    for (int i = 0; i <= 4; ++i) {
        const auto f = static_cast<CodecFormat>(i);
        EXPECT_EQ(codec_format_from_name(codec_format_name(f)), f);
    }
    for (int i = 0; i <= 11; ++i) {
        const auto d = static_cast<HwDeviceType>(i);
        EXPECT_EQ(hw_device_type_from_name(hw_device_type_name(d)), d);
    }
    EXPECT_EQ(codec_format_name(CodecFormat::VP8), "VP8");
    EXPECT_EQ(hw_device_type_name(HwDeviceType::AV_HWDEVICE_TYPE_VIDEOTOOLBOX), "AV_HWDEVICE_TYPE_VIDEOTOOLBOX");
    // Lookup by name is case-sensitive and gives no value for an unknown name.
    EXPECT_FALSE(codec_format_from_name("h264"));
    EXPECT_FALSE(hw_device_type_from_name("AV_HWDEVICE_TYPE_vaapi"));
}

TEST(HwCodecDebugText, ShowsEveryFieldWithMcNameAndEnumNames) {
    // Unlike the JSON, the debug text does show mc_name, as Some("mc") or None, and writes the
    // enum names without quotes.
    EXPECT_EQ(debug_text(two_codecs()),
              "HwCodecConfig { signature: 18446744073709551615, ram_encode: [CodecInfo { name: \"h264_vaapi\", "
              "mc_name: Some(\"mc\"), format: H264, priority: -2147483648, hwdevice: AV_HWDEVICE_TYPE_VAAPI }], "
              "ram_decode: [CodecInfo { name: \"av1 \\\"q\\\"\\nx\", mc_name: None, format: AV1, priority: 7, "
              "hwdevice: AV_HWDEVICE_TYPE_VULKAN }] }");
}

TEST(HwCodecFile, IsAMultiLineLiteralStringWithTheExactBytes) {
    const std::string pretty = *hwcodec_config_to_pretty_json(HwCodecConfig{});
    EXPECT_EQ(hwcodec_file_toml({pretty}),
              "config = '''\n{\n  \"signature\": 0,\n  \"ram_encode\": [],\n  \"ram_decode\": []\n}'''\n");
}

// Each parameter is the text to be stored. It need not be JSON, as the last two values of the
// table show.
class HwCodecFileReadBack : public testing::TestWithParam<std::string> {};

// Whatever the text holds, a TOML reader yields exactly the text.
TEST_P(HwCodecFileReadBack, TomlReaderYieldsTheText) {
    const std::string& text = GetParam();
    const std::string toml = hwcodec_file_toml({text});
    toml::table table;
    ASSERT_NO_THROW(table = toml::parse(toml)) << toml;
    // A quote that closed the string too early could turn the rest of the text into further keys
    // or a syntax error, so the table must hold the single key "config".
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table["config"].value<std::string>(), text) << toml;
}

// The name must be valid UTF-8, since the writer's result is dereferenced without a test.
std::string pretty_with_name(const char* name) {
    HwCodecConfig c;
    c.ram_encode.push_back({name, std::nullopt, CodecFormat::H264, 1, HwDeviceType::AV_HWDEVICE_TYPE_QSV});
    return *hwcodec_config_to_pretty_json(c);
}

// These texts strain the choice of quoting. Three apostrophes would end a literal string early,
// and a final apostrophe would run into the closing ones. A carriage return cannot stand raw in a
// literal string. Backslashes and triple double quotes must survive too, whichever form is chosen.
INSTANTIATE_TEST_SUITE_P(Table, HwCodecFileReadBack,
                         testing::Values(pretty_with_name("plain"), pretty_with_name("quote \" and \n line"),
                                         pretty_with_name("a'''b"), pretty_with_name("two '' apostrophes"),
                                         pretty_with_name("back\\slash \"\"\" triple"), pretty_with_name("ünï"),
                                         std::string("ends with '"), std::string("tab\tand\rreturn")));

TEST(HwCodecFile, ThreeApostrophesSwitchToABasicString) {
    const std::string toml = hwcodec_file_toml({pretty_with_name("a'''b")});
    // The basic string also opens with a line break that the reader drops, so both forms yield the
    // same text.
    EXPECT_EQ(toml.rfind("config = \"\"\"\n", 0), 0u) << toml;
    // The last four characters are the three closing quotes and the line break.
    EXPECT_EQ(toml.substr(toml.size() - 4), "\"\"\"\n");
}

}  // namespace
