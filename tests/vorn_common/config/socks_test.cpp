/*
 * Checks where the proxy settings in force come from and when a change is stored. An override with
 * a URL goes first, then the stored record, then the default layer, and the first source found
 * supplies the URL, user name and password together. Storing is left out if an override fixes the
 * URL, if the stored record is equal, or if the default layer already yields the same settings.
 * Each test goes through start, which fills the layers and sets the baseline for counting writes.
 */
#include "libs/vorn_common/src/config/socks.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/options.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
using config::OptionMap;
using config::Socks5Server;

class ProxySettings : public quillmar::testing::StoreTest {
  protected:
    // Fills the sources first and reads the count last, because storing the initial record is
    // itself a write.
    void start(const OptionMap& defaults, const OptionMap& overrides, std::optional<Socks5Server> stored) {
        config::default_settings().replace(defaults);
        config::override_settings().replace(overrides);
        // Without a record the stored proxy stays absent, which is not the same as a record of
        // three empty texts.
        if (stored) {
            config::Config2 c;
            c.socks = stored;
            config::store_config2(c);
        }
        stores_at_start_ = stores("2");
    }
    // Shows the stored record alone, while get_socks would also answer from the override or
    // default layer.
    std::optional<Socks5Server> stored() const { return config::Store::global().config2().copy().socks; }

    uint64_t stores_at_start_ = 0;
};

// The contents of the three sources and the proxy that should result from them.
struct GetCase {
    const char* name;
    OptionMap defaults, overrides;
    std::optional<Socks5Server> stored;
    std::optional<Socks5Server> in_force;
};

void PrintTo(const GetCase& c, std::ostream* os) { *os << c.name; }

class GetSocks : public ProxySettings, public ::testing::WithParamInterface<GetCase> {};

TEST_P(GetSocks, TheFirstSourceSuppliesAllThreeTexts) {
    start(GetParam().defaults, GetParam().overrides, GetParam().stored);
    EXPECT_EQ(config::get_socks(), GetParam().in_force);
}

// Names all three keys, which the default layer needs before settings can be found equal to it.
const OptionMap kFullLayer{{"proxy-url", "http://layer:1"}, {"proxy-username", "lu"}, {"proxy-password", "lp"}};

// Presence decides, not content. An override with an empty URL wins over the stored record, and a
// stored record of empty texts wins over the defaults. Sources are not mixed: the override "o"
// with the stored "s", "u", "p" gives "o" with empty credentials. An override that has a user name
// but no URL is passed over.
INSTANTIATE_TEST_SUITE_P(
    Sources, GetSocks,
    ::testing::Values(
        GetCase{"nothing", {}, {}, std::nullopt, std::nullopt},
        GetCase{"override_empty_url", {}, {{"proxy-url", ""}}, Socks5Server{"s", "u", "p"}, Socks5Server{}},
        GetCase{"override_url_only", {}, {{"proxy-url", "o"}}, Socks5Server{"s", "u", "p"}, Socks5Server{"o", "", ""}},
        GetCase{"override_without_url",
                {},
                {{"proxy-username", "x"}},
                Socks5Server{"s", "u", "p"},
                Socks5Server{"s", "u", "p"}},
        GetCase{"stored_over_default", kFullLayer, {}, Socks5Server{"s", "", ""}, Socks5Server{"s", "", ""}},
        GetCase{"stored_empty_record", kFullLayer, {}, Socks5Server{}, Socks5Server{}},
        GetCase{"default", kFullLayer, {}, std::nullopt, Socks5Server{"http://layer:1", "lu", "lp"}}));

TEST_F(ProxySettings, AnOverriddenUrlFixesTheProxy) {
    start({}, {{"proxy-url", ""}}, std::nullopt);
    // The override's URL is empty but present, and that is enough to make the setter do nothing.
    config::set_socks(Socks5Server{"socks5://h:1", "u", "p"});
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(stores("2"), stores_at_start_);
}

TEST_F(ProxySettings, SettingsThatTheDefaultLayerYieldsAreNotStored) {
    start(kFullLayer, {}, std::nullopt);
    config::set_socks(Socks5Server{"http://layer:1", "lu", "lp"});
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(stores("2"), stores_at_start_);
    // One text that differs from the default layer is enough, and then the whole record is stored,
    // not just the difference.
    config::set_socks(Socks5Server{"http://layer:1", "lu", "other"});
    EXPECT_EQ(stored(), (Socks5Server{"http://layer:1", "lu", "other"}));
    EXPECT_EQ(stores("2"), stores_at_start_ + 1);
}

TEST_F(ProxySettings, ADefaultLayerWithTheUrlOnlyDoesNotMatchEmptyCredentials) {
    start({{"proxy-url", "d"}}, {}, std::nullopt);
    // The default layer would be read as "d" with empty credentials, yet the record is stored.
    // Missing keys are not treated as equal to empty texts in this comparison.
    config::set_socks(Socks5Server{"d", "", ""});
    EXPECT_EQ(stored(), (Socks5Server{"d", "", ""}));
}

TEST_F(ProxySettings, EqualSettingsWriteNothingAndNoneClearsThem) {
    start(kFullLayer, {}, Socks5Server{"s", "u", "p"});
    config::set_socks(Socks5Server{"s", "u", "p"});
    EXPECT_EQ(stores("2"), stores_at_start_);
    config::set_socks(std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(config::load_config2().socks, std::nullopt);
    // Clearing removes the stored record only, so the default layer shows through again.
    EXPECT_EQ(config::get_socks(), (Socks5Server{"http://layer:1", "lu", "lp"}));
    config::set_socks(std::nullopt);
    // Only the first clearing wrote. The equal settings before it and the second clearing after it
    // changed nothing.
    EXPECT_EQ(stores("2"), stores_at_start_ + 1);
}

TEST_F(ProxySettings, AnyChangedTextIsStored) {
    start({}, {}, Socks5Server{"s", "u", "p"});
    // Each value differs from the one before it in a single text: the first, the second, then the
    // third. Three writes in the end show that none of the three is left out of the comparison.
    for (const Socks5Server& next :
         {Socks5Server{"t", "u", "p"}, Socks5Server{"t", "v", "p"}, Socks5Server{"t", "v", "q"}}) {
        config::set_socks(next);
        EXPECT_EQ(config::load_config2().socks, next);
    }
    EXPECT_EQ(stores("2"), stores_at_start_ + 3);
}

// The URL key alone decides whether there is a proxy, even if its text is empty. A user name
// without it gives none, while a URL with just a password gets an empty user name.
TEST(SocksFromOptionMap, NeedsTheUrlKeyAndFillsMissingCredentialsWithEmptyTexts) {
    EXPECT_EQ(config::socks_from_option_map({}), std::nullopt);
    EXPECT_EQ(config::socks_from_option_map({{"proxy-username", "u"}}), std::nullopt);
    EXPECT_EQ(config::socks_from_option_map({{"proxy-url", ""}}), Socks5Server{});
    EXPECT_EQ(config::socks_from_option_map({{"proxy-url", "x"}, {"proxy-password", "p"}}),
              (Socks5Server{"x", "", "p"}));
}

}  // namespace
