/*
 * Checks the small shared views by building them in a test window and reading back their size,
 * text and visibility. The badge tests change an observable count and expect the label to follow.
 * The fingerprint test reads the clipboard and the toasts found under the window root, and the
 * drive image is tested without a window.
 */
#include "ui/common/widgets/common_views.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>

#include "tests/ui/support/widget_test_window.h"

namespace quillmar::common {
namespace {

using quillmar::testing::WidgetTestWindow;

class CommonViewsTest : public ::testing::Test {
  protected:
    QStringList toasts() const {
        QStringList texts;
        for (auto* label : window.root->findChildren<QLabel*>("toast")) {
            texts << label->text();
        }
        return texts;
    }
    // Setting a new parent hides a widget in Qt, so it has to be shown again afterwards.
    template <class T>
    T* place(T* view) {
        view->setParent(window.root.get());
        view->show();
        WidgetTestWindow::settle();
        return view;
    }

    WidgetTestWindow window;
};

TEST_F(CommonViewsTest, AFingerprintIsCopiedAndAnEmptyOneLeavesTheClipboard) {
    window.core.translations = {{"Copied", "Kopiert"}, {"no fingerprints", "Keine Fingerabdrücke"}};
    // A known text goes in first, so an untouched clipboard can be told from an emptied one.
    QGuiApplication::clipboard()->setText("before");
    onCopyFingerprint(*window.context, "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(toasts(), QStringList{"Keine Fingerabdrücke"});
    onCopyFingerprint(*window.context, "ab:cd:ef");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ab:cd:ef"));
    // Looks for the toast among all those present, since the earlier one may still be showing.
    EXPECT_TRUE(toasts().contains("ab:cd:ef\nKopiert"));
}

TEST_F(CommonViewsTest, TheUnreadBadgeShowsNothingForZeroAndFollowsTheCount) {
    utils::Observable<int> count{0};
    auto* row = new QWidget(window.root.get());
    auto* layout = new QHBoxLayout(row);
    auto* badge = qobject_cast<QLabel*>(unreadMessageCountBuilder(&count));
    ASSERT_NE(badge, nullptr);
    layout->addWidget(badge);
    // A null count is allowed and still gives a widget, which stays hidden.
    QWidget* none = unreadMessageCountBuilder(nullptr);
    layout->addWidget(none);
    // Showing the row would also show its children, unless they were hidden explicitly.
    row->show();
    WidgetTestWindow::settle();
    EXPECT_FALSE(badge->isVisible());
    EXPECT_FALSE(none->isVisible());
    EXPECT_EQ(badge->size(), QSize(16, 16));
    count.set(12);
    // Checked without settling first: the badge has to follow the count within set().
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), QStringLiteral("12"));
    count.set(-1);
    EXPECT_FALSE(badge->isVisible());
}

TEST_F(CommonViewsTest, TheTopRightBadgeIsSmallAndSitsInTheCorner) {
    utils::Observable<int> count{3};
    QWidget* box = place(unreadTopRightBuilder(*window.context, &count));
    auto* badge = box->findChild<QLabel*>("unreadCount");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->size(), QSize(12, 12));
    // topRight() names the last column inside the rectangle, so touching the right edge means
    // width - 1.
    EXPECT_EQ(badge->geometry().topRight(), QPoint(box->width() - 1, 0));
    EXPECT_TRUE(badge->isVisible());
}

TEST_F(CommonViewsTest, TheApplicationIconComesFromTheResources) {
    auto* icon = qobject_cast<QLabel*>(place(loadIcon(48)));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(48, 48));
    EXPECT_FALSE(icon->pixmap().isNull());
}

TEST(HardDriveIcon, IsAPaletteImageWhoseShapeIsItsTransparency) {
    const QImage& image = iconHardDrive();
    ASSERT_EQ(image.size(), QSize(200, 200));
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(image.pixel(30, 70)), 255);
    // Comparing addresses shows that repeated calls return the same image instead of building a
    // new one.
    EXPECT_EQ(&iconHardDrive(), &image);
}

}  // namespace
}  // namespace quillmar::common
