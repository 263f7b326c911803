/*
 * Checks how long toasts stay, where they sit and when they are dropped, on a test window whose
 * timers are advanced by hand. showToast() puts a label named toast under the window's root, and
 * the tests find it there by that name. After an advance that should remove a toast, settle() runs
 * before the labels are read again.
 */
#include "ui/common/widgets/toast.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "tests/ui/support/widget_test_window.h"

namespace quillmar::widgets {
namespace {

using quillmar::testing::WidgetTestWindow;

// Hidden labels are skipped, so a toast that is hidden but still exists as a child does not count.
QStringList visibleToasts(const WidgetTestWindow& window) {
    QStringList texts;
    for (auto* label : window.root->findChildren<QLabel*>("toast")) {
        if (label->isVisible()) {
            texts << label->text();
        }
    }
    return texts;
}

TEST(Toast, TwoToastsStayTogetherUntilEachOnesOwnEnd) {
    WidgetTestWindow window;
    showToast(*window.context, "first");
    window.timers.advance(1000);
    showToast(*window.context, "second");
    EXPECT_EQ(visibleToasts(window), QStringList({"first", "second"}));
    // The first toast is now 2999 ms old; it goes at 3000, while the second, shown at 1000, stays
    // until 4000.
    window.timers.advance(1999);
    WidgetTestWindow::settle();
    EXPECT_EQ(visibleToasts(window), QStringList({"first", "second"}));
    window.timers.advance(1);
    WidgetTestWindow::settle();
    EXPECT_EQ(visibleToasts(window), QStringList{"second"});
    window.timers.advance(1000);
    WidgetTestWindow::settle();
    EXPECT_TRUE(visibleToasts(window).isEmpty());
}

TEST(Toast, SitsCentredNearTheBottomAndLetsThePointerThrough) {
    WidgetTestWindow window(common::DesktopType::main, QSize(800, 600));
    showToast(*window.context, "Copied");
    auto* toast = window.root->findChild<QLabel*>("toast");
    ASSERT_NE(toast, nullptr);
    const QRect box = toast->geometry();
    EXPECT_NEAR(box.center().x(), 400, 2);
    // 0.8 down on a scale from -1 (top) to 1 (bottom): 90 % of the free height.
    EXPECT_NEAR(box.top(), (600 - box.height()) * 0.9, 2);
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(Toast, WithoutALayerTheToastIsDropped) {
    WidgetTestWindow window;
    window.context->toastLayer = nullptr;
    showToast(*window.context, "lost");
    EXPECT_TRUE(window.root->findChildren<QLabel*>("toast").isEmpty());
    // A dropped toast must not leave a timer behind either.
    EXPECT_EQ(window.timers.pending(), 0u);
}

}  // namespace
}  // namespace quillmar::widgets
