// Raw pixels made into images, and the image model's intake of frames.

#include "ui/models/image_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/ui/models/support/session_fixture.h"
#include "ui/consts.h"
#include "ui/models/cursor_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/utils/image.h"

namespace {

using namespace quillmar;
using image::PixelFormat;
using quillmar::testing::SessionTest;

// The size a case needs is width * height * 4 bytes, so 2 by 2 takes 16: 15 fall short, while 20
// still decode.
struct DecodeCase {
    std::string label;
    size_t bytes;
    int width;
    int height;
    std::string logged;  // empty: decodes
};

class DecodePixels : public ::testing::TestWithParam<DecodeCase> {};

// The one field `logged` decides both checks: empty means an image must come back, anything else
// means no image and a log line holding that text. A buffer of sufficient size is not enough by
// itself, since 0 by 0 with no bytes gives none either. The INT_MAX case needs more bytes than a
// signed 64-bit count can hold, so a size calculation that wrapped could accept its 16 bytes.
TEST_P(DecodePixels, GivesAnImageOnlyForBytesThatFillIt) {
    quillmar::testing::LogCapture logs;
    const std::vector<uint8_t> bytes(GetParam().bytes, 0x7F);
    const auto image = image::decodeImageFromPixels(bytes, GetParam().width, GetParam().height, PixelFormat::bgra8888);
    EXPECT_EQ(image.has_value(), GetParam().logged.empty());
    if (!GetParam().logged.empty()) {
        EXPECT_TRUE(logs.any_contains(GetParam().logged));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DecodePixels, ::testing::Values(
    DecodeCase{"exact", 16, 2, 2, ""},
    DecodeCase{"longer", 20, 2, 2, ""},
    DecodeCase{"one byte short", 15, 2, 2, "ImageDescriptor.raw failed: "},
    DecodeCase{"negative width", 16, -2, 2, "ImageDescriptor.raw failed: "},
    DecodeCase{"beyond 64 bits", 16, INT_MAX, INT_MAX, "ImageDescriptor.raw failed: "},
    DecodeCase{"no pixels", 0, 0, 0, "instantiateCodec failed: "},
    DecodeCase{"no height", 16, 4, 0, "instantiateCodec failed: "}),
    quillmar::testing::ByLabel());
// clang-format on

TEST(DecodePixelsBytes, KeepsTheChannelsOfEitherOrder) {
    // Three different colour bytes make a swapped channel show: read as BGRA, the 10 is blue and
    // the 30 is red; read as RGBA, it is the other way round.
    const std::vector<uint8_t> pixel{10, 20, 30, 255};
    EXPECT_EQ(image::decodeImageFromPixels(pixel, 1, 1, PixelFormat::bgra8888)->pixel(0, 0), qRgba(30, 20, 10, 255));
    EXPECT_EQ(image::decodeImageFromPixels(pixel, 1, 1, PixelFormat::rgba8888)->pixel(0, 0), qRgba(10, 20, 30, 255));
}

// A text without a blank must come back unchanged.
TEST(NonBreaking, BlanksBecomeNoBreakSpaces) {
    EXPECT_EQ(consts::nonBreaking("two words"), QString("two") + QChar(0x00A0) + "words");
    EXPECT_EQ(consts::nonBreaking("one"), "one");
}

// One display of 2 by 2 at (10, 20), so a full frame in these tests is 16 bytes. The display list
// is itself JSON inside a string, hence the escaped quotes.
const char* const kPeerInfo =
    R"({"name":"peer_info","version":"1.3.0","platform":"Linux","current_display":"0",)"
    R"("displays":"[{\"x\":10,\"y\":20,\"width\":2,\"height\":2}]","features":"{}","resolutions":"[]"})";

class ImageModelTest : public SessionTest {
  protected:
    // The peer info must come before the first frame, as it gives the display's size and origin.
    void SetUp() override {
        start();
        event(kPeerInfo);
    }
    // Puts the pixels where the scripted core keeps them and then posts an item that names only
    // the display; the model has to fetch the bytes itself. A second call for a display replaces
    // its earlier bytes.
    void frame(size_t bytes, int display = 0) {
        script.frames[display] = std::vector<uint8_t>(bytes, 0x40);
        script.post(core::SessionStreamItem::rgba(display));
        settle();
    }
    // Counts reads of the view style, which stand for set-ups of the view; tests compare it with
    // an earlier count because it never starts over.
    int setUps() const { return script.count("session_get_view_style"); }
};

TEST_F(ImageModelTest, TheFirstFrameSetsUpTheView) {
    const int before = setUps();
    frame(16);
    ASSERT_TRUE(ffi->imageModel->image());
    EXPECT_EQ(ffi->imageModel->image()->size(), QSize(2, 2));
    EXPECT_EQ(setUps(), before + 2);  // the first-frame step and the first image each apply the view style
    EXPECT_EQ(ffi->cursorModel->displayOriginX, 10);
    EXPECT_EQ(ffi->cursorModel->x, 11);  // the cursor at the display's origin
    frame(16);
    EXPECT_EQ(setUps(), before + 2);
    // The second frame sets nothing up but is still fetched, so the count is one fetch for each
    // frame.
    EXPECT_EQ(script.count("session_next_rgba"), 2);
}

// The bad frame also takes away the good image before it. The good one that follows adds one
// set-up, not two: the image is a first image again, but the step for the session's first frame
// has already run.
TEST_F(ImageModelTest, AShortFrameGivesNoImageAndTheNextGoodOneIsAFirstImageAgain) {
    frame(16);
    const int before = setUps();
    frame(15);
    EXPECT_FALSE(ffi->imageModel->image());
    EXPECT_EQ(script.count("session_next_rgba"), 2);
    frame(16);
    EXPECT_TRUE(ffi->imageModel->image());
    EXPECT_EQ(setUps(), before + 1);
}

// The 16 bytes would fill the known display, so it is the number 3 that rules the image out. The
// fetch must happen all the same; its argument 0 is the session ID and argument 1 the display.
TEST_F(ImageModelTest, AFrameOfAnUnknownDisplayGivesNoImageAndIsReleased) {
    frame(16, 3);
    EXPECT_FALSE(ffi->imageModel->image());
    EXPECT_EQ(script.callsOf("session_next_rgba").at(0).args[1], "3");
}

// Disposing leaves the model as a failed frame does: the next image counts as a first one, with a
// single set-up.
TEST_F(ImageModelTest, ADisposedImageIsSetUpAgain) {
    frame(16);
    ffi->imageModel->disposeImage();
    const int before = setUps();
    frame(16);
    EXPECT_EQ(setUps(), before + 1);
}

// Two frames but one entry in `seen`: the callback is used up by the first image.
TEST_F(ImageModelTest, FirstImageCallbacksRunOnceWithThePeerId) {
    QStringList seen;
    ffi->imageModel->addCallbackOnFirstImage([&seen](const QString& id) { seen << id; });
    frame(16);
    frame(16);
    EXPECT_EQ(seen, QStringList{"123"});
    EXPECT_FALSE(ffi->ffiModel->waitForFirstImage.value());
}

// The first call finds the setting as it was and stays silent; only the changed value stores the
// new state and notifies once.
TEST_F(ImageModelTest, AnUnchangedTextureSettingDoesNotNotify) {
    const int before = ffi->imageModel->notifications();
    ffi->imageModel->updateUserTextureRender();
    EXPECT_EQ(ffi->imageModel->notifications(), before);
    script.useTextureRender = true;
    ffi->imageModel->updateUserTextureRender();
    EXPECT_TRUE(ffi->imageModel->useTextureRender);
    EXPECT_EQ(ffi->imageModel->notifications(), before + 1);
}

TEST_F(ImageModelTest, TheFirstFrameClosesTheWaitingBox) {
    event(
        R"({"name":"msgbox","type":"success","title":"Successful","text":"Connected, waiting for image...","link":"","hasRetry":"false"})");
    ASSERT_NE(window.last("showWaitingForImageDialog"), nullptr);
    // Emptied so that the dismissal found below can only come from the frame.
    window.clear();
    frame(16);
    const auto* dismissed = window.last("dismissByTag");
    ASSERT_NE(dismissed, nullptr);
    EXPECT_EQ(dismissed->args, QStringList{tagOf("waiting-for-image")});
    // Time is run on past the frame to show that no later step of the waiting box types an OS
    // password.
    timers.advance(5000);
    settle();
    EXPECT_EQ(script.count("session_input_os_password"), 0);
}

}  // namespace

namespace {

TEST(DecodePixelsRecycling, AnImageNobodyElseHoldsLendsItsMemory) {
    const std::vector<uint8_t> first(16, 1);
    const std::vector<uint8_t> second(16, 2);
    auto image = image::decodeImageFromPixels(first, 2, 2, PixelFormat::bgra8888);
    // constBits() only reads the address; bits() could detach a shared image and change the very
    // thing compared here.
    const uchar* memory = image->constBits();
    auto next = image::decodeImageFromPixels(second, 2, 2, PixelFormat::bgra8888, std::move(image));
    EXPECT_EQ(next->constBits(), memory);
    EXPECT_EQ(next->pixel(1, 1), qRgba(2, 2, 2, 2));
    // QImage copies share their pixels, so this copy makes `next` no longer the sole holder. The
    // decoder must then take new memory, or `held` would change from 2 to 1.
    const QImage held = *next;  // a view still paints it
    auto third = image::decodeImageFromPixels(first, 2, 2, PixelFormat::bgra8888, std::move(next));
    EXPECT_NE(third->constBits(), held.constBits());
    EXPECT_EQ(held.pixel(0, 0), qRgba(2, 2, 2, 2));
    auto resized = image::decodeImageFromPixels(std::vector<uint8_t>(4, 3), 1, 1, PixelFormat::bgra8888, third);
    EXPECT_EQ(resized->size(), QSize(1, 1));
}

// `painted` shares its pixels with the model's image, as a view would. The second frame has the
// same bytes and would hide an overwrite, so the third is posted by hand with 0x10 in place of the
// 0x40 that frame() writes.
TEST_F(ImageModelTest, AFrameAViewStillPaintsIsNotOverwritten) {
    frame(16);
    const QImage painted = *ffi->imageModel->image();
    frame(16);
    script.frames[0] = std::vector<uint8_t>(16, 0x10);
    script.post(core::SessionStreamItem::rgba(0));
    settle();
    EXPECT_EQ(qBlue(painted.pixel(0, 0)), 0x40);
    EXPECT_EQ(qBlue(ffi->imageModel->image()->pixel(0, 0)), 0x10);
}

}  // namespace
