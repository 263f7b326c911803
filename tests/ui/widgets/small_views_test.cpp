/*
 * Drives small shared widgets through their public builders and reads the results back from the
 * widget tree. Where a widget needs the application's services, the test makes a WidgetTestWindow
 * first, fills its fake core before building, and hands its context to the widget. Inputs are
 * promises and shared observables that the test settles or sets itself, and delays pass by
 * advancing the window's virtual timers, so a check can follow right after the step it belongs to.
 */
#include "ui/common/widgets/small_views.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "libs/async/future.h"
#include "tests/support/log_capture.h"
#include "tests/ui/support/widget_test_window.h"

namespace quillmar::widgets {
namespace {

using quillmar::testing::WidgetTestWindow;

// A task that completes when the test settles its promise.
QCoro::Task<std::optional<QString>> awaitPromise(async::Future<std::optional<QString>> future) {
    co_return co_await future;
}

// Keeps a future box together with the promise that feeds it, and records in built the data of
// each builder call. The builder captures this, so a FutureView has to stay where it was
// constructed.
struct FutureView {
    async::Promise<std::optional<QString>> promise;
    QStringList built;
    QWidget* box = nullptr;

    FutureView() {
        box = futureBuilder<QString>(awaitPromise(promise.future()), [this](const QString& data) -> QWidget* {
            built << data;
            auto* label = new QLabel(data);
            label->setObjectName(QStringLiteral("futureContent"));
            return label;
        });
    }
    // The body runs before the members are destroyed, so the box goes while promise and built
    // still exist. A test that deletes the box itself has to null the pointer; deleting null does
    // nothing.
    ~FutureView() { delete box; }
    bool empty() const { return box->findChildren<QWidget*>().isEmpty(); }
};

TEST(FutureBuilder, ShowsTheEmptyBoxUntilTheDataThenTheBuildersView) {
    WidgetTestWindow window;
    FutureView view;
    EXPECT_TRUE(view.empty());
    // No settling follows, so the view has to be built within resolve() itself for the next check
    // to pass.
    view.promise.resolve(QStringLiteral("ready"));
    ASSERT_NE(view.box->findChild<QLabel*>("futureContent"), nullptr);
    EXPECT_EQ(view.box->findChild<QLabel*>("futureContent")->text(), QStringLiteral("ready"));
    EXPECT_EQ(view.built, QStringList{"ready"});
}

TEST(FutureBuilder, NoDataOrAFailureLeavesTheEmptyBoxForGood) {
    WidgetTestWindow window;
    FutureView none;
    // Completing with nullopt is a success without data, a different path from the rejection
    // below, yet both must leave the box without children.
    none.promise.resolve(std::nullopt);
    WidgetTestWindow::settle();
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.built.isEmpty());

    // Started after the first case and before the rejection, so the exact comparison below proves
    // that the failure logs one line, the exception's text.
    quillmar::testing::LogCapture capture;
    FutureView failing;
    failing.promise.reject(std::make_exception_ptr(std::runtime_error("no answer")));
    WidgetTestWindow::settle();
    EXPECT_TRUE(failing.empty());
    EXPECT_EQ(capture.lines("ui::widgets"), std::vector<std::string>{"no answer"});
}

TEST(FutureBuilder, ABoxGoneBeforeTheDataBuildsNothing) {
    WidgetTestWindow window;
    FutureView view;
    delete view.box;
    view.box = nullptr;
    view.promise.resolve(QStringLiteral("late"));
    EXPECT_TRUE(view.built.isEmpty());
}

TEST(ErrorBanner, HiddenWhileLoadingOrWithoutAnErrorAndShownAsSoonAsLoadingEnds) {
    WidgetTestWindow window;
    auto error = std::make_shared<utils::Observable<QString>>(QStringLiteral("network down"));
    auto loading = std::make_shared<utils::Observable<bool>>(true);
    int closed = 0;
    auto* banner = new ErrorBanner(
        *window.context,
        [&] {
            // The handler empties the error itself, so the check after the click covers the whole
            // round from button to hidden banner.
            error->set(QString());
            ++closed;
        },
        error, loading);
    banner->setParent(window.root.get());
    EXPECT_FALSE(banner->isVisible());
    loading->set(false);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->findChild<QLabel*>("errorBannerText")->text(), QStringLiteral("network down"));
    banner->findChild<QToolButton*>("errorBannerClose")->click();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(banner->isVisible());
}

TEST(ErrorBanner, ShowsMarkupInTheTextAsItIsAndEscapesItInTheTooltip) {
    WidgetTestWindow window;
    auto error = std::make_shared<utils::Observable<QString>>(QStringLiteral("<b>down</b> & out"));
    auto loading = std::make_shared<utils::Observable<bool>>(false);
    auto* banner = new ErrorBanner(*window.context, {}, error, loading);
    banner->setParent(window.root.get());
    auto* text = banner->findChild<QLabel*>("errorBannerText");
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(), QStringLiteral("<b>down</b> & out"));
    // Qt tooltips detect rich text by themselves, unlike a label fixed to PlainText, so the
    // tooltip needs the escaped form to display the same characters.
    EXPECT_EQ(text->toolTip(), QStringLiteral("&lt;b&gt;down&lt;/b&gt; &amp; out"));
}

struct PresetCase {
    bool preset;
    const char* buildin;
    bool warned;
};

class PresetPasswordTest : public ::testing::TestWithParam<PresetCase> {};

TEST_P(PresetPasswordTest, WarnsOnlyForAPresetPasswordWhenTheBuildAsksFor) {
    WidgetTestWindow window;
    window.core.presetPassword = GetParam().preset;
    window.core.buildinOptions.insert("remove-preset-password-warning", GetParam().buildin);
    QWidget* box = buildPresetPasswordWarning(*window.context);
    box->setParent(window.root.get());
    EXPECT_EQ(box->findChild<QWidget*>("presetPasswordWarning") != nullptr, GetParam().warned);
}

// With a preset password, "N" is the one answer here that brings the warning; an empty option
// counts like "Y". The last case shows that "N" without a preset password warns of nothing.
INSTANTIATE_TEST_SUITE_P(Answers, PresetPasswordTest,
                         ::testing::Values(PresetCase{true, "N", true}, PresetCase{true, "", false},
                                           PresetCase{true, "Y", false}, PresetCase{false, "N", false}));

TEST(PlatformImage, NamesTheIconOfEachPlatform) {
    EXPECT_EQ(platformImageName("Mac OS"), QStringLiteral("mac"));
    EXPECT_EQ(platformImageName("Linux"), QStringLiteral("linux"));
    EXPECT_EQ(platformImageName("Android"), QStringLiteral("android"));
    for (const char* other : {"Windows", "iOS", "BeOS"}) {
        EXPECT_EQ(platformImageName(other), QStringLiteral("win"));
    }
    WidgetTestWindow window;
    // An empty platform name still gives a widget of the asked size, so a layout keeps its space.
    // It has no parent, hence the delete below.
    QWidget* empty = getPlatformImage("/nowhere", "", 30);
    EXPECT_EQ(empty->size(), QSize(30, 30));
    EXPECT_FALSE(empty->property("asset").isValid());
    delete empty;
}

TEST(RemoteBlock, EnteringChecksRemoteUseAndLeavingClears) {
    WidgetTestWindow window;
    auto block = std::make_shared<utils::Observable<bool>>(false);
    auto* child = new QPushButton("inside");
    auto* guard = new RemoteBlock(*window.context, block, child, true);
    guard->setParent(window.root.get());
    guard->resize(200, 100);
    guard->show();
    // Dates the last remote mouse use 10 ms before the virtual present, recent enough for the
    // check that runs within the next 120 ms to block the child.
    window.core.mouseTime = static_cast<double>(window.timers.nowMs()) - 10;
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(guard, &enter);
    window.timers.advance(120);
    EXPECT_TRUE(block->value());
    EXPECT_FALSE(child->isEnabled());
    EXPECT_TRUE(guard->findChild<QWidget*>("remoteBlockMask")->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(guard, &leave);
    EXPECT_FALSE(block->value());
    EXPECT_TRUE(child->isEnabled());
}

TEST(FixedWidthButton, IsAHundredFiftyWideAndTranslated) {
    WidgetTestWindow window;
    window.core.translations = {{"Install", "Installieren"}};
    int taps = 0;
    FixedWidthButton button(*window.context, "Install", [&] { ++taps; });
    EXPECT_EQ(button.width(), 150);
    EXPECT_EQ(button.text(), QStringLiteral("Installieren"));
    button.click();
    EXPECT_EQ(taps, 1);
}

TEST(Draggable, StopsFlushWithTheWindowEdgesAndStoresItsPlace) {
    WidgetTestWindow window(common::DesktopType::main, QSize(400, 300));
    common::DraggableKeyPosition position(window.core, "draggable-chat", window.timers);
    position.update(QPointF(10, 10));
    auto* frame = new Draggable(position, QSizeF(100, 50), new QLabel("chat"), window.root.get());
    // 10 + 1000 is cut to 300, the 400 wide window less the 100 wide frame; y stays at 10.
    frame->drag(QPointF(1000, 0));
    EXPECT_EQ(frame->pos(), QPoint(300, 10));
    // Both coordinates would be negative (300 - 1000 and 10 - 1000), so each stops at 0.
    frame->drag(QPointF(-1000, -1000));
    EXPECT_EQ(frame->pos(), QPoint(0, 0));
    // The place is stored with a delay, so the option is read after time has passed.
    window.timers.advance(500);
    EXPECT_EQ(window.core.localUiOptions.value("draggable-chat"), QStringLiteral("0.0,0.0"));
}

}  // namespace
}  // namespace quillmar::widgets
