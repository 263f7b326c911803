// Pictures of the session's own boxes and toasts, light and dark, for people to look at; each
// must show something.

#include <gtest/gtest.h>

#include <QLabel>

#include <string>

#include "host/core/state/translation_tables.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/session_window_fixture.h"
#include "ui/common/shell_window.h"

namespace {

using namespace quillmar;
using quillmar::testing::SessionWindowTest;

// Shows one session event per case, once light and once dark, and fails when the resulting picture
// has two colours or fewer. SetUp loads translations into the fixture's script and sizes root; the
// test then picks the brightness, starts the session, passes in the JSON event and saves root as a
// PNG. The label names both the test and the picture.
struct View {
    std::string label;
    std::string event;
};

class SessionViews : public SessionWindowTest, public ::testing::WithParamInterface<std::tuple<View, bool>> {
  protected:
    void SetUp() override {
        // Each line is cut at its first tab: a key, a tab, then the text, which may hold further
        // tabs. Lines without a tab (index -1) or with an empty key (index 0) are left out.
        const std::string_view table = core::state::builtInTables().front().table;
        const QStringList lines = QString::fromUtf8(table.data(), static_cast<qsizetype>(table.size())).split(u'\n');
        for (const QString& line : lines)
            if (const qsizetype tab = line.indexOf(u'\t'); tab > 0)
                script.translations[line.left(tab).toStdString()] = line.mid(tab + 1).toStdString();
        root.resize(900, 560);
    }
};

TEST_P(SessionViews, ShowSomething) {
    const auto& [view, dark] = GetParam();
    // Chosen before start() and the event, so the box or toast first appears in the brightness
    // under test.
    if (dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    start();
    event(view.event);
    // The suffix keeps the light and dark pictures of one view from overwriting each other.
    const QString file = QString::fromStdString("session-" + quillmar::testing::testName(view.label)) +
                         (dark ? "-dark.png" : "-light.png");
    const QImage image = quillmar::testing::saveScreenshot(&root, file);
    EXPECT_GT(quillmar::testing::distinctColours(image), 2) << file.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Views, SessionViews, ::testing::Combine(::testing::Values(
    View{"relay hint", R"({"name":"msgbox","type":"relay-hint","title":"Connection Error","text":"Timeout","link":"","hasRetry":"false"})"},
    View{"retry box", R"({"name":"msgbox","type":"error","title":"Connection Error","text":"Connection failed","link":"","hasRetry":"true"})"},
    View{"waiting box", R"({"name":"msgbox","type":"success","title":"Successful","text":"Connected, waiting for image...","link":"","hasRetry":"false"})"},
    View{"screenshot", R"({"name":"screenshot"})"},
    View{"toast", R"({"name":"toast","type":"info","text":"Copied"})"},
    View{"error toast", R"({"name":"toast","type":"error","text":"Failed to record"})"}),
    ::testing::Bool()),
    [](const auto& info) {
        return quillmar::testing::testName(std::get<0>(info.param).label) + (std::get<1>(info.param) ? "_dark" : "_light");
    });
// clang-format on

}  // namespace
