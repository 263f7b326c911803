// The shared per-session states of a window, found by their tags.

#include "ui/common/shared_state.h"

#include <gtest/gtest.h>

#include "tests/ui/models/support/session_fixture.h"

namespace {

using namespace quillmar;
using namespace quillmar::shared_state;
using quillmar::testing::SessionTest;

// Most tests look up the states of peerId without an init of their own, because the fixture has
// already set them up in instance.
class SharedStateTest : public SessionTest {};

TEST_F(SharedStateTest, TagsAreTheFixedTextAndThePeerId) {
    EXPECT_EQ(PrivacyModeState::tag("9"), "privacy_mode_9");
    EXPECT_EQ(ShowRemoteCursorLockState::tag("9"), "show_remote_cursor_lock_9");
    // The braces around the option name are part of the tag. The remote count below takes no peer
    // id, so a window has just one.
    EXPECT_EQ(PeerBoolOption::tag("zoom-cursor", "9"), "peer_{zoom-cursor}_9");
    EXPECT_EQ(ConnectionTypeState::tag("9"), "connection_type_9");
    EXPECT_EQ(RemoteCountState::tag(), "remote_count_");
}

TEST_F(SharedStateTest, ASecondInitResetsAllButThePrivacyMode) {
    // The values set here differ from those an init gives, so that a reset can be told from a
    // state left alone.
    PrivacyModeState::find(*instance, peerId).set("privacy_mode_impl_mag");
    KeyboardEnabledState::find(*instance, peerId).set(false);
    CurrentDisplayState::find(*instance, peerId).set(2);
    PeerBoolOption::find(*instance, peerId, "zoom-cursor").set(true);
    initSharedStates(*instance, peerId);
    EXPECT_EQ(PrivacyModeState::find(*instance, peerId).value(), "privacy_mode_impl_mag");
    EXPECT_TRUE(KeyboardEnabledState::find(*instance, peerId).value());
    EXPECT_EQ(CurrentDisplayState::find(*instance, peerId).value(), 0);
    EXPECT_FALSE(PeerBoolOption::find(*instance, peerId, "zoom-cursor").value());
}

TEST_F(SharedStateTest, RemovedStatesAreNotFound) {
    removeSharedStates(*instance, peerId);
    EXPECT_THROW(FingerprintState::find(*instance, peerId), utils::InstanceNotFound);
    EXPECT_THROW(PeerBoolOption::find(*instance, peerId, "zoom-cursor"), utils::InstanceNotFound);
    // Removing the states of a peer that never had any must pass without an exception.
    removeSharedStates(*instance, "never-initialised");
}

TEST_F(SharedStateTest, TheConnectionTypeIsValidOnceBothTextsAreSet) {
    ConnectionType& type = ConnectionTypeState::find(*instance, peerId);
    type.setSecure(false);
    // One text is not enough: the direct text has not been set yet.
    EXPECT_FALSE(type.isValid());
    EXPECT_EQ(type.secure.value(), "insecure");
    type.setDirect(true);
    EXPECT_TRUE(type.isValid());
    // An empty text counts as set, so validity must not be judged by whether the texts are empty.
    EXPECT_EQ(type.direct.value(), "");
    ConnectionTypeState::init(*instance, peerId);
    // The second init keeps the existing texts. A reset would have made the connection type
    // invalid again.
    EXPECT_TRUE(ConnectionTypeState::find(*instance, peerId).isValid());
}

TEST_F(SharedStateTest, TheRemoteCountStartsAtOne) {
    RemoteCountState::init(*instance);
    RemoteCountState::find(*instance).set(4);
    // A repeated init overwrites the 4 with 1 and does not keep the old count.
    RemoteCountState::init(*instance);
    EXPECT_EQ(RemoteCountState::find(*instance).value(), 1);
}

TEST_F(SharedStateTest, TwoWindowsHaveTwoStatesForOnePeer) {
    // Same host and same peer id, but another instance. States belong to the instance, so equal
    // tags in two windows must not meet.
    UiInstance other({&host, quillmar::testing::inProcessCore()}, 9999);
    initSharedStates(other, peerId);
    BlockInputState::find(other, peerId).set(true);
    EXPECT_FALSE(BlockInputState::find(*instance, peerId).value());
}

}  // namespace
