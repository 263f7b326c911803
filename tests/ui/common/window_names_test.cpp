/*
 * Checks the texts that name a peer's tab and a window's title. getDesktopTabLabel combines the
 * alias or id with the hostname from the peer's stored JSON, getWindowName puts the window kind
 * before the application name, and getWindowNameWithId joins the two. FakeShellCore supplies the
 * peers, options and application name, so a test fills it before asking for a name.
 */
#include "ui/common/window_names.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/ui/support/fake_shell_core.h"

namespace quillmar::common {
namespace {

using testing::FakeShellCore;
using utils::WindowType;

struct LabelCase {
    const char* label;
    const char* alias;
    const char* storedPeer;  // the peer's JSON as main_get_peer_sync answers it
    const char* expected;
    // True where the stored text cannot be read as an object; a readable record without a usable
    // hostname logs nothing.
    bool logsFailure;
};

class DesktopTabLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(DesktopTabLabelTest, NamesThePeerByAliasOrIdAndItsHostname) {
    const LabelCase& c = GetParam();
    FakeShellCore core;
    core.peers.insert("123", QString::fromUtf8(c.storedPeer));
    quillmar::testing::LogCapture capture;
    EXPECT_EQ(getDesktopTabLabel(core, "123", QString::fromUtf8(c.alias)), QString::fromUtf8(c.expected));
    bool logged = false;
    // Other lines under this target are let through; only the hostname failure counts.
    for (const auto& line : capture.lines("ui::common")) logged = logged || line.starts_with("Failed to get hostname:");
    EXPECT_EQ(logged, c.logsFailure);
}

// The hostname is left out when the alias already holds it, whatever the case of the letters: My
// OFFICE-pc box contains office-pc.
INSTANTIATE_TEST_SUITE_P(
    Peers, DesktopTabLabelTest,
    ::testing::Values(
        LabelCase{"alias and hostname", "Office", R"({"info":{"hostname":"office-pc"}})", "Office@office-pc", false},
        LabelCase{"alias holding the hostname", "My OFFICE-pc box", R"({"info":{"hostname":"office-pc"}})",
                  "My OFFICE-pc box", false},
        LabelCase{"id and hostname", "", R"({"info":{"hostname":"box"}})", "123@box", false},
        LabelCase{"empty hostname", "Office", R"({"info":{"hostname":""}})", "Office", false},
        LabelCase{"hostname not a text", "Office", R"({"info":{"hostname":7}})", "Office", false},
        LabelCase{"no info", "", R"({"id":"123"})", "123", false},
        LabelCase{"no stored peer", "", "", "123", true},
        LabelCase{"stored peer not an object", "Office", "[1]", "Office", true},
        LabelCase{"stored peer broken", "Office", "{", "Office", true}),
    [](const auto& info) {
        std::string name = info.param.label;
        // Test names take only letters, digits and underscores, so the blanks in the labels are
        // replaced.
        for (auto& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(WindowNames, TheKindPrefixesTheApplicationName) {
    FakeShellCore core;
    core.appName = "Acme";
    EXPECT_EQ(getWindowName(core, WindowType::Main), QStringLiteral("Acme"));
    EXPECT_EQ(getWindowName(core, WindowType::RemoteDesktop), QStringLiteral("Remote Desktop - Acme"));
    EXPECT_EQ(getWindowName(core, WindowType::FileTransfer), QStringLiteral("File Transfer - Acme"));
    EXPECT_EQ(getWindowName(core, WindowType::ViewCamera), QStringLiteral("View Camera - Acme"));
    EXPECT_EQ(getWindowName(core, WindowType::PortForward), QStringLiteral("Port Forward - Acme"));
    // A kind without a prefix of its own gives the bare application name, as the main window does.
    EXPECT_EQ(getWindowName(core, WindowType::Unknown), QStringLiteral("Acme"));
    // The override wins over the window's own kind.
    EXPECT_EQ(getWindowName(core, WindowType::RemoteDesktop, WindowType::Main), QStringLiteral("Acme"));
    EXPECT_EQ(getWindowName(core, WindowType::Main, WindowType::ViewCamera), QStringLiteral("View Camera - Acme"));
}

// The alias is not passed in but read from the peer's alias option, and the override FileTransfer
// wins over Main. tablabelGetter holds the same label without the window name.
TEST(WindowNames, ASessionTitleIsTheTabLabelThenTheWindowName) {
    FakeShellCore core;
    core.peerOptions.insert({"123", "alias"}, "Office");
    core.peers.insert("123", R"({"info":{"hostname":"office-pc"}})");
    EXPECT_EQ(getWindowNameWithId(core, "123", WindowType::Main, WindowType::FileTransfer),
              QStringLiteral("Office@office-pc - File Transfer - Quillmar"));
    EXPECT_EQ(tablabelGetter(core, "123")->value(), QStringLiteral("Office@office-pc"));
}

}  // namespace
}  // namespace quillmar::common
