// Rebuilding a window's views (after a language change, or the "rebuild" window method), one
// window or all of them.

#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>

#include "tests/support/log_capture.h"
#include "tests/ui/support/host_windows_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/desktop/widgets/refresh_wrapper.h"
#include "ui/models/native_model/platform_ffi.h"

namespace quillmar {
namespace {

namespace harness = quillmar::testing;
using WindowReloadTest = harness::HostWindowsTest;

// Log target whose lines the tests compare; lines logged under other targets do not count.
constexpr const char* kTarget = "ui::shell";

// A view that counts the rebuilds it is told about.
class CountingView : public QWidget {
  public:
    using QWidget::QWidget;
    int rebuilds = 0;

  protected:
    // A rebuild reaches the views as a LanguageChange event, which Qt passes from a widget on to
    // its children. The base class still gets every event after the count.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) ++rebuilds;
        QWidget::changeEvent(event);
    }
};

TEST_F(WindowReloadTest, BeforeItsRootViewExistsAWindowOnlyLogsThatItCannot) {
    // This instance is attached to the platform but gets no root view, so the reload has to stop
    // at its log line.
    UiInstance rootless({services.get(), harness::inProcessCore()}, 50);
    native_model::PlatformFFI::attach(rootless, platform);
    harness::LogCapture capture;
    common::reloadCurrentWindow(rootless);
    EXPECT_EQ(capture.lines(kTarget),
              std::vector<std::string>{"reload current window failed, global view context does not exist"});
    // Nothing of the shell was made for it.
    EXPECT_EQ(rootless.findComponent<common::ShellWindow>(), nullptr);
}

TEST_F(WindowReloadTest, TheMainWindowRebuildsUnderItsNameAlsoWhenAskedByAnotherWindow) {
    // Being a child of the window's widget puts the view in the path of the event and leaves its
    // deletion to that widget.
    auto* view = new CountingView(windows().windowWidget(0));
    harness::LogCapture capture;
    common::reloadCurrentWindow(*main());
    EXPECT_EQ(view->rebuilds, 1);
    EXPECT_EQ(capture.lines(kTarget), std::vector<std::string>{"=====Global State Rebuild (win-main)====="});

    connect(*main(), "111");
    waitForWindow(1);
    // Opening the second window may log under the same target, so the capture starts afresh before
    // the remote request.
    capture.clear();
    // Window 1 asks window 0. The main window's view goes from one rebuild to two, and the log
    // names win-main, the window rebuilt, not the one that asked.
    const host_api::CallResult result = harness::await(windows().invokeMethod(1, 0, "rebuild", QJsonValue()));
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(view->rebuilds, 2);
    EXPECT_EQ(capture.lines(kTarget), std::vector<std::string>{"=====Global State Rebuild (win-main)====="});
}

TEST_F(WindowReloadTest, RebuildingTheRootWrapperRebuildsTheWindowUnderItsName) {
    auto* wrapper = new desktop::RefreshWrapper([](QWidget*) { return new CountingView; }, windows().windowWidget(0));
    // The builder returns a view without a parent; finding it under the wrapper shows that the
    // wrapper has already built it and taken it in.
    auto* view = wrapper->findChild<CountingView*>();
    ASSERT_NE(view, nullptr);
    harness::LogCapture capture;
    desktop::RefreshWrapper::of(view)->rebuild();
    // The same view object counts the rebuild, so it is told of the change and not replaced by a
    // new one.
    EXPECT_EQ(view->rebuilds, 1);
    EXPECT_EQ(capture.lines(kTarget), std::vector<std::string>{"=====Global State Rebuild (win-main)====="});
}

TEST_F(WindowReloadTest, ASubWindowNamesItsIdAndReloadingAllAsksEveryOtherWindow) {
    // Without this the second connection could open as a tab of window 1, and there would be no
    // window 2 to wait for.
    setLocalOption("enable-open-new-connections-in-tabs", "N");
    connect(*main(), "111");
    waitForWindow(1);
    connect(*main(), "222");
    waitForWindow(2);
    auto* viewOfOne = new CountingView(windows().windowWidget(1));
    auto* viewOfMain = new CountingView(windows().windowWidget(0));
    harness::LogCapture capture;
    common::reloadCurrentWindow(*instanceOf(1));
    EXPECT_EQ(capture.lines(kTarget), std::vector<std::string>{"=====Global State Rebuild (win-1)====="});
    EXPECT_EQ(viewOfOne->rebuilds, 1);
    EXPECT_EQ(viewOfMain->rebuilds, 0);

    // Forgets the calls made while connecting, so that the counts below cover the reload alone.
    recorder.calls.clear();
    common::reloadAllWindows(*main());
    // The window that starts the reload is rebuilt before the call returns, unlike the others.
    EXPECT_EQ(viewOfMain->rebuilds, 1);
    // The others are asked without waiting for them.
    EXPECT_TRUE(recorder.calls.empty());
    // Calls are kept by window id; each of the two sub windows must have been asked exactly once.
    ASSERT_TRUE(harness::waitUntil([&] { return recorder.calls[1].size() == 1 && recorder.calls[2].size() == 1; }));
    EXPECT_TRUE(recorder.calls[1][0].startsWith(QStringLiteral("rebuild:")));
    EXPECT_TRUE(recorder.calls[2][0].startsWith(QStringLiteral("rebuild:")));
}

}  // namespace
}  // namespace quillmar
