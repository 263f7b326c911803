#include "libs/vorn_common/src/protos/wire_check.h"

#include <random>

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "libs/vorn_common/src/protos/rendezvous_codec.h"

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using vorn_common::protos::RendezvousMessage;

std::string random_text(std::mt19937& rng, bool utf8) {
    std::uniform_int_distribution<int> length(0, 6);
    std::string text;
    for (int n = length(rng); n > 0; --n) {
        if (utf8 && rng() % 4 == 0) {
            text += "\xc3\xa9";  // é
        } else {
            text += static_cast<char>(utf8 ? 'a' + rng() % 26 : rng() % 256);
        }
    }
    return text;
}

// Fills every field of `message` (one member of each choice) with random values.
void fill(Message& message, std::mt19937& rng, int depth) {
    const auto* descriptor = message.GetDescriptor();
    const auto* reflection = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor* field = descriptor->field(i);
        if (field->containing_oneof() != nullptr && rng() % 2 == 0) continue;
        const int32_t number = static_cast<int32_t>(rng()) >> (rng() % 32);
        switch (field->type()) {
            case FieldDescriptor::TYPE_INT32:
                reflection->SetInt32(&message, field, number);
                break;
            case FieldDescriptor::TYPE_BOOL:
                reflection->SetBool(&message, field, rng() % 2 == 0);
                break;
            case FieldDescriptor::TYPE_STRING:
            case FieldDescriptor::TYPE_BYTES: {
                const bool utf8 = field->type() == FieldDescriptor::TYPE_STRING;
                if (field->is_repeated()) {
                    for (int n = rng() % 3; n > 0; --n) reflection->AddString(&message, field, random_text(rng, utf8));
                } else {
                    reflection->SetString(&message, field, random_text(rng, utf8));
                }
                break;
            }
            case FieldDescriptor::TYPE_MESSAGE:
                if (depth < 3) fill(*reflection->MutableMessage(&message, field), rng, depth + 1);
                break;
            default:
                FAIL() << "the schema holds a field type the wire check does not know: " << field->full_name();
        }
    }
}

// What the runtime writes itself must pass the check untouched and decode to the same message.
TEST(WireCheck, AcceptsAndKeepsWhatTheRuntimeWritesForEveryCase) {
    std::mt19937 rng(20260101);
    const auto* payload = RendezvousMessage::descriptor()->FindOneofByName("payload");
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < payload->field_count(); ++i) {
            RendezvousMessage message;
            Message* inner = message.GetReflection()->MutableMessage(&message, payload->field(i));
            fill(*inner, rng, 1);
            auto bytes = vorn_common::protos::write_rendezvous_message(message);
            ASSERT_TRUE(bytes.ok());
            const std::span<const uint8_t> wire(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
            auto checked = vorn_common::protos::check_wire(wire, *RendezvousMessage::descriptor());
            ASSERT_TRUE(checked.ok()) << payload->field(i)->name();
            EXPECT_FALSE(checked->has_value()) << payload->field(i)->name();
            auto decoded = vorn_common::protos::parse_rendezvous_message(wire);
            ASSERT_TRUE(decoded.ok());
            EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*decoded, message))
                << message.ShortDebugString();
        }
    }
}

TEST(WireCheck, ManyRepeatedCasesAreReducedToTheLastInOnePass) {
    std::string wire;
    for (int i = 0; i < 100000; ++i) wire += "\xa2\x01\x02\x08\x03";
    wire += "\xa2\x01\x02\x08\x07";
    auto checked = vorn_common::protos::check_wire({reinterpret_cast<const uint8_t*>(wire.data()), wire.size()},
                                                   *RendezvousMessage::descriptor());
    ASSERT_TRUE(checked.ok());
    ASSERT_TRUE(checked->has_value());
    EXPECT_EQ(**checked, "\xa2\x01\x02\x08\x07");
}

}  // namespace
