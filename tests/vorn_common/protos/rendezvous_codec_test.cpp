#include "libs/vorn_common/src/protos/rendezvous_codec.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using vorn_common::protos::NatTestResponse;
using vorn_common::protos::parse_rendezvous_message;
using vorn_common::protos::RendezvousMessage;
using vorn_common::protos::write_rendezvous_message;

std::vector<uint8_t> unhex(std::string_view text) {
    std::vector<uint8_t> out;
    int nibble = -1;
    for (char c : text) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<uint8_t>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string encode(const RendezvousMessage& message) {
    auto bytes = write_rendezvous_message(message);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? hex(*bytes) : "";
}

RendezvousMessage decode(std::string_view wire) {
    auto message = parse_rendezvous_message(unhex(wire));
    EXPECT_TRUE(message.ok()) << wire;
    return message.ok() ? *message : RendezvousMessage();
}

TEST(RendezvousCodec, EmptyInputIsAMessageWithoutCaseAndEncodesToNothing) {
    RendezvousMessage message = decode("");
    EXPECT_EQ(message.payload_case(), RendezvousMessage::PAYLOAD_NOT_SET);
    EXPECT_EQ(encode(message), "");
}

TEST(RendezvousCodec, NatTestRequestVectors) {
    RendezvousMessage message;
    message.mutable_nat_test_request()->set_serial(3);
    EXPECT_EQ(encode(message), "a2 01 02 08 03");
    message.mutable_nat_test_request()->set_serial(0);
    EXPECT_EQ(encode(message), "a2 01 00") << "a set case is written even when all its fields are default";
}

TEST(RendezvousCodec, NatTestResponseVectors) {
    RendezvousMessage message;
    message.mutable_nat_test_response()->set_port(40000);
    EXPECT_EQ(encode(message), "aa 01 04 08 c0 b8 02");
    auto* update = message.mutable_nat_test_response()->mutable_server_list_update();
    update->set_serial(7);
    update->add_servers("");
    EXPECT_EQ(encode(message), "aa 01 0a 08 c0 b8 02 12 04 08 07 12 00");

    RendezvousMessage decoded = decode("aa 01 0a 08 c0 b8 02 12 04 08 07 12 00");
    ASSERT_EQ(decoded.payload_case(), RendezvousMessage::kNatTestResponse);
    EXPECT_EQ(decoded.nat_test_response().port(), 40000);
    ASSERT_TRUE(decoded.nat_test_response().has_server_list_update());
    EXPECT_EQ(decoded.nat_test_response().server_list_update().serial(), 7);
    ASSERT_EQ(decoded.nat_test_response().server_list_update().servers_size(), 1);
    EXPECT_EQ(decoded.nat_test_response().server_list_update().servers(0), "");
}

TEST(RendezvousCodec, APresentNestedMessageIsWrittenEvenWhenEmpty) {
    RendezvousMessage message;
    message.mutable_nat_test_response()->mutable_server_list_update();
    EXPECT_EQ(encode(message), "aa 01 02 12 00");
}

TEST(RendezvousCodec, NegativeInt32IsTheTenByteVarintAndDecodesBack) {
    RendezvousMessage message;
    message.mutable_nat_test_request()->set_serial(-1);
    EXPECT_EQ(encode(message), "a2 01 0b 08 ff ff ff ff ff ff ff ff ff 01");
    EXPECT_EQ(decode("a2 01 0b 08 ff ff ff ff ff ff ff ff ff 01").nat_test_request().serial(), -1);
}

TEST(RendezvousCodec, EveryCaseHasItsFieldNumberAndName) {
    struct Case {
        const char* name;
        const char* tag;
    };
    const Case cases[] = {{"payload_6", "32"},           {"payload_7", "3a"},
                          {"payload_8", "42"},           {"payload_9", "4a"},
                          {"payload_10", "52"},          {"payload_11", "5a"},
                          {"payload_12", "62"},          {"payload_13", "6a"},
                          {"server_list_update", "72"},  {"payload_15", "7a"},
                          {"payload_16", "82 01"},       {"payload_17", "8a 01"},
                          {"payload_18", "92 01"},       {"payload_19", "9a 01"},
                          {"nat_test_request", "a2 01"}, {"nat_test_response", "aa 01"},
                          {"payload_22", "b2 01"},       {"payload_23", "ba 01"},
                          {"payload_24", "c2 01"},       {"payload_25", "ca 01"},
                          {"payload_26", "d2 01"}};
    const auto* descriptor = RendezvousMessage::descriptor();
    ASSERT_EQ(descriptor->FindOneofByName("payload")->field_count(), 21);
    for (const Case& c : cases) {
        const auto* field = descriptor->FindFieldByName(c.name);
        ASSERT_NE(field, nullptr) << c.name;
        RendezvousMessage message;
        message.GetReflection()->MutableMessage(&message, field);
        EXPECT_EQ(encode(message), std::string(c.tag) + " 00") << c.name;
        EXPECT_EQ(decode(std::string(c.tag) + " 00").payload_case(), field->number()) << c.name;
    }
    EXPECT_EQ(descriptor->FindFieldByName("payload_26")->message_type(),
              descriptor->FindFieldByName("payload_17")->message_type());
}

TEST(RendezvousCodec, AKnownNumberOnAnotherWireTypeIsKeptAsUnrecognisedAndWrittenBack) {
    // Field 6 arriving as a varint sets no case.
    RendezvousMessage message = decode("30 05");
    EXPECT_EQ(message.payload_case(), RendezvousMessage::PAYLOAD_NOT_SET);
    EXPECT_EQ(encode(message), "30 05");
    // NatTestRequest.serial arriving length-delimited.
    RendezvousMessage request = decode("a2 01 03 0a 01 41");
    EXPECT_EQ(request.nat_test_request().serial(), 0);
    EXPECT_EQ(encode(request), "a2 01 03 0a 01 41");
}

TEST(RendezvousCodec, UnrecognisedFieldsAreWrittenAfterTheKnownOnes) {
    RendezvousMessage message = decode("c2 01 07 f2 01 01 7a 0a 01 62");
    EXPECT_EQ(message.payload_24().bytes_1(), "b");
    EXPECT_EQ(encode(message), "c2 01 07 0a 01 62 f2 01 01 7a");
}

TEST(RendezvousCodec, ALaterPayloadReplacesTheEarlierOneWithoutMerging) {
    // Two nat_test_response fields: the second alone survives, also without its update.
    RendezvousMessage twice = decode("aa 01 06 08 01 12 02 08 07 aa 01 02 08 02");
    ASSERT_EQ(twice.payload_case(), RendezvousMessage::kNatTestResponse);
    EXPECT_EQ(twice.nat_test_response().port(), 2);
    EXPECT_FALSE(twice.nat_test_response().has_server_list_update());
    // The same case again with default fields resets what the first one held.
    EXPECT_EQ(decode("a2 01 02 08 03 a2 01 00").nat_test_request().serial(), 0);
    // Another case in between.
    EXPECT_EQ(decode("a2 01 02 08 03 aa 01 02 08 05 a2 01 02 08 04").nat_test_request().serial(), 4);
}

TEST(RendezvousCodec, ALaterServerListUpdateReplacesTheEarlierOne) {
    RendezvousMessage message = decode("aa 01 0e 12 05 08 09 12 01 61 12 05 08 0a 12 01 62");
    const auto& update = message.nat_test_response().server_list_update();
    EXPECT_EQ(update.serial(), 10);
    ASSERT_EQ(update.servers_size(), 1);
    EXPECT_EQ(update.servers(0), "b");
}

TEST(RendezvousCodec, RepeatedPlainFieldsReplaceAndRepeatedListsAppend) {
    RendezvousMessage message = decode("aa 01 04 08 01 08 02");
    EXPECT_EQ(message.nat_test_response().port(), 2);
    RendezvousMessage list = decode("ca 01 05 0a 00 0a 01 78");
    ASSERT_EQ(list.payload_25().bytes_list_1_size(), 2);
    EXPECT_EQ(list.payload_25().bytes_list_1(0), "");
    EXPECT_EQ(list.payload_25().bytes_list_1(1), "x");
}

TEST(RendezvousCodec, AChoiceMemberReplacesTheOtherAndIsWrittenByFieldNumber) {
    // flag_6 = true, then number_5 = 9, after number_8 = 1 on the wire.
    RendezvousMessage message = decode("5a 06 40 01 30 01 28 09");
    ASSERT_EQ(message.payload_11().choice_case(), vorn_common::protos::Payload11::kNumber5);
    EXPECT_EQ(message.payload_11().number_5(), 9);
    // The runtime writes the choice member in field-number order, before number_8.
    EXPECT_EQ(encode(message), "5a 04 28 09 40 01");
    // A set member is written even with its default value.
    RendezvousMessage zero;
    zero.mutable_payload_11()->set_number_5(0);
    EXPECT_EQ(encode(zero), "5a 02 28 00");
    zero.mutable_payload_11()->set_flag_6(false);
    EXPECT_EQ(encode(zero), "5a 02 30 00");
    RendezvousMessage text;
    text.mutable_payload_19()->set_text_4("");
    EXPECT_EQ(encode(text), "9a 01 02 22 00");
}

TEST(RendezvousCodec, GroupsAreSkippedAndNotKept) {
    struct Case {
        const char* wire;
        const char* reencoded;
    };
    for (const Case& c : {Case{"f3 01 08 01 f4 01", ""},                         // a top-level group
                          Case{"a2 01 06 13 08 01 14 08 03", "a2 01 02 08 03"},  // inside a case
                          Case{"f3 01 fb 01 fc 01 f4 01 a2 01 00", "a2 01 00"},  // nested groups
                          Case{"aa 01 08 12 04 1b 1c 08 07 08 05", "aa 01 06 08 05 12 02 08 07"}}) {
        EXPECT_EQ(encode(decode(c.wire)), c.reencoded) << c.wire;
    }
}

struct Refused {
    const char* why;
    const char* wire;
};

class RendezvousRefusal : public ::testing::TestWithParam<Refused> {};

TEST_P(RendezvousRefusal, DecodeFailsAsAWhole) {
    auto message = parse_rendezvous_message(unhex(GetParam().wire));
    ASSERT_FALSE(message.ok()) << GetParam().why;
    EXPECT_EQ(message.error().kind, vorn_common::ErrorKind::InvalidData);
}

INSTANTIATE_TEST_SUITE_P(
    Wire, RendezvousRefusal,
    ::testing::Values(
        Refused{"int32 of 2^31", "a2 01 06 08 80 80 80 80 08"},
        Refused{"int32 below -2^31", "a2 01 0b 08 ff ff ff ff f7 ff ff ff ff 01"},
        Refused{"tenth varint byte 02", "a2 01 0b 08 ff ff ff ff ff ff ff ff ff 02"},
        Refused{"tenth varint byte 7f", "30 ff ff ff ff ff ff ff ff ff 7f"},
        Refused{"eleven varint bytes", "30 80 80 80 80 80 80 80 80 80 80 01"}, Refused{"field number 0", "02 00"},
        Refused{"wire type 6", "36"}, Refused{"wire type 7", "37 00"},
        Refused{"tag above 32 bits", "fa ff ff ff ff 01 00"}, Refused{"stray end group", "f4 01"},
        Refused{"stray end group inside a case", "a2 01 02 0c 00"}, Refused{"group never closed", "f3 01 08 01"},
        Refused{"group closed by another number", "f3 01 fc 01"}, Refused{"length past the end", "a2 01 05 08 03"},
        Refused{"length past the enclosing message", "aa 01 04 12 05 08 07 12 00"},
        Refused{"fixed64 past the end", "f1 01 01 02 03"}, Refused{"fixed32 past the end", "f5 01 01"},
        Refused{"truncated varint", "a2 01 02 08 80"}, Refused{"invalid utf-8 in a string", "8a 01 03 0a 01 ff"},
        Refused{"utf-8 surrogate in a string", "8a 01 05 0a 03 ed a0 80"},
        Refused{"overlong utf-8 in a string", "8a 01 04 0a 02 c0 80"},
        Refused{"invalid utf-8 in a repeated string", "aa 01 05 12 03 12 01 ff"}),
    [](const auto& info) {
        std::string name = info.param.why;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(RendezvousCodec, BytesTakeWhatStringsRefuse) {
    EXPECT_EQ(decode("c2 01 03 0a 01 ff").payload_24().bytes_1(), "\xff");
    EXPECT_EQ(decode("8a 01 05 0a 03 e2 82 ac").payload_17().text_1(), "\xe2\x82\xac");
    // Unrecognised length-delimited fields are not checked as text.
    EXPECT_EQ(encode(decode("8a 01 03 12 01 ff")), "8a 01 03 12 01 ff");
}

TEST(RendezvousCodec, BoolTakesAnyNonZeroVarint) {
    EXPECT_TRUE(decode("3a 03 10 80 01").payload_7().flag_2());
    EXPECT_EQ(encode(decode("3a 03 10 80 01")), "3a 02 10 01");
}

}  // namespace
