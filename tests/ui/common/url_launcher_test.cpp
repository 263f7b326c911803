// Which links the user interface hands the platform's launcher: web pages and existing local
// directories; everything else is logged by its scheme and never opened.

#include "ui/common/url_launcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>
#include <string>

#include "tests/support/labelled_rows.h"
#include "tests/support/log_capture.h"
#include "tests/ui/support/fake_shell_core.h"
#include "ui/common/shell_context.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;

using ::quillmar::testing::PrintTo;

struct LinkRow {
    std::string label{};
    // "{dir}" stands for a directory that exists, "{file}" for a file in it.
    std::string link{};
    // Refusal is the default, so a row that does not set this expects the link to be rejected.
    bool opens = false;
};

class UrlLauncherTest : public ::testing::TestWithParam<LinkRow> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory.isValid());
        // The file has to exist so that the "{file}" row is refused for being no directory, not
        // for being missing.
        QFile file(directory.filePath(QStringLiteral("clip.webm")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Stands in for the platform's launcher, so a test run opens nothing and the urls can be
        // compared.
        context.launchUrl = [this](const QUrl& url) { launched << url; };
    }
    QUrl link(std::string text) const {
        QString out = QString::fromStdString(text);
        out.replace(QLatin1String("{dir}"), QUrl::fromLocalFile(directory.path()).toString());
        out.replace(QLatin1String("{file}"),
                    QUrl::fromLocalFile(directory.filePath(QStringLiteral("clip.webm"))).toString());
        return QUrl(out);
    }

    QTemporaryDir directory;
    harness::FakeShellCore core;
    common::ShellContext context{core, QStringLiteral("en_US"), common::DesktopType::main};
    QList<QUrl> launched;
    harness::LogCapture logs;
};

TEST_P(UrlLauncherTest, OpensOnlyWebPagesAndDirectories) {
    const LinkRow& row = GetParam();
    const QUrl url = link(row.link);
    const common::UrlLauncher launcher(context);
    EXPECT_EQ(launcher.open(url), row.opens);
    EXPECT_EQ(launched, row.opens ? QList<QUrl>{url} : QList<QUrl>{});
    EXPECT_EQ(logs.lines("ui::url_launcher").size(), row.opens ? 0u : 1u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, UrlLauncherTest, ::testing::Values(
    LinkRow{.label = "https", .link = "https://idp.example/login?code=x", .opens = true},
    LinkRow{.label = "http", .link = "http://127.0.0.1:8080/help", .opens = true},
    LinkRow{.label = "scheme_in_capitals", .link = "HTTPS://example.com/", .opens = true},
    LinkRow{.label = "directory", .link = "{dir}", .opens = true},
    LinkRow{.label = "web_without_host", .link = "https:///path"},
    LinkRow{.label = "file_not_a_directory", .link = "{file}"},
    LinkRow{.label = "missing_directory", .link = "file:///no/such/dir/anywhere"},
    LinkRow{.label = "file_on_another_host", .link = "file://server/share"},
    LinkRow{.label = "program_scheme", .link = "javascript:alert(1)"},
    LinkRow{.label = "mail", .link = "mailto:someone@example.com"},
    LinkRow{.label = "ftp", .link = "ftp://example.com/file"},
    LinkRow{.label = "own_scheme", .link = "quillmar://connect/123"},
    LinkRow{.label = "relative", .link = "/etc"},
    LinkRow{.label = "empty", .link = ""}),
    [](const ::testing::TestParamInfo<LinkRow>& info) { return info.param.label; });
// clang-format on

TEST(UrlLauncher, AWindowWithoutALauncherOpensNothing) {
    harness::FakeShellCore core;
    // launchUrl is left unset here. The link is of a kind that opens when a launcher is present,
    // so the false comes from its absence.
    const common::ShellContext context{core, QStringLiteral("en_US"), common::DesktopType::main};
    EXPECT_FALSE(common::UrlLauncher(context).open(QUrl(QStringLiteral("https://example.com/"))));
}

}  // namespace
