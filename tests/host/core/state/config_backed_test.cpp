/*
 * Checks the stores built on the shared configuration by opening it through two Store objects over
 * one temporary home, as two processes would. Secrets are sealed and opened again through one
 * store, and a peer's password is looked for in the raw file on disk. Local settings are written
 * through one store and read through the other, so a copy cached by either side must not hide or
 * undo the other's change.
 */
#include <gtest/gtest.h>

#include "host/core/state/stores/local_settings.h"
#include "host/core/state/stores/locked_file.h"
#include "host/core/state/stores/peer_store.h"
#include "host/core/state/stores/stored_secret_codec.h"
#include "libs/vorn_common/src/config/store.h"
#include "tests/host/core/state/temp_dir.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/temp_home.h"

namespace quillmar::core::state {
namespace {

using vorn_common::config::Store;

class ConfigBacked : public ::testing::Test {
  protected:
    // Both stores are declared before home, because home is built from first; only then can second
    // be joined to the same home.
    ConfigBacked() {
        quillmar::testing::FakeSystemFacts::install(first);
        quillmar::testing::FakeSystemFacts::install(second);
        home.share_with(second);
    }

    Store first;
    Store second;
    quillmar::testing::TempHome home{first};
};

TEST_F(ConfigBacked, SecretsRoundTripSealedUnderTheMachineKey) {
    StoredSecretCodec codec(first);
    auto sealed = codec.sealSecret("hunter2");
    EXPECT_NE(sealed.find("00"), std::string::npos);
    EXPECT_EQ(sealed.find("hunter2"), std::string::npos);
    EXPECT_EQ(codec.openSecret(sealed), "hunter2");
    EXPECT_EQ(codec.sealSecret(""), "");
    // A plain text is not something the core wrote: it does not open.
    EXPECT_FALSE(codec.openSecret("hunter2").has_value());

    std::string blob(5000, 'x');
    auto box = codec.sealBlob(blob);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->find("xxxx"), std::string::npos);
    EXPECT_EQ(codec.openBlob(*box), blob);
    auto tampered = *box;
    // Swapping in 'B' where an 'A' already stands makes sure the box really changes.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(codec.openBlob(tampered).has_value());
}

TEST_F(ConfigBacked, PeerPasswordIsStoredInTheStoredSecretForm) {
    quillmar::core::state::testing::TempDir dir;
    StoredSecretCodec codec(first);
    PeerStore peers(dir.path(), codec, [] { return int64_t{1}; });
    ASSERT_TRUE(peers.rememberLogin("42", std::string("peer-pass"), {}).ok());
    // Reading the file directly bypasses PeerStore, which would open the password on load.
    auto raw = *readWholeFile(dir.path() / PeerStore::fileNameOf("42")).value();
    EXPECT_EQ(raw.find("peer-pass"), std::string::npos);
    EXPECT_EQ(peers.load("42")->password, "peer-pass");
}

TEST_F(ConfigBacked, LocalOptionSetByOneProcessIsReadByTheOther) {
    LocalSettings mine(first), theirs(second);
    EXPECT_EQ(theirs.option("theme"), "");
    mine.setOption("theme", "dark");
    // theirs has already read this option as empty, so an answer from its earlier copy would fail
    // here.
    EXPECT_EQ(theirs.option("theme"), "dark");
    EXPECT_EQ(quillmar::testing::mode_of(home.settings_file("_local")), 0600);
    mine.setOption("theme", "");
    EXPECT_EQ(theirs.option("theme"), "");
}

TEST_F(ConfigBacked, WritesOfTwoProcessesKeepEachOther) {
    LocalSettings mine(first), theirs(second);
    (void)mine.record();
    (void)theirs.record();  // both hold a cached copy now
    // Neither cached copy knows the other's change, so writing one back whole would lose "a" or
    // "b".
    mine.setOption("a", "1");
    theirs.setOption("b", "2");
    theirs.update([](vorn_common::config::LocalConfig& c) { c.fav = {"x", "y"}; });
    mine.update([](vorn_common::config::LocalConfig& c) { c.ui_options["peer-tab-index"] = "2"; });
    auto seen = LocalSettings(first).record();
    EXPECT_EQ(seen.options.at("a"), "1");
    EXPECT_EQ(seen.options.at("b"), "2");
    EXPECT_EQ(seen.fav, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(theirs.record().ui_options.at("peer-tab-index"), "2");
}

}  // namespace
}  // namespace quillmar::core::state
