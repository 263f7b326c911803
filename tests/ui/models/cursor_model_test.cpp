// The cursor model: cached cursor images and their keys and scales, the process's cursor
// registry, the peer's cursor position and control, geometry, and the built-in cursors.

#include "ui/models/cursor_model.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <string>

#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/run_task.h"
#include "ui/common/shared_state.h"
#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/native_model/cursor_registry.h"
#include "ui/models/predefined_cursor.h"
#include "ui/native/custom_cursor.h"

namespace {

using namespace quillmar;
using model::CursorData;
using native_model::CursorRegistry;
using quillmar::testing::SessionTest;

// A "cursor_data" event of a width x height cursor whose colour list has `count` entries (all
// width x height x 4 when -1).
QJsonObject cursorData(const QString& id, int width, int height, int count = -1, int red = 200) {
    QJsonArray colors;
    // A full list has four entries a pixel, 16 for 2 x 2; passing 15 or 17 makes a list that does
    // not fit the size.
    const int n = count < 0 ? width * height * 4 : count;
    // Entries 0, 4, 8 and so on are the red channel; the others stay 255, so the pixels are opaque
    // and red alone tells two images apart.
    for (int i = 0; i < n; ++i) colors.append(i % 4 == 0 ? red : 255);
    // Numbers travel as text, and the colours are a JSON list written into a string.
    return QJsonObject{{"name", "cursor_data"},
                       {"id", id},
                       {"hotx", "3"},
                       {"hoty", "4"},
                       {"width", QString::number(width)},
                       {"height", QString::number(height)},
                       {"colors", QString::fromUtf8(QJsonDocument(colors).toJson(QJsonDocument::Compact))}};
}

CursorData cursorOf(int width, int height) {
    CursorData data;
    data.peerId = "123";
    data.id = "7";
    data.width = width;
    data.height = height;
    data.image = QImage(width, height, QImage::Format_RGBA8888);
    data.image.fill(Qt::red);
    data.hotx = 4;
    data.hoty = 8;
    // Not a PNG but a marker: once the image is encoded again these bytes are gone.
    data.data = "original";
    return data;
}

TEST(CursorKey, PeerIdCursorIdAndTheScaledSizes) {
    CursorData data = cursorOf(32, 32);
    // The sizes in the key are the scaled ones times ten million: 32 x 1.0 gives 320000000.
    EXPECT_EQ(data.updateGetKey(1.0), "123_7_320000000_320000000");
}

TEST(CursorKey, AScaleThatWouldGoBelowTwelvePixelsStopsAtTwelve) {
    CursorData data = cursorOf(32, 32);
    // 32 x 0.25 would be 8 pixels, so the scale is raised to 12 / 32 = 0.375. The hot spot follows
    // the raised scale, 4 x 0.375 = 1.5, and the picture is encoded anew at 12 x 12.
    EXPECT_EQ(data.updateGetKey(0.25), "123_7_120000000_120000000");
    EXPECT_DOUBLE_EQ(data.scale, 0.375);
    EXPECT_DOUBLE_EQ(data.scaledHotx, 1.5);
    const QImage encoded = QImage::fromData(data.data, "PNG");
    EXPECT_EQ(encoded.size(), QSize(12, 12));
}

TEST(CursorKey, TheSameScaleKeepsTheEncodedImage) {
    CursorData data = cursorOf(32, 32);
    data.updateGetKey(1.0);
    // The marker bytes survive both calls, so asking for the scale already in use does not encode
    // the picture again.
    data.updateGetKey(1.0);
    EXPECT_EQ(data.data, "original");
}

// Starts a session for each test and sends cursor events through the same text path as the other
// events, so that the parsing is covered too.
class CursorTest : public SessionTest {
  protected:
    void SetUp() override { start(); }
    void cursor(const QJsonObject& evt) { event(QJsonDocument(evt).toJson(QJsonDocument::Compact).toStdString()); }
};

TEST_F(CursorTest, ACursorIdBeforeItsDataWarnsAndSwitchesWhenTheDataComes) {
    // The id is remembered although nothing is cached for it yet. That is why the data alone, with
    // no second cursor_id, makes the image current below.
    event(R"({"name":"cursor_id","id":"9"})");
    EXPECT_TRUE(logged("WARNING: updateCursorId 9, cache is null, the listeners were not notified"));
    EXPECT_FALSE(ffi->cursorModel->image);
    cursor(cursorData("9", 2, 2));
    ASSERT_TRUE(ffi->cursorModel->image);
    EXPECT_EQ(ffi->cursorModel->hotx, 3);
    EXPECT_EQ(ffi->cursorModel->cache->id, "9");
}

TEST_F(CursorTest, DataSentTwiceForOneIdReplacesTheImage) {
    event(R"({"name":"cursor_id","id":"9"})");
    cursor(cursorData("9", 2, 2, -1, 10));
    // The id is current already, so the second image has to replace both the one shown and its
    // cache entry; a stale entry would make the size 2.
    cursor(cursorData("9", 2, 2, -1, 90));
    EXPECT_EQ(qRed(ffi->cursorModel->image->pixel(0, 0)), 90);
    EXPECT_EQ(ffi->cursorModel->cachedImages.size(), 1u);
}

struct BadCursor {
    std::string label;
    QJsonObject evt;
};

class CursorDataRefused : public CursorTest, public ::testing::WithParamInterface<BadCursor> {};

// The id is made current first: data that was accepted would then show at once, so a missing image
// means a refusal. A 2 x 2 cursor needs exactly 16 colours. 1e300 and -9.3e18 do not fit a signed
// 64-bit integer, and one such colour refuses the whole cursor, leaving no cache entry.
TEST_P(CursorDataRefused, GivesNoImage) {
    event(R"({"name":"cursor_id","id":"9"})");
    cursor(GetParam().evt);
    EXPECT_FALSE(ffi->cursorModel->image);
    EXPECT_TRUE(ffi->cursorModel->cacheMap.empty());
}

// Works on its own copy of the event and overwrites the key if present, so calls can be nested to
// change two fields.
QJsonObject with(QJsonObject evt, const char* key, const QString& value) {
    evt.insert(key, value);
    return evt;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CursorDataRefused, ::testing::Values(
    BadCursor{"colours short", cursorData("9", 2, 2, 15)},
    BadCursor{"colours long", cursorData("9", 2, 2, 17)},
    BadCursor{"negative width", with(cursorData("9", 2, 2), "width", "-2")},
    BadCursor{"width not a number", with(cursorData("9", 2, 2), "width", "two")},
    BadCursor{"colours not a list", with(cursorData("9", 2, 2), "colors", "{}")},
    BadCursor{"a colour beyond 64 bits", with(cursorData("9", 1, 1), "colors", "[255,1e300,255,255]")},
    BadCursor{"a colour below 64 bits", with(cursorData("9", 1, 1), "colors", "[255,255,-9.3e18,255]")}),
    quillmar::testing::ByLabel());
// clang-format on

TEST_F(CursorTest, PositionsInTheFirstTwoSecondsDoNotTakeControl) {
    event(R"({"name":"cursor_position","x":"1","y":"1"})");
    timers.advance(1900);
    // 1900 ms after the first position this one still leaves the control with the local mouse, and
    // no protection has begun.
    event(R"({"name":"cursor_position","x":"2","y":"2"})");
    EXPECT_TRUE(ffi->cursorModel->gotMouseControl);
    EXPECT_FALSE(ffi->cursorModel->isPeerControlProtected());
    timers.advance(100);
    // At 2000 ms the peer takes the control, and this position starts the protection: it holds at
    // 999 ms and has ended at 1000.
    event(R"({"name":"cursor_position","x":"3","y":"3"})");
    EXPECT_FALSE(ffi->cursorModel->gotMouseControl);
    timers.advance(999);
    EXPECT_TRUE(ffi->cursorModel->isPeerControlProtected());
    timers.advance(1);
    EXPECT_FALSE(ffi->cursorModel->isPeerControlProtected());
    EXPECT_EQ(ffi->cursorModel->x, 3);
}

TEST_F(CursorTest, ANewDisplayOriginMovesTheCursorAndThePeersMouse) {
    ffi->cursorModel->updateDisplayOrigin(100, 50);
    settle();
    // The cursor lands one pixel inside the new origin, 100 + 1 and 50 + 1, while the peer's mouse
    // is sent to the origin itself.
    EXPECT_EQ(ffi->cursorModel->x, 101);
    EXPECT_EQ(ffi->cursorModel->y, 51);
    ASSERT_EQ(script.count("session_send_mouse"), 1);
    EXPECT_EQ(script.callsOf("session_send_mouse")[0].args[1], R"({"x":"100","y":"50"})");
}

TEST_F(CursorTest, WithoutTheKeyboardPermissionThePeersMouseStays) {
    // The permission is taken away before the origin changes, since it is consulted when the mouse
    // would be sent.
    event(R"({"name":"permission","keyboard":"false"})");
    ffi->cursorModel->updateDisplayOrigin(100, 50);
    settle();
    EXPECT_EQ(script.count("session_send_mouse"), 0);
}

class PanTest : public CursorTest {
  protected:
    void SetUp() override {
        // The base has to run first: it starts the session whose models are set up below. The
        // cursor then stands 10 short of the right edge and 50 short of the bottom.
        CursorTest::SetUp();
        ffi->ffiModel->rect = QRectF(0, 0, 100, 100);
        ffi->canvasModel->windowSize = [] { return QSizeF(1000, 1000); };
        ffi->cursorModel->x = 90;
        ffi->cursorModel->y = 50;
    }
    void pan(double dx, double dy) {
        quillmar::testing::runTask(ffi->cursorModel->updatePan(QPointF(dx, dy), QPointF(10, 10)));
        // Sending the mouse may take further turns of the event loop, so the calls are looked at
        // after they have run.
        settle();
    }
};

TEST_F(PanTest, APanPastTheRightEdgeIsClampedToIt) {
    // 90 + 30 passes the edge at 100, so x stops there. With one axis out of range the pan still
    // counts, and the peer gets the clamped point.
    pan(30, 0);
    EXPECT_EQ(ffi->cursorModel->x, 100);
    EXPECT_EQ(ffi->cursorModel->y, 50);
    EXPECT_EQ(script.callsOf("session_send_mouse").back().args[1], R"({"x":"100","y":"50"})");
}

TEST_F(PanTest, APanPastTheRightAndTheBottomIsIgnored) {
    // 90 + 30 and 50 + 60 both leave the rect. The pan is then dropped whole instead of being
    // clamped to the corner: the cursor stays and nothing is sent.
    pan(30, 60);
    EXPECT_EQ(ffi->cursorModel->x, 90);
    EXPECT_EQ(script.count("session_send_mouse"), 0);
}

TEST_F(CursorTest, ALocalPointMapsThroughTheCanvas) {
    ffi->ffiModel->rect = QRectF(0, 0, 1000, 1000);
    ffi->canvasModel->windowSize = [] { return QSizeF(502, 530); };
    ffi->canvasModel->update(10, 20, 0.5);
    ffi->cursorModel->displayOriginX = 0;
    ffi->cursorModel->displayOriginY = 0;
    // The canvas offset is taken off first, then the scale divided out: (60 - 10) / 0.5 = 100 and
    // (70 - 20) / 0.5 = 100.
    EXPECT_EQ(ffi->cursorModel->getRemotePosInRect(QPointF(60, 70)), QPointF(100, 100));
    EXPECT_FALSE(ffi->cursorModel->getRemotePosInRect(QPointF(0, 0)));  // left of the image
    ffi->cursorModel->moveLocal();
    // Called without a point, moveLocal gives the offset of the point (0, 0): (0 - 10) / 0.5 = -20
    // and (0 - 20) / 0.5 = -40. Unlike getRemotePosInRect it accepts a place outside the image.
    EXPECT_EQ(ffi->cursorModel->offset(), QPointF(-20, -40));
}

// Holds one cached 32 x 32 cursor with id 7. No cursor_id is sent, so it is cached without being
// the current one.
class CustomCursorTest : public CursorTest {
  protected:
    std::shared_ptr<CursorData> cached() { return ffi->cursorModel->cacheMap.at("7"); }
    void SetUp() override {
        CursorTest::SetUp();
        // Set before the data arrives, because the peer id is the first part of the registry key.
        ffi->cursorModel->peerId = "123";
        cursor(cursorData("7", 32, 32));
    }
};

TEST_F(CustomCursorTest, ACursorIsRegisteredOncePerKey) {
    auto& model = *ffi->cursorModel;
    const auto first = custom_cursor::buildCursorOfCache(model, cached().get(), 1.0);
    const auto again = custom_cursor::buildCursorOfCache(model, cached().get(), 1.0);
    EXPECT_EQ(first.key, "123_7_320000000_320000000");
    EXPECT_EQ(again.key, first.key);
    // Building twice from one model counts as a single registration, so a single release is enough
    // to give the key back.
    EXPECT_EQ(CursorRegistry::process().registrations(*first.key), 1);
    const auto smaller = custom_cursor::buildCursorOfCache(model, cached().get(), 0.5);
    EXPECT_EQ(smaller.key, "123_7_160000000_160000000");
    // The half-size cursor gets its own key and does not push out the full-size one.
    EXPECT_EQ(CursorRegistry::process().size(), 2);
    EXPECT_EQ(CursorRegistry::process().cursor(*smaller.key)->pixmap().size(), QSize(16, 16));
    // The hot spot (3, 4) scales to (1.5, 2.0), as the log line says; a cursor needs whole pixels,
    // and the fraction is cut off.
    EXPECT_EQ(CursorRegistry::process().cursor(*smaller.key)->hotSpot(), QPoint(1, 2));
    EXPECT_TRUE(loggedPart("Register custom cursor with key 123_7_160000000_160000000 (1.5,2.0)"));
}

// The coordinates are text, as in the event, so a row can hold values that no int can.
struct HotSpot {
    std::string label;
    QString x;
    QString y;
    QPoint registered;
};

class PeerHotSpot : public CursorTest, public ::testing::WithParamInterface<HotSpot> {};

// The peer's hot spot is any number it writes; the cursor's is a pixel of its picture.
TEST_P(PeerHotSpot, IsKeptInsideThePicture) {
    ffi->cursorModel->peerId = "123";
    // The picture is wider than high, so its last pixels differ, 31 across and 15 down, and
    // mixed-up axes would fail. 32 and 16 are the first values outside. Numbers such as 1.3e50
    // must be limited before they become int, because that conversion is undefined in C++ when the
    // value does not fit. Infinities go to the nearer edge, and a value that is not a number
    // becomes 0.
    cursor(with(with(cursorData("7", 32, 16), "hotx", GetParam().x), "hoty", GetParam().y));
    const auto shown =
        custom_cursor::buildCursorOfCache(*ffi->cursorModel, ffi->cursorModel->cacheMap.at("7").get(), 1.0);
    ASSERT_TRUE(shown.key);
    const std::optional<QCursor> registered = CursorRegistry::process().cursor(*shown.key);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->hotSpot(), GetParam().registered);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PeerHotSpot, ::testing::Values(
    HotSpot{.label = "inside", .x = "3", .y = "4", .registered = QPoint(3, 4)},
    HotSpot{.label = "on the last pixel", .x = "31", .y = "15", .registered = QPoint(31, 15)},
    HotSpot{.label = "just beyond", .x = "32", .y = "16", .registered = QPoint(31, 15)},
    HotSpot{.label = "beyond the range of int", .x = "1.3e50", .y = "1e300", .registered = QPoint(31, 15)},
    HotSpot{.label = "below the range of int", .x = "-1.3e50", .y = "-1e300", .registered = QPoint(0, 0)},
    HotSpot{.label = "infinite", .x = "inf", .y = "-inf", .registered = QPoint(31, 0)},
    HotSpot{.label = "not a number", .x = "nan", .y = "nan", .registered = QPoint(0, 0)}),
    quillmar::testing::ByLabel());
// clang-format on

TEST_F(CustomCursorTest, NoCursorDataDefersToTheViewBelow) {
    const auto none = custom_cursor::buildCursorOfCache(*ffi->cursorModel, nullptr, 1.0);
    EXPECT_TRUE(none.isDeferring());
    // The registry belongs to the process, so the zero also relies on earlier tests having
    // released their cursors.
    EXPECT_EQ(CursorRegistry::process().size(), 0);
}

TEST_F(CustomCursorTest, TwoWindowsShowingOneCursorShareItUntilBothAreDone) {
    // A second window in the same process. With the same peer id and cursor id it arrives at the
    // same key.
    auto other = model::FFI::create(*instance, makeShell());
    other->cursorModel->peerId = "123";
    quillmar::testing::runTask(other->cursorModel->updateCursorData(cursorData("7", 32, 32)));
    const auto mine = custom_cursor::buildCursorOfCache(*ffi->cursorModel, cached().get(), 1.0);
    const auto theirs =
        custom_cursor::buildCursorOfCache(*other->cursorModel, other->cursorModel->cacheMap.at("7").get(), 1.0);
    ASSERT_EQ(mine.key, theirs.key);
    EXPECT_EQ(CursorRegistry::process().size(), 1);
    ffi->cursorModel->clear();
    EXPECT_TRUE(CursorRegistry::process().cursor(*mine.key));
    // The first window logs the deletion although the registry keeps the cursor: it gave up its
    // own share, and the last holder's release removes the entry.
    EXPECT_TRUE(logged("deleting cursor with key 123_7_320000000_320000000"));
    other->cursorModel->clear();
    EXPECT_FALSE(CursorRegistry::process().cursor(*mine.key));
}

TEST_F(CustomCursorTest, ClearingTwiceReleasesTheKeyOnce) {
    auto other = model::FFI::create(*instance, makeShell());
    other->cursorModel->peerId = "123";
    quillmar::testing::runTask(other->cursorModel->updateCursorData(cursorData("7", 32, 32)));
    const auto mine = custom_cursor::buildCursorOfCache(*ffi->cursorModel, cached().get(), 1.0);
    custom_cursor::buildCursorOfCache(*other->cursorModel, other->cursorModel->cacheMap.at("7").get(), 1.0);
    ffi->cursorModel->clear();
    // The registrations go from 2 to 1 and stay there. A second release would take the other
    // window's share and remove a cursor still in use.
    ffi->cursorModel->clear();
    EXPECT_EQ(CursorRegistry::process().registrations(*mine.key), 1);
}

TEST_F(CustomCursorTest, AWindowThatGoesReleasesItsCursors) {
    const auto mine = custom_cursor::buildCursorOfCache(*ffi->cursorModel, cached().get(), 1.0);
    // No clear is called here: destroying the FFI has to release the key by itself.
    ffi.reset();
    EXPECT_FALSE(CursorRegistry::process().cursor(*mine.key));
    // Leaves the fixture with a live FFI again instead of a null pointer.
    ffi = model::FFI::create(*instance, makeShell());
}

TEST(PredefinedCursors, AreThirtyTwoPixelsWithTheirHotSpots) {
    // There is no session fixture here, so the test makes sure of the GUI application itself
    // before the cursors are first asked for.
    quillmar::testing::ensureGuiApp();
    const model::PredefinedCursor& fallback = model::preDefaultCursor();
    ASSERT_TRUE(fallback.cache);
    EXPECT_EQ(fallback.cache->width, 32);
    EXPECT_EQ(fallback.cache->id, "-1");
    EXPECT_EQ(QPointF(fallback.cache->hotx, fallback.cache->hoty), QPointF(16, 16));
    // The hot spot lies in the middle of the picture, where the pixel has full blue; the corner is
    // fully transparent.
    EXPECT_EQ(qBlue(fallback.image->pixel(16, 16)), 255);
    EXPECT_EQ(qAlpha(fallback.image->pixel(0, 0)), 0);
    const model::PredefinedCursor& forbidden = model::preForbiddenCursor();
    ASSERT_TRUE(forbidden.cache);
    EXPECT_EQ(forbidden.pixelImage.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(QSize(forbidden.cache->width, forbidden.cache->height), QSize(32, 32));
    EXPECT_EQ(QPointF(forbidden.cache->hotx, forbidden.cache->hoty), QPointF(0, 0));
    // The cached bytes must decode as a PNG, the format the keyed cursors are encoded in as well.
    EXPECT_FALSE(QImage::fromData(forbidden.cache->data, "PNG").isNull());
}

}  // namespace
