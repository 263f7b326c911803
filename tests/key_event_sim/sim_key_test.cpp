/*
 * Checks the mapping from the four ways of naming a key to a 16-bit Mac key code, or to no value.
 * Mac keys carry their code as the enumeration value, codeless keys give none, numbered keys are
 * cut to 16 bits, and raw keys count only under kind 4. The mapping keeps no state, so the tests
 * are independent and can run in any order.
 */
#include "libs/key_event_sim/src/sim_key.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace key_event_sim;

TEST(MacKeys, EveryDefinedCodeBelow0x7FHasOneKeyGivingThatCode) {
    // These are the gaps in the range. 0x00 to 0x7E holds 127 codes, and taking away these 7
    // leaves the 120 keys expected below.
    const std::set<uint16_t> undefined = {0x34, 0x42, 0x44, 0x46, 0x4D, 0x6C, 0x70};
    std::set<uint16_t> codes;
    for (MacKey k : all_mac_keys()) {
        auto code = sim_key_to_mac_keycode(k);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, static_cast<uint16_t>(k));
        EXPECT_LE(*code, 0x7E);
        EXPECT_EQ(undefined.count(*code), 0u) << *code;
        codes.insert(*code);
    }
    // The set drops duplicates, so equal sizes mean that no two keys share a code. Together with
    // the upper bound and the gap check, this proves that every remaining code is covered.
    EXPECT_EQ(codes.size(), mac_key_count);
    EXPECT_EQ(mac_key_count, 120u);
}

// Pairs a key with a code written out by hand. The test above compares the enumeration only with
// itself, so it would miss two keys with swapped values.
struct Named {
    MacKey key;
    uint16_t code;
};

TEST(MacKeys, NamedKeysCarryThePlatformsCodes) {
    for (auto [key, code] : std::initializer_list<Named>{{MacKey::A, 0x00},
                                                         {MacKey::IsoSection, 0x0A},
                                                         {MacKey::Return, 0x24},
                                                         {MacKey::Function, 0x3F},
                                                         {MacKey::F17, 0x40},
                                                         {MacKey::KeypadClear, 0x47},
                                                         {MacKey::VolumeUp, 0x48},
                                                         {MacKey::VolumeDown, 0x49},
                                                         {MacKey::Mute, 0x4A},
                                                         {MacKey::F20, 0x5A},
                                                         {MacKey::JisYen, 0x5D},
                                                         {MacKey::JisUnderscore, 0x5E},
                                                         {MacKey::JisKeypadComma, 0x5F},
                                                         {MacKey::JisEisu, 0x66},
                                                         {MacKey::JisKana, 0x68},
                                                         {MacKey::F13, 0x69},
                                                         {MacKey::ContextualMenu, 0x6E},
                                                         {MacKey::Help, 0x72},
                                                         {MacKey::ForwardDelete, 0x75},
                                                         {MacKey::F1, 0x7A},
                                                         {MacKey::LeftArrow, 0x7B},
                                                         {MacKey::UpArrow, 0x7E}}) {
        // A failure prints the code in decimal, so F1 with 0x7A shows up as 122.
        EXPECT_EQ(sim_key_to_mac_keycode(key), code) << code;
    }
}

TEST(CodelessKeys, NoneOfTheTwentyFiveGivesACode) {
    // Casting an index to a key relies on the enumeration running from 0 without gaps. The last
    // check in this test ties its end to the count.
    for (std::size_t i = 0; i < codeless_key_count; ++i)
        EXPECT_EQ(sim_key_to_mac_keycode(static_cast<CodelessKey>(i)), std::nullopt) << i;
    for (CodelessKey k : {CodelessKey::F21, CodelessKey::F22, CodelessKey::F23, CodelessKey::F24})
        EXPECT_EQ(sim_key_to_mac_keycode(k), std::nullopt);
    EXPECT_EQ(static_cast<std::size_t>(CodelessKey::LaunchMail) + 1, codeless_key_count);
}

TEST(NumberedKeys, GiveTheLow16Bits) {
    // The high half is discarded, not rejected: 0x10024 & 0xFFFF is 0x24, the same as the plain
    // number below.
    EXPECT_EQ(sim_key_to_mac_keycode(Numbered{0x10024}), 0x24);
    EXPECT_EQ(sim_key_to_mac_keycode(Numbered{0x24}), 0x24);
    EXPECT_EQ(sim_key_to_mac_keycode(Numbered{0}), 0);
    EXPECT_EQ(sim_key_to_mac_keycode(Numbered{0xFFFFFFFF}), 0xFFFF);
}

TEST(RawKeys, OnlyKindFourGivesItsCode) {
    EXPECT_EQ(sim_key_to_mac_keycode(SimRawKey{4, 0x24}), 0x24);
    EXPECT_EQ(sim_key_to_mac_keycode(SimRawKey{4, 0xFFFF}), 0xFFFF);
    // The code 0x24 is accepted under kind 4 above, so here the kind alone causes the empty
    // result. Both neighbours of 4 and both ends of the range are tried.
    for (uint16_t kind : {0, 1, 2, 3, 5, 0xFFFF})
        EXPECT_EQ(sim_key_to_mac_keycode(SimRawKey{kind, 0x24}), std::nullopt);
}

}  // namespace
