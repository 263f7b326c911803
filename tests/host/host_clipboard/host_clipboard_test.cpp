// The host's clipboard for pictures that the core hands over (a screenshot copied there).

#include "host/host_clipboard/host_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include "host/core/peer/frame_pattern.h"
#include "host/core/runtime/host_clipboard_source.h"
#include "host/core/session/png_encoder.h"
#include "tests/ui/support/bridge_harness.h"

namespace quillmar::host {
namespace {

TEST(HostClipboard, APictureFromTheCoreLandsOnTheClipboardUntilWithdrawn) {
    // Qt's clipboard needs an application object, so this comes before any use of it.
    quillmar::testing::ensureWidgetsApp();
    core::peer::FrameBuffer frame;
    core::peer::drawPattern(frame, 30, 20, 0x804020, 1);
    auto png = core::session::encodePng(frame.bytes, 30, 20);
    ASSERT_TRUE(png.ok());
    // Until the host offers its clipboard there is nobody to take the picture, and the core is
    // told so by false.
    EXPECT_FALSE(core::copyImageToHost(png.value()));
    offerHostClipboard(true);
    ASSERT_TRUE(core::copyImageToHost(png.value()));
    // The picture is waited for, since it need not be on the clipboard yet when the copy call
    // returns.
    ASSERT_TRUE(quillmar::testing::waitUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }));
    QImage image = QGuiApplication::clipboard()->image();
    EXPECT_EQ(image.size(), QSize(30, 20));
    // The mask drops the alpha byte, leaving the colour given to drawPattern. The pixel is the
    // middle of the 30 by 20 picture.
    EXPECT_EQ(image.pixel(15, 10) & 0xffffff, 0x804020u);
    offerHostClipboard(false);
    EXPECT_FALSE(core::copyImageToHost(png.value()));
}

}  // namespace
}  // namespace quillmar::host
