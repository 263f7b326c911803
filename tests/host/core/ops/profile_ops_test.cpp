// The build profile: a customised client's signed file read with the service's reader and key.

#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/config/names.h"
#include "src/common/custom_client.h"
#include "tests/host/core/ops/core_test_support.h"
#include "tools/qm-sign-custom/custom_client_signer.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;

// The seed's public half is what custom_client_public_key() gives, so the reader accepts text
// signed here. A text signed with another seed would not load, and every expectation on the file
// below would fail.
std::string signedText(std::string_view message) {
    return quillmar::tools::sign_custom_client(message, *quillmar::tools::parse_sign_seed(QUILLMAR_TEST_CUSTOM_CLIENT_SEED));
}

class ProfileOpsTest : public CoreOpsTest {};

TEST_F(ProfileOpsTest, TheProductsOwnBuildHasNoProfileFlags) {
    // The name goes into the store before remake(), so the core under test starts with it already
    // set.
    store.app_name().set("Quillmar");
    remake();
    EXPECT_FALSE(core->isCustomClient().value());
    // The six getters share one signature, so a table of member pointers can call them all. A new
    // profile flag of the same shape belongs in this list too.
    for (auto flag : {&QuillmarCore::isIncomingOnly, &QuillmarCore::isOutgoingOnly, &QuillmarCore::isDisableSettings,
                      &QuillmarCore::isDisableAccount, &QuillmarCore::isDisableAb, &QuillmarCore::isDisableGroupPanel})
        EXPECT_FALSE((core.get()->*flag)().value());
    EXPECT_EQ(core->mainUriPrefixSync().value(), "quillmar://");
    // A built-in option that nobody set reads as the empty text, not as an error.
    EXPECT_EQ(core->mainGetBuildinOption("hide-security-settings").value(), "");
    EXPECT_FALSE(core->mainIsOptionFixed("enable-audio").value());
    // A captured reply is a JSON list: element 0 is the status, 0 for success, and element 1 is
    // the value, or the error text of a failed call.
    EXPECT_EQ(call<bool>([&](auto r) { core->isPresetPassword(std::move(r)); })[1], false);
}

TEST_F(ProfileOpsTest, TopLevelMembersSetTheProfileFlags) {
    struct Case {
        // The rows below are aggregate initialisers, so the order of these members decides which
        // flag each bool stands for.
        vorn_common::config::OptionMap settings;
        bool incoming, outgoing, settingsOff, accountOff, abOff, groupOff;
    };
    // Only "Y" turns a switch on: "N" and "yes" both leave it off, as the last row shows. A
    // conn-type of "both" sets neither direction flag.
    const Case cases[] = {
        {{{"conn-type", "incoming"}}, true, false, false, false, false, false},
        {{{"conn-type", "outgoing"}}, false, true, false, false, false, false},
        {{{"conn-type", "both"}, {"disable-settings", "Y"}}, false, false, true, false, false, false},
        {{{"disable-account", "Y"}, {"disable-ab", "Y"}, {"disable-group-panel", "Y"}}, false, false, false, true, true, true},
        {{{"disable-settings", "N"}, {"disable-ab", "yes"}}, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // The core is not made again between the cases, so each getter must read the store at the
        // time of the call. replace() also drops the settings of the case before.
        store.builtin_settings().replace(c.settings);
        EXPECT_EQ(core->isIncomingOnly().value(), c.incoming);
        EXPECT_EQ(core->isOutgoingOnly().value(), c.outgoing);
        EXPECT_EQ(core->isDisableSettings().value(), c.settingsOff);
        EXPECT_EQ(core->isDisableAccount().value(), c.accountOff);
        EXPECT_EQ(core->isDisableAb().value(), c.abOff);
        EXPECT_EQ(core->isDisableGroupPanel().value(), c.groupOff);
    }
    // The group panel is also a local option a customised client may fix.
    store.builtin_settings().replace({});
    // The built-in settings were emptied first, so a true answer can come only from this layer.
    store.local_override_settings().replace({{"disable-group-panel", "Y"}});
    EXPECT_TRUE(core->isDisableGroupPanel().value());
}

// The host program and the service are one bundle: bin/quillmar and bin/service beside
// Resources/custom.txt. Loading for either executable gives the same name and layers.
TEST(ProfileFromTheFile, CoreAndServiceResolveOneAppNameAndTheCoreAnswersItsProfile) {
    // This test uses no fixture and builds by hand what it needs. The home comes first because the
    // signed file is written below it.
    quillmar::testing::TempHome home;
    quillmar::testing::FakeSystemFacts::install();
    // The void replies further down need somewhere to go, so the capturing post function is
    // registered before a core exists.
    registerPostFunction(&capturePost);
    // The process number keeps parallel runs apart, as the core's files carry this name.
    const std::string name = "QmProfile" + std::to_string(::getpid());
    // Top-level members become profile settings, "default-settings" can be changed by the user,
    // and "override-settings" cannot. The line break is added after signing, so the reader has to
    // accept a file that ends with one.
    quillmar::testing::write_file(home.path() / "app/Resources/custom.txt",
                                  signedText(json{{"app-name", name},
                                                  {"conn-type", "outgoing"},
                                                  {"password", "preset-pw"},
                                                  {"default-settings", {{"view_style", "adaptive"}, {"theme", "dark"}}},
                                                  {"override-settings",
                                                   {{"enable-audio", "N"},
                                                    {"image_quality", "best"},
                                                    {"hide-security-settings", "Y"}}}}
                                                 .dump()) +
                                      "\n");
    // No program is put in this directory. The loader needs only the path: from app/bin/service it
    // goes up to app and finds Resources/custom.txt.
    std::filesystem::create_directories(home.path() / "app/bin");
    common::load_custom_client_beside(home.path() / "app/bin/service", common::custom_client_public_key());
    // The name is copied before the second load, so the assertion below judges the first load
    // alone.
    const std::string serviceName = vorn_common::config::app_name_static().get();
    common::load_custom_client_beside(home.path() / "app/bin/quillmar", common::custom_client_public_key());
    ASSERT_EQ(serviceName, name);

    QuillmarCore core;
    EXPECT_EQ(core.mainGetAppNameSync().value(), serviceName);
    EXPECT_TRUE(core.isCustomClient().value());
    EXPECT_TRUE(core.isOutgoingOnly().value());
    EXPECT_FALSE(core.isIncomingOnly().value());
    EXPECT_EQ(core.mainUriPrefixSync().value(), "qmprofile" + std::to_string(::getpid()) + "://");
    EXPECT_EQ(core.mainGetBuildinOption("hide-security-settings").value(), "Y");
    // An option counts as fixed when the override layer holds it. view_style is only a default, so
    // it stays open.
    EXPECT_TRUE(core.mainIsOptionFixed("enable-audio").value());
    EXPECT_TRUE(core.mainIsOptionFixed("image_quality").value());
    EXPECT_FALSE(core.mainIsOptionFixed("view_style").value());
    EXPECT_EQ(core.mainGetLocalOption("theme").value(), "dark");
    // Session defaults: the file's default shows until the user sets one; a fixed one stays.
    EXPECT_EQ(core.mainGetUserDefaultOption("view_style").value(), "adaptive");
    core.mainSetUserDefaultOption(Reply<void>("op", portOf(0, 1)), "view_style", "original");
    EXPECT_EQ(core.mainGetUserDefaultOption("view_style").value(), "original");
    // The write to a fixed option does no harm and has no effect on what is read: "low" goes in
    // and "best" still comes out.
    core.mainSetUserDefaultOption(Reply<void>("op", portOf(0, 2)), "image_quality", "low");
    EXPECT_EQ(core.mainGetUserDefaultOption("image_quality").value(), "best");
    // The core's files are named after the file's application name.
    EXPECT_NE(vorn_common::config::config_file_path("").string().find(name), std::string::npos);
}

TEST_F(ProfileOpsTest, InstallingIsRefusedWithoutTouchingThePath) {
    // The path lies in the temporary home and is never created here, so its presence afterwards
    // could only come from the install call.
    auto target = home.path() / "install-here";
    auto r = call<void>([&](auto reply) { core->installInstallMe(std::move(reply), " startmenu", target.string()); });
    EXPECT_EQ(r[1], "NOT_SUPPORTED");
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(call<void>([&](auto reply) { core->installRunWithoutInstall(std::move(reply)); })[1], "NOT_SUPPORTED");
    // The options are still answered although installing is refused, and all three members must be
    // there for the caller.
    auto options = json::parse(core->installInstallOptions().value());
    EXPECT_TRUE(options.contains("STARTMENUSHORTCUTS") && options.contains("DESKTOPSHORTCUTS") &&
                options.contains("PRINTER"));
}

}  // namespace
}  // namespace quillmar::core::testing
