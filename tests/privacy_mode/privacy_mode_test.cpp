/*
 * Exercises the process-wide slot that holds the current privacy-mode implementation. A test
 * registers a factory under a key, selects that key and turns privacy mode off through the slot.
 * The fake implementation writes its creation, destruction and switch-off calls into one shared
 * record, which the assertions then read. Registration has to come before the selection that needs
 * it.
 */
#include "src/privacy_mode/privacy_mode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace quillmar::privacy_mode;

struct Events {
    std::vector<std::string> made, destroyed, switched_off;
};

// Never destroyed: the slot destroys its object at process exit, after function-local statics
// created later than the slot.
Events& events() {
    static Events* e = new Events;
    return *e;
}

class FakeImpl final : public PrivacyModeImpl {
public:
    explicit FakeImpl(std::string key) : key_(std::move(key)) { events().made.push_back(key_); }
    ~FakeImpl() override { events().destroyed.push_back(key_); }
    vorn_common::Status switch_off(int32_t conn, PrivacyModeState state) override {
        // Recorded before the failure below, so a refused call is listed too. The form is
        // key:connection:state, as in "K:7:2".
        events().switched_off.push_back(key_ + ":" + std::to_string(conn) + ":" +
                                        std::to_string(static_cast<int>(state)));
        // This key makes the fake refuse, so a test chooses the error path by name alone.
        if (key_ == "failing") return vorn_common::make_error(vorn_common::ErrorKind::Other, "cannot");
        return {};
    }
    std::string implementation_key() const override { return key_; }

private:
    std::string key_;
};

// Creates nothing yet. The factory runs when the slot needs an object and passes on the key, which
// is how the record tells the fakes apart.
void register_fake(const std::string& key) {
    register_privacy_mode_impl(key, [](std::string_view k) { return std::make_unique<FakeImpl>(std::string(k)); });
}

// Each test runs in a fresh process, so the slot is created in the test.
TEST(PrivacyModeSlot, WithAnEmptyRegistryStaysEmpty) {
    set_privacy_mode_impl("privacy_mode_impl_mag");
    set_privacy_mode_impl("");
    // An empty optional means that no implementation is installed, as distinct from one that was
    // asked and failed.
    EXPECT_EQ(turn_off_privacy_mode(0, PrivacyModeState::OffByPeer), std::nullopt);
    EXPECT_TRUE(events().made.empty());
}

TEST(PrivacyModeSlot, IsFilledAtCreationFromTheDefaultKey) {
    // Must come before the first use of the slot, which is when the default key is looked up; no
    // key is selected in this test.
    register_fake(std::string(DEFAULT_PRIVACY_MODE_KEY));
    auto result = turn_off_privacy_mode(0, PrivacyModeState::OffByPeer);
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(events().switched_off, std::vector<std::string>{":0:1"});
}

TEST(PrivacyModeSlot, SelectingTheInstalledKeyAgainKeepsTheObject) {
    register_fake("K");
    set_privacy_mode_impl("K");
    set_privacy_mode_impl("K");
    // One creation for two selections: replacing the object would lose whatever state it holds.
    EXPECT_EQ(events().made, std::vector<std::string>{"K"});
    EXPECT_TRUE(events().destroyed.empty());
}

TEST(PrivacyModeSlot, AnUnregisteredKeyKeepsTheInstalledObject) {
    register_fake("K");
    set_privacy_mode_impl("K");
    set_privacy_mode_impl("unknown");
    ASSERT_TRUE(turn_off_privacy_mode(7, PrivacyModeState::OffUnknown));
    // The call reaches K with connection 7 and OffUnknown as 2, so the failed selection left the
    // slot as it was.
    EXPECT_EQ(events().switched_off, std::vector<std::string>{"K:7:2"});
}

TEST(PrivacyModeSlot, ARegisteredKeyReplacesTheObjectWithoutSwitchingItOff) {
    register_fake("K");
    register_fake("L");
    set_privacy_mode_impl("K");
    set_privacy_mode_impl("L");
    EXPECT_EQ(events().made, (std::vector<std::string>{"K", "L"}));
    EXPECT_EQ(events().destroyed, std::vector<std::string>{"K"});
    // Replacing only destroys the old object; an implementation that must undo something has to do
    // so in its destructor.
    EXPECT_TRUE(events().switched_off.empty());
    ASSERT_TRUE(turn_off_privacy_mode(0, PrivacyModeState::OffSucceeded));
    EXPECT_EQ(events().switched_off, std::vector<std::string>{"L:0:0"});
}

TEST(PrivacyModeSlot, TurningOffReturnsTheImplementationsError) {
    register_fake("failing");
    set_privacy_mode_impl("failing");
    auto result = turn_off_privacy_mode(0, PrivacyModeState::OffByPeer);
    // Two layers: the outer optional says an implementation was there, the inner status carries
    // its own error.
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().text, "cannot");
}

}  // namespace
