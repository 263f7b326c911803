/*
 * Checks how remembered peers and a cached text are kept in files of a temporary directory, with
 * their secrets sealed through a fake codec. Tests look at a record from two sides: the raw file
 * shows what is sealed, and loading through a store shows what comes back. A second store over the
 * same directory proves that the state lives in the files and not in memory. The later tests cover
 * the functions that need no directory: file names, the JSON forms and the relay suffix.
 */
#include <gtest/gtest.h>

#include "host/core/state/stores/locked_file.h"
#include "host/core/state/stores/peer_hash.h"
#include "host/core/state/stores/peer_store.h"
#include "host/core/state/stores/sealed_cache.h"
#include "tests/host/core/state/fake_secret_codec.h"
#include "tests/host/core/state/temp_dir.h"

namespace quillmar::core::state {
namespace {

using testing::FakeSecretCodec;
using testing::modeOf;
using testing::TempDir;

class PeerStoreTest : public ::testing::Test {
  protected:
    // The file must exist, since the optional inside the result is dereferenced; call this after
    // something was stored for `id`.
    std::string fileText(const std::string& id) {
        return *readWholeFile(dir.path() / PeerStore::fileNameOf(id)).value();
    }

    TempDir dir;
    FakeSecretCodec codec;
    // The store's clock. The lambda below captures `this`, so a test that assigns `now` sets the
    // time the next login records.
    int64_t now = 1000;
    // Declared last because its initialiser uses the members above, and members are built in the
    // order of their declaration.
    PeerStore store{dir.path(), codec, [this] { return now; }};
};

TEST_F(PeerStoreTest, RememberedLoginKeepsThePasswordOnlySealed) {
    ASSERT_TRUE(store.rememberLogin("123456789", std::string("s3cret-pass"), {"box", "ann", "Linux"}).ok());
    auto peer = store.load("123456789");
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->password, "s3cret-pass");
    EXPECT_EQ(peer->info, (PeerInfo{"box", "ann", "Linux"}));
    EXPECT_EQ(peer->lastUseMs, 1000);
    // The raw bytes must not contain the password, although load() has just returned it.
    EXPECT_EQ(fileText("123456789").find("s3cret-pass"), std::string::npos);
    EXPECT_EQ(modeOf(dir.path() / PeerStore::fileNameOf("123456789")), 0600u);
}

// The hash is the hex SHA-256 of the password's bytes followed by the salt's.
struct HashCase {
    const char* label;
    const char* id;
    const char* password;
    // Unset means that the caller gave no salt and the peer's ID takes its place: password "ab"
    // with ID "c" hashes the same bytes as password "ab" with salt "c".
    std::optional<std::string> salt;
    const char* hash;
};

class RememberedHash : public ::testing::TestWithParam<HashCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(PeerStore, RememberedHash, ::testing::Values(
    // SHA-256("abc"), FIPS 180-2 appendix B.1.
    HashCase{.label = "salt_given", .id = "9", .password = "ab", .salt = "c",
             .hash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    HashCase{.label = "salt_defaults_to_the_id", .id = "c", .password = "ab", .salt = std::nullopt,
             .hash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    // SHA-256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), FIPS 180-2 appendix B.2.
    HashCase{.label = "salt_of_many_bytes", .id = "1", .password = "abcdbcdecdefdefgefgh",
             .salt = "fghighijhijkijkljklmklmnlmnomnopnopq",
             .hash = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST_P(RememberedHash, IsTheSha256OfThePasswordAndTheSalt) {
    TempDir dir;
    FakeSecretCodec codec;
    PeerStore store(dir.path(), codec, [] { return int64_t{1}; });
    const auto& c = GetParam();
    auto stored = store.rememberLogin(c.id, std::string(c.password), {}, c.salt);
    ASSERT_TRUE(stored.ok());
    // The same digest is expected from three places: the record returned by the login, the record
    // read back from the file, and the hash function called directly, with the fallback to the ID
    // done here by hand.
    EXPECT_EQ(stored->hash, c.hash);
    EXPECT_EQ(store.load(c.id)->hash, c.hash);
    EXPECT_EQ(peerPasswordHash(c.password, c.salt.value_or(c.id)), c.hash);
}

TEST_F(PeerStoreTest, TheHashIsSealedLikeThePasswordAndFollowsIt) {
    auto stored = store.rememberLogin("123456789", std::string("s3cret-pass"), {}, std::string("salt-77"));
    ASSERT_TRUE(stored.ok());
    const std::string hash = stored->hash;
    // SHA-256 gives 32 bytes, hence 64 hex digits.
    ASSERT_EQ(hash.size(), 64u);
    EXPECT_EQ(fileText("123456789").find(hash), std::string::npos);
    EXPECT_EQ(fileText("123456789").find("s3cret-pass"), std::string::npos);
    // A new store has nothing in memory, so the hash it returns must have come out of the file
    // through the codec.
    PeerStore reopened(dir.path(), codec, [] { return int64_t{0}; });
    EXPECT_EQ(reopened.load("123456789")->hash, hash);
    // A login that remembers nothing keeps both; one that forgets the password drops both.
    ASSERT_TRUE(store.rememberLogin("123456789", std::nullopt, {}).ok());
    EXPECT_EQ(store.load("123456789")->hash, hash);
    // An empty string is not the same as std::nullopt: the first forgets the stored password, the
    // second leaves it alone. Callers must not turn one into the other.
    ASSERT_TRUE(store.rememberLogin("123456789", std::string(), {}).ok());
    EXPECT_EQ(store.load("123456789")->password, "");
    EXPECT_EQ(store.load("123456789")->hash, "");
}

// Which option is sealed depends on its name, so "os-username" stays readable in the file. The
// final `true` lets update() create the peer.
TEST_F(PeerStoreTest, TheOsPasswordOptionIsStoredSealedAndOtherOptionsPlain) {
    ASSERT_TRUE(store
                    .update(
                        "7",
                        [](PeerRecord& p) {
                            p.options["os-password"] = "os-s3cret";
                            p.options["os-username"] = "alice";
                        },
                        true)
                    .ok());
    EXPECT_EQ(fileText("7").find("os-s3cret"), std::string::npos);
    EXPECT_NE(fileText("7").find("alice"), std::string::npos);
    EXPECT_EQ(store.load("7")->options.at("os-password"), "os-s3cret");
    // A value that does not open (written in the clear before, or under another key) is dropped.
    ASSERT_TRUE(replaceFile(dir.path() / PeerStore::fileNameOf("7"),
                            R"({"id":"7","options":{"os-password":"plain","os-username":"alice"}})")
                    .ok());
    // One option that cannot be opened does not cost the whole record: the peer still loads with
    // its other options.
    auto peer = store.load("7");
    ASSERT_TRUE(peer);
    EXPECT_FALSE(peer->options.contains("os-password"));
    EXPECT_EQ(peer->options.at("os-username"), "alice");
}

TEST_F(PeerStoreTest, LoginWithoutRememberKeepsTheStoredPassword) {
    ASSERT_TRUE(store.rememberLogin("1", std::string("old"), {}).ok());
    // Moves the clock so that the second login can be told from the first. The time of last use
    // must advance even though the password is left as it was.
    now = 2000;
    ASSERT_TRUE(store.rememberLogin("1", std::nullopt, {"h", "u", "p"}).ok());
    EXPECT_EQ(store.load("1")->password, "old");
    EXPECT_EQ(store.load("1")->lastUseMs, 2000);
}

// Logins at 30 (a), 10 (b) and 20 (c) are followed by b again at 40, so the order is b 40, a 30, c
// 20. Neither the order of insertion nor that of the names gives this result.
TEST_F(PeerStoreTest, RecentListIsOrderedByLastUse) {
    for (auto [id, t] : {std::pair{"a", 30}, {"b", 10}, {"c", 20}}) {
        now = t;
        ASSERT_TRUE(store.rememberLogin(id, std::nullopt, {}).ok());
    }
    now = 40;
    ASSERT_TRUE(store.rememberLogin("b", std::nullopt, {}).ok());
    std::vector<std::string> ids;
    for (const auto& peer : store.recent()) ids.push_back(peer.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(PeerStoreTest, NewStoredPeersAreACursorConsumedWhenRead) {
    ASSERT_TRUE(store.rememberLogin("x", std::nullopt, {}).ok());
    ASSERT_TRUE(store.rememberLogin("y", std::nullopt, {}).ok());
    // The repeated login must not list "x" twice or move it behind "y".
    ASSERT_TRUE(store.rememberLogin("x", std::nullopt, {}).ok());
    EXPECT_EQ(store.takeNewStored(), (std::vector<std::string>{"x", "y"}));
    // Reading takes the entries away, so a second call finds nothing until another peer is stored.
    EXPECT_TRUE(store.takeNewStored().empty());
    // Another process's store over the same directory shares the cursor.
    PeerStore other(dir.path(), codec, [] { return int64_t{5}; });
    ASSERT_TRUE(other.rememberLogin("z", std::nullopt, {}).ok());
    EXPECT_EQ(store.takeNewStored(), (std::vector<std::string>{"z"}));
}

TEST_F(PeerStoreTest, UpdateNeedsAStoredPeerUnlessAskedToCreate) {
    EXPECT_FALSE(store.update("nobody", [](PeerRecord& p) { p.options["alias"] = "x"; }).ok());
    // The refused update must not leave an empty record behind.
    EXPECT_FALSE(store.exists("nobody"));
    ASSERT_TRUE(store
                    .update(
                        "new", [](PeerRecord& p) { p.options["alias"] = "x"; }, true)
                    .ok());
    EXPECT_EQ(store.load("new")->options.at("alias"), "x");
    // An empty ID is refused even when creation is asked for.
    EXPECT_FALSE(store
                     .update(
                         "", [](PeerRecord&) {}, true)
                     .ok());
}

TEST_F(PeerStoreTest, RemoveAndForgetPassword) {
    ASSERT_TRUE(store.rememberLogin("1", std::string("pw"), {}).ok());
    // The callback edits the loaded record and update() writes it back, so clearing the field is
    // enough to forget the password while the peer stays.
    ASSERT_TRUE(store.update("1", [](PeerRecord& p) { p.password.clear(); }).ok());
    EXPECT_TRUE(store.load("1")->password.empty());
    ASSERT_TRUE(store.remove("1").ok());
    EXPECT_FALSE(store.exists("1"));
    EXPECT_TRUE(store.recent().empty());
}

// The values include a non-ASCII letter and quotes inside a string, which come back intact only if
// the JSON escaping works both ways.
TEST_F(PeerStoreTest, AllFieldsRoundTripThroughTheFile) {
    PeerRecord wanted;
    ASSERT_TRUE(store
                    .update(
                        "9",
                        [&](PeerRecord& p) {
                            p.password = "pw";
                            p.options = {{"alias", "Büro"}, {"force-always-relay", "Y"}};
                            p.uiOptions = {{"wm_RemoteDesktop", "{\"w\":1}"}};
                            p.info = {"h", "u", "Mac OS"};
                            p.portForwards = {{8080, "localhost", 80}};
                            p.lastUseMs = 77;
                            // Copied inside the callback so that `wanted` also has the fields the
                            // test does not set, such as the ID the store filled in.
                            wanted = p;
                        },
                        true)
                    .ok());
    PeerStore reopened(dir.path(), codec, [] { return int64_t{0}; });
    EXPECT_EQ(reopened.load("9"), wanted);
}

TEST_F(PeerStoreTest, PasswordSealedUnderAnotherKeyOpensAsEmpty) {
    // The text was not sealed by this codec, so it cannot be opened. That counts as having no
    // password, and the peer itself still loads.
    ASSERT_TRUE(replaceFile(dir.path() / PeerStore::fileNameOf("7"), R"({"id":"7","password":"foreign"})").ok());
    auto peer = store.load("7");
    ASSERT_TRUE(peer);
    EXPECT_TRUE(peer->password.empty());
}

TEST(PeerStoreFileName, NoIdNamesAPathOutsideTheStore) {
    // IDs come as free text and become file names, so separators, leading dots and parent
    // directories must all lose their meaning.
    for (const char* id : {"../../etc/passwd", "/abs", "a/b", ".hidden", "..", "x\\y", "1.2.3.4:21118"}) {
        auto name = PeerStore::fileNameOf(id);
        EXPECT_EQ(name.find('/'), std::string::npos) << id;
        EXPECT_NE(name.front(), '.') << id;
        EXPECT_EQ(name.find('\\'), std::string::npos) << id;
    }
    EXPECT_EQ(PeerStore::fileNameOf("123 456"), "123%20456.json");
    // The percent sign has to be escaped as well. Otherwise "a/b", with its slash written as %2F,
    // would share a file with the peer whose ID is literally "a%2Fb".
    EXPECT_NE(PeerStore::fileNameOf("a/b"), PeerStore::fileNameOf("a%2Fb"));
}

TEST(PeerListForm, HasEveryFieldAndNoSecret) {
    // Filled by position: the last, empty string is the hash, and the 1 before it the time of last
    // use. A new field in PeerRecord shifts these values.
    PeerRecord peer{"5", "pw", {{"alias", "al"}, {"force-always-relay", "Y"}}, {}, {"h", "u", "Linux"}, {}, 1, ""};
    auto json = PeerStore::listForm(peer);
    std::vector<std::string> keys;
    for (const auto& [k, v] : json.items()) keys.push_back(k);
    // Comparing vectors checks the order of the keys as well as their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "hash", "password", "username", "hostname", "platform", "alias",
                                              "tags", "forceAlwaysRelay", "rdpPort", "rdpUsername", "loginName",
                                              "device_group_name", "same_server"}));
    // The key stays so that the form keeps its shape, but its value is blanked.
    EXPECT_EQ(json["password"], "");
    // The option is stored as "Y" and answered as the string "true", not as a JSON boolean.
    EXPECT_EQ(json["forceAlwaysRelay"], "true");
    EXPECT_EQ(json["alias"], "al");
    // Searching the whole dump also catches a password that slipped into some other member.
    EXPECT_EQ(json.dump().find("pw"), std::string::npos);
}

TEST(PeerListForm, AnswersTheHashAndNeverThePassword) {
    PeerRecord peer;
    peer.id = "5";
    peer.password = "pass-5-secret";
    peer.hash = "5e884898da28047151d0e56f8dc62927";
    auto json = PeerStore::listForm(peer);
    // The hash goes out as it is in the record; the password is the one that gets blanked.
    EXPECT_EQ(json["hash"], "5e884898da28047151d0e56f8dc62927");
    EXPECT_EQ(json["password"], "");
    EXPECT_EQ(json.dump().find("pass-5-secret"), std::string::npos);
}

TEST(PeerDetailForm, CarriesInfoAndPortForwards) {
    PeerRecord peer{
        "5", "pw", {{"alias", "a"}, {"os-password", "x"}, {"zoom", "z"}}, {}, {"host", "u", "Linux"}, {{1, "h", 2}},
        1,   ""};
    auto json = PeerStore::detailForm(peer);
    EXPECT_EQ(json["info"]["hostname"], "host");
    // A forward is written as an array of port, host and port, the same shape that fixtures use.
    EXPECT_EQ(json["port_forwards"], nlohmann::ordered_json::parse(R"([[1,"h",2]])"));
    // "os-password" is left out of the options, while the others pass through unchanged.
    EXPECT_EQ(json["options"].dump(), R"({"alias":"a","zoom":"z"})");
}

struct RelayCase {
    const char* input;
    const char* expected;
};

class RelayId : public ::testing::TestWithParam<RelayCase> {};

// The suffix counts with either slash but must stand at the very end: "12/r3" is left alone, and
// "/r" by itself leaves an empty ID.
INSTANTIATE_TEST_SUITE_P(Suffix, RelayId,
                         ::testing::Values(RelayCase{"123456789/r", "123456789"},
                                           RelayCase{"123456789\\r", "123456789"}, RelayCase{"123456789", "123456789"},
                                           RelayCase{"12/r3", "12/r3"}, RelayCase{"/r", ""}, RelayCase{"", ""}));

TEST_P(RelayId, StripsOneRelaySuffix) { EXPECT_EQ(handleRelayId(GetParam().input), GetParam().expected); }

TEST(SealedCache, ReturnsTheTextByteForByteAndKeepsItSealed) {
    TempDir dir;
    FakeSecretCodec codec;
    // The test does not create the "cache" directory, so loading must cope with a missing path and
    // saving must make it.
    SealedCache cache(dir.path() / "cache" / "ab", codec);
    EXPECT_EQ(cache.load(), "");
    // The trailing space, the newline and the two-byte letter would be lost or altered if the text
    // were trimmed or parsed and written again.
    std::string text = "{\"access_token\":\"tok-123\",\"ab_entries\":[]} \n\xc3\xa9";
    ASSERT_TRUE(cache.save(text).ok());
    EXPECT_EQ(cache.load(), text);
    auto raw = *readWholeFile(dir.path() / "cache" / "ab").value();
    EXPECT_EQ(raw.find("tok-123"), std::string::npos);
    EXPECT_EQ(modeOf(dir.path() / "cache" / "ab"), 0600u);
    ASSERT_TRUE(cache.clear().ok());
    EXPECT_EQ(cache.load(), "");
    // Clearing removes the file; an empty one left behind would load as "" too, so this has to be
    // checked separately.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cache" / "ab"));
}

TEST(SealedCache, ForeignContentLoadsAsNothing) {
    TempDir dir;
    FakeSecretCodec codec;
    ASSERT_TRUE(replaceFile(dir.path() / "group", "plain text").ok());
    // Text the codec did not seal gives the same empty result as a missing file, so a caller
    // cannot tell the two apart.
    EXPECT_EQ(SealedCache(dir.path() / "group", codec).load(), "");
}

}  // namespace
}  // namespace quillmar::core::state
