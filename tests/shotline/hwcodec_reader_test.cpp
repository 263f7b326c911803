/*
 * Feeds JSON text to the codec configuration reader and compares the records. One table pairs
 * texts with the record they must yield, another lists texts that must be refused as a whole, and
 * a last test sends records through both writers and back. Records and codecs can be objects, with
 * members in any order, or arrays read by position. The top level fills in what is absent, while a
 * codec must be complete.
 */
#include <gtest/gtest.h>

#include "libs/shotline/src/common/hwcodec/hwcodec_json.h"

namespace {

using namespace shotline::common::hwcodec;

constexpr const char* kCodec = R"({"name":"h264_vaapi","format":"H264","priority":1,"hwdevice":"AV_HWDEVICE_TYPE_VAAPI"})";

// The record that `kCodec` stands for, so the two have to change together. The second field stays
// empty because the reader does not take over `mc_name`.
CodecInfo vaapi(int32_t priority = 1) {
    return {"h264_vaapi", std::nullopt, CodecFormat::H264, priority, HwDeviceType::AV_HWDEVICE_TYPE_VAAPI};
}

// Leaves out the signature and the decoder list, so cases built with it also rely on their
// defaults, 0 and an empty list.
std::string with_encoders(const std::string& codecs) { return R"({"ram_encode":[)" + codecs + "]}"; }

struct ValidCase {
    const char* what;
    std::string text;
    HwCodecConfig expected;
    friend void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.what; }
};

class HwCodecReaderAccepts : public testing::TestWithParam<ValidCase> {};

// The reader's error text is added to the failure message, as the label alone would not tell which
// part of the input was refused.
TEST_P(HwCodecReaderAccepts, YieldsTheRecord) {
    auto config = hwcodec_config_from_json(GetParam().text);
    ASSERT_TRUE(config) << GetParam().text << ": " << config.error().text;
    EXPECT_EQ(*config, GetParam().expected);
}

HwCodecConfig record(uint64_t signature, std::vector<CodecInfo> encode = {}, std::vector<CodecInfo> decode = {}) {
    return HwCodecConfig{signature, std::move(encode), std::move(decode)};
}

INSTANTIATE_TEST_SUITE_P(
    Table, HwCodecReaderAccepts,
    testing::Values(
        ValidCase{"empty object", "{}", record(0)},
        ValidCase{"signature only", R"({"signature":5})", record(5)},
        ValidCase{"members in any order",
                  std::string(R"({"ram_decode":[)") + kCodec + R"(],"signature":2,"ram_encode":[]})",
                  record(2, {}, {vaapi()})},
        ValidCase{"unknown members of any shape are skipped",
                  R"({"x":{"deep":[[[[{"a":null}]]]]},"signature":1,"y":"\u0000"})", record(1)},
        ValidCase{"empty array", "[]", record(0)},
        ValidCase{"array of one element", "[7]", record(7)},
        ValidCase{"array of three elements", std::string("[3,[],[") + kCodec + "]]", record(3, {}, {vaapi()})},
        ValidCase{"largest signature", R"({"signature":18446744073709551615})", record(18446744073709551615ull)},
        ValidCase{"codec object", with_encoders(kCodec), record(0, {vaapi()})},
        ValidCase{"codec members in any order with mc_name and others skipped",
                  with_encoders(R"({"hwdevice":"AV_HWDEVICE_TYPE_VAAPI","mc_name":"x","priority":1,"extra":[1],)"
                                R"("format":"H264","name":"h264_vaapi"})"),
                  record(0, {vaapi()})},
        ValidCase{"codec array of four", with_encoders(R"(["h264_vaapi","H264",1,"AV_HWDEVICE_TYPE_VAAPI"])"),
                  record(0, {vaapi()})},
        ValidCase{"enumerations as single-member objects with null",
                  with_encoders(R"({"name":"h264_vaapi","format":{"H264":null},"priority":1,)"
                                R"("hwdevice":{ "AV_HWDEVICE_TYPE_VAAPI" : null }})"),
                  record(0, {vaapi()})},
        ValidCase{"smallest priority",
                  with_encoders(R"(["h264_vaapi","H264",-2147483648,"AV_HWDEVICE_TYPE_VAAPI"])"),
                  record(0, {vaapi(-2147483647 - 1)})},
        ValidCase{"surrounding whitespace", " \t\r\n{\"signature\":4}\n \t\r", record(4)},
        ValidCase{"escaped name", with_encoders(R"(["a\"b\nc\u00e9","VP9",0,"AV_HWDEVICE_TYPE_NONE"])"),
                  record(0, {CodecInfo{"a\"b\nc\xc3\xa9", std::nullopt, CodecFormat::VP9, 0,
                                       HwDeviceType::AV_HWDEVICE_TYPE_NONE}})}));

struct InvalidCase {
    const char* what;
    std::string text;
    friend void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.what; }
};

class HwCodecReaderRejects : public testing::TestWithParam<InvalidCase> {};

// Just the refusal is checked, not its reason. A new case should therefore have a single fault, or
// it could pass because of another one.
TEST_P(HwCodecReaderRejects, TheWholeText) {
    EXPECT_FALSE(hwcodec_config_from_json(GetParam().text)) << GetParam().text;
}

// Numbers are judged by how they are written as well as by value: 1.0, 1e2 and -0 are refused
// although each is a whole number. The limits fail by one, as with 18446744073709551616 for the
// signature and 2147483648 for the priority. A top-level array may be short but not longer than
// three, while a codec array needs exactly four elements. An enumeration name must match in case,
// and its object form needs one member whose value is null.
INSTANTIATE_TEST_SUITE_P(
    Table, HwCodecReaderRejects,
    testing::Values(
        InvalidCase{"empty text", ""}, InvalidCase{"a string", R"("x")"}, InvalidCase{"null", "null"},
        InvalidCase{"trailing character", R"({"signature":1} x)"}, InvalidCase{"two records", "{}{}"},
        InvalidCase{"signature twice", R"({"signature":1,"signature":1})"},
        InvalidCase{"ram_encode twice", R"({"ram_encode":[],"ram_encode":[]})"},
        InvalidCase{"array of four", "[1,[],[],[]]"}, InvalidCase{"negative signature", R"({"signature":-1})"},
        InvalidCase{"fraction", R"({"signature":1.0})"}, InvalidCase{"exponent", R"({"signature":1e2})"},
        InvalidCase{"minus zero", R"({"signature":-0})"},
        InvalidCase{"signature beyond 64 bits", R"({"signature":18446744073709551616})"},
        InvalidCase{"signature as text", R"({"signature":"1"})"},
        InvalidCase{"list not an array", R"({"ram_encode":{}})"}, InvalidCase{"list null", R"({"ram_decode":null})"},
        InvalidCase{"codec without priority",
                    with_encoders(R"({"name":"n","format":"H264","hwdevice":"AV_HWDEVICE_TYPE_NONE"})")},
        InvalidCase{"codec field twice",
                    with_encoders(R"({"name":"n","name":"m","format":"H264","priority":1,"hwdevice":"AV_HWDEVICE_TYPE_NONE"})")},
        InvalidCase{"codec array of three", with_encoders(R"(["n","H264",1])")},
        InvalidCase{"codec array of five", with_encoders(R"(["n","H264",1,"AV_HWDEVICE_TYPE_NONE",0])")},
        InvalidCase{"codec a number", with_encoders("5")},
        InvalidCase{"name not a string", with_encoders(R"([5,"H264",1,"AV_HWDEVICE_TYPE_NONE"])")},
        InvalidCase{"lower-case format", with_encoders(R"(["n","h264",1,"AV_HWDEVICE_TYPE_NONE"])")},
        InvalidCase{"unknown device", with_encoders(R"(["n","H264",1,"AV_HWDEVICE_TYPE_CUDA2"])")},
        InvalidCase{"enumeration object with value 0", with_encoders(R"(["n",{"H264":0},1,"AV_HWDEVICE_TYPE_NONE"])")},
        InvalidCase{"enumeration object with two members",
                    with_encoders(R"(["n",{"H264":null,"H265":null},1,"AV_HWDEVICE_TYPE_NONE"])")},
        InvalidCase{"empty enumeration object", with_encoders(R"(["n",{},1,"AV_HWDEVICE_TYPE_NONE"])")},
        InvalidCase{"enumeration as number", with_encoders(R"(["n",0,1,"AV_HWDEVICE_TYPE_NONE"])")},
        InvalidCase{"priority beyond i32", with_encoders(R"(["n","H264",2147483648,"AV_HWDEVICE_TYPE_NONE"])")},
        InvalidCase{"priority below i32", with_encoders(R"(["n","H264",-2147483649,"AV_HWDEVICE_TYPE_NONE"])")},
        InvalidCase{"priority with fraction", with_encoders(R"(["n","H264",1.5,"AV_HWDEVICE_TYPE_NONE"])")},
        InvalidCase{"invalid UTF-8 in a name", with_encoders("[\"\xff\",\"H264\",1,\"AV_HWDEVICE_TYPE_NONE\"]")},
        InvalidCase{"raw control character in a name", with_encoders("[\"a\x01\",\"H264\",1,\"AV_HWDEVICE_TYPE_NONE\"]")},
        InvalidCase{"unclosed object", R"({"signature":1)"}, InvalidCase{"trailing comma", R"({"signature":1,})"}));

TEST(HwCodecRoundTrip, BothWrittenFormsReadBackWithoutMcName) {
    HwCodecConfig c;
    c.signature = 42;
    // The quote and the line break in the name force the writers to escape, and the negative
    // priority checks that the sign survives.
    c.ram_encode.push_back({"q\"\n", "mc", CodecFormat::H265, -3, HwDeviceType::AV_HWDEVICE_TYPE_QSV});
    c.ram_decode.push_back({"d", "other", CodecFormat::AV1, 9, HwDeviceType::AV_HWDEVICE_TYPE_VIDEOTOOLBOX});
    HwCodecConfig without_mc = c;
    // The expected record loses `mc_name` in both lists, because the value does not come back from
    // the text. The copy keeps `c` itself unchanged, so the writers still get records that have
    // one.
    for (auto* list : {&without_mc.ram_encode, &without_mc.ram_decode})
        for (auto& codec : *list) codec.mc_name.reset();
    // Both layouts go through the same reader, so the whitespace of the pretty form must make no
    // difference to the record.
    for (const auto& text : {*hwcodec_config_to_json(c), *hwcodec_config_to_pretty_json(c)}) {
        auto back = hwcodec_config_from_json(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, without_mc);
    }
    // A record with nothing set has to survive as well, with signature 0 and two empty lists.
    EXPECT_EQ(*hwcodec_config_from_json(*hwcodec_config_to_json(HwCodecConfig{})), HwCodecConfig{});
}

}  // namespace
