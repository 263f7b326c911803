// The panels over a session's picture: the blocking overlay with the chat window, the
// mobile-actions bar and the quality monitor, in virtual time.

#include "ui/common/widgets/overlay_panels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTest>

#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/dialog.h"
#include "ui/desktop/widgets/action_icon.h"

namespace quillmar::widgets {
namespace {

using quillmar::testing::WidgetTestWindow;

// A chat model that records what the overlay and the window ask of it.
class RecordingChat : public ChatWindowModel {
  public:
    // Keeps the address of the state it is given, so a test can check which one arrived, and
    // watches that state for changes. RecordingChat must outlive the listener, because the
    // callback captures this.
    void setOverlayState(BlockableOverlayState& state) override {
        overlay = &state;
        // The chat model clears its focus when the overlay stops blocking.
        unblocked = state.addMiddleBlockedListener([this](bool blocked) {
            // Only the change to unblocked touches the focus. Turning blocking on leaves it alone,
            // so a test can set the focus, block, and see the focus survive until a press lifts
            // the block.
            if (!blocked) {
                focus.set(false);
            }
        });
    }
    utils::Observable<bool>& chatWindowFocus() override { return focus; }
    void hideChatWindowOverlay() override { ++hides; }
    void setChatWindowPosition(QPointF position) override { positions << position; }
    // The page is a named QLabel so that a test can find it with findChild by type and name and
    // press inside the chat window's body.
    QWidget* createChatPage() override {
        auto* page = new QLabel(QStringLiteral("messages"));
        page->setObjectName(QStringLiteral("chatPage"));
        return page;
    }

    // Not owned, and null until setOverlayState runs.
    BlockableOverlayState* overlay = nullptr;
    // Held as a member so that the registration lasts as long as this chat rather than ending with
    // setOverlayState.
    utils::Observable<bool>::Subscription unblocked;
    utils::Observable<bool> focus{false};
    int hides = 0;
    QList<QPointF> positions;
};

// A session picture that counts the presses that reach it.
class Picture : public QWidget {
  public:
    int presses = 0;

  protected:
    // Accepting the event, without calling the base class, ends the press here. Qt would otherwise
    // pass an ignored press on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        ++presses;
    }
};

// Builds one overlay over a picture in an 800 by 600 window, with no chat or dialogs bound yet. A
// test binds those itself through state.applyFfi.
class OverlayTest : public ::testing::Test {
  protected:
    OverlayTest() {
        picture = new Picture;
        overlay = new BlockableOverlay(picture, state, window.root.get());
        // No layout places the overlay, so it takes the window's rectangle by hand. The point
        // (200, 200) used by clickPicture then lies inside it.
        overlay->setGeometry(window.root->rect());
        overlay->show();
        WidgetTestWindow::settle();
    }
    void clickPicture() {
        // QTest sends a click straight to the widget it is given and does no hit testing. childAt
        // does that step: it returns whatever is on top at the point, which need not be the
        // picture.
        QWidget* target = overlay->childAt(200, 200);
        // A failed ASSERT leaves only this helper, and the calling test runs on. That is why the
        // tests check the press count afterwards.
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(overlay, QPoint(200, 200)));
    }

    // Members are destroyed in reverse order, so the window goes last. The constructor body also
    // needs its root before anything else.
    WidgetTestWindow window{common::DesktopType::remote, QSize(800, 600)};
    BlockableOverlayState state;
    // Declared after state so that its subscription is dropped while the state it listens to still
    // exists.
    RecordingChat chat;
    Picture* picture = nullptr;
    BlockableOverlay* overlay = nullptr;
};

// Three presses give the counts 1, 1 and 2: the first before blocking, the second used up by the
// blocked layer, the third after that press lifted the block.
TEST_F(OverlayTest, WhileBlockedTheFirstPressOnThePictureOnlyUnblocksAndTheNextReachesIt) {
    OverlayDialogManager dialogs(*window.context);
    state.applyFfi(dialogs, &chat);
    EXPECT_EQ(chat.overlay, &state);
    clickPicture();
    EXPECT_EQ(picture->presses, 1);
    // The chat window took the focus.
    chat.focus.set(true);
    // The focus is already true at this point, so finding it false later proves that the
    // unblocking press cleared it through the chat's listener.
    state.setMiddleBlocked(true);
    clickPicture();
    EXPECT_EQ(picture->presses, 1);
    EXPECT_FALSE(state.middleBlocked());
    EXPECT_FALSE(chat.focus.value());
    clickPicture();
    EXPECT_EQ(picture->presses, 2);
}

TEST_F(OverlayTest, TheSessionsDialogsShowInTheOverlayAboveThePanels) {
    OverlayDialogManager dialogs(*window.context);
    // Without a chat model the call still connects the dialog manager to this overlay, which is
    // what the test relies on below.
    state.applyFfi(dialogs, nullptr);
    auto* panel = new QLabel(QStringLiteral("panel"));
    panel->setGeometry(10, 10, 100, 40);
    state.insertPanel(panel);
    state.setMiddleBlocked(true);
    (void)dialogs.show<bool>([](DialogScope<bool>& scope) -> QWidget* {
        return new CustomAlertDialog(scope.context, nullptr, new QLabel(QStringLiteral("dialog")));
    });
    WidgetTestWindow::settle();
    // The dialog was shown through the manager, yet its entry is in the overlay's own host, since
    // applyFfi tied the two together.
    EXPECT_EQ(overlay->dialogHost()->entries().size(), 1);
    // Qt keeps child widgets in stacking order, and raising one moves it to the end of the list. A
    // higher index therefore means nearer to the viewer.
    const QObjectList layers = overlay->children();
    const auto at = [&](const QObject* o) { return layers.indexOf(const_cast<QObject*>(o)); };
    // From bottom to top the order is picture, blocking layer, panel, dialog host. A panel stays
    // usable while the picture is blocked, and a dialog covers both.
    EXPECT_LT(at(picture), at(overlay->middleLayer()));
    EXPECT_LT(at(overlay->middleLayer()), at(panel));
    EXPECT_LT(at(panel), at(overlay->dialogHost()));
}

TEST_F(OverlayTest, AnOverlayBoundBeforeItsViewExistsGetsTheDialogsOnceItIsBuilt) {
    // The fixture's state already has a view, so this case needs a fresh one. Binding comes first
    // and leaves the manager's overlay null until a view is built on the state.
    BlockableOverlayState early;
    OverlayDialogManager dialogs(*window.context);
    early.applyFfi(dialogs, nullptr);
    EXPECT_EQ(dialogs.overlayKeyState.overlay, nullptr);
    auto* view = new BlockableOverlay(new QWidget, early, window.root.get());
    EXPECT_EQ(dialogs.overlayKeyState.overlay, view->dialogHost());
}

class ChatWindowTest : public OverlayTest {
  protected:
    // Opens a 250 by 350 window whose first place is (40, 60). That place counts only when the
    // given position holds no usable saved pair.
    DraggableChatWindow* open(common::DraggableKeyPosition& position) {
        auto* chatWindow = new DraggableChatWindow(*window.context, chat, position, QPointF(40, 60), overlay, 250, 350);
        state.insertPanel(chatWindow);
        WidgetTestWindow::settle();
        return chatWindow;
    }
    // Both points are in the coordinates of the pressed widget. When the window follows the move,
    // the release lands further along on the screen, so a window that also moved on release would
    // overshoot the expected place.
    void drag(QWidget* on, QPoint from, QPoint to) {
        QTest::mousePress(on, Qt::LeftButton, {}, from);
        QTest::mouseMove(on, to);
        QTest::mouseRelease(on, Qt::LeftButton, {}, to);
    }
};

TEST_F(ChatWindowTest, ASavedPlaceThatIsNoPairShowsItAtItsFirstPlaceAndTheNextMoveSavesAPair) {
    // One value has two parts that are not numbers, the other has numbers but three parts. Each
    // must be refused as a whole, not read in part.
    for (const char* saved : {"left,top", "1,2,3"}) {
        // The option has to be in place before load, which reads it.
        window.core.localUiOptions.insert("draggablePositionChat", saved);
        common::DraggablePositions positions(window.core, window.timers);
        positions.load();
        DraggableChatWindow* chatWindow = open(positions.chatWindow);
        EXPECT_EQ(chatWindow->geometry(), QRect(40, 60, 250, 350)) << saved;
        // From (40, 60) the move by (10, 5) gives (50, 65), written with one decimal as 50.0,65.0.
        // The virtual clock must then pass the 500 ms save delay before the option changes.
        chatWindow->drag(QPointF(10, 5));
        window.timers.advance(500);
        EXPECT_EQ(window.core.localUiOptions.value("draggablePositionChat"), QStringLiteral("50.0,65.0")) << saved;
        EXPECT_EQ(chat.positions.last(), QPointF(50, 65));
        // Removes this round's window so that the second round opens its own in an overlay without
        // it.
        delete chatWindow;
    }
}

TEST_F(ChatWindowTest, DraggingForTwoSecondsSavesOnceHalfASecondAfterItStops) {
    common::DraggablePositions positions(window.core, window.timers);
    positions.load();
    DraggableChatWindow* chatWindow = open(positions.chatWindow);
    // Lets any save caused by opening the window run out, then clears the record, so that the
    // calls counted below come from the drag alone.
    window.timers.advance(500);
    window.core.calls.clear();
    // A move every 20 ms for two seconds, back and forth.
    for (int step = 1; step <= 100; ++step) {
        // The gap of 20 ms is far shorter than the 500 ms save delay, so each move starts the wait
        // again and nothing is written during the two seconds.
        window.timers.advance(20);
        // Odd steps add 3 to x and even steps take it back, so 100 steps leave x at 40. Each step
        // adds 1 to y, which goes from 60 to 160.
        chatWindow->drag(QPointF(step % 2 == 0 ? -3 : 3, 1));
    }
    EXPECT_TRUE(window.core.calls.isEmpty());
    // Checks both sides of the limit: nothing at 499 ms after the last move, and one call a
    // millisecond later. Comparing the whole list also rules out a second save.
    window.timers.advance(499);
    EXPECT_TRUE(window.core.calls.isEmpty()) << window.core.calls.join("; ").toStdString();
    window.timers.advance(1);
    EXPECT_EQ(window.core.calls, QStringList{"set_local_ui_option(draggablePositionChat, 40.0,160.0)"});
}

TEST_F(ChatWindowTest, ADragOnTheTitleBarMovesTheWindowWithThePointer) {
    common::DraggablePositions positions(window.core, window.timers);
    DraggableChatWindow* chatWindow = open(positions.chatWindow);
    auto* bar = testing::widgetNamed<CustomAppBar>(chatWindow, "customAppBar");
    ASSERT_NE(bar, nullptr);
    const QPoint before = chatWindow->pos();
    // The pointer goes from (100, 10) to (130, 30), a step of (30, 20), and both the window and
    // the position told to the chat must shift by just that.
    drag(bar, QPoint(100, 10), QPoint(130, 30));
    EXPECT_EQ(chatWindow->pos(), before + QPoint(30, 20));
    EXPECT_EQ(chat.positions.last(), QPointF(before + QPoint(30, 20)));
}

TEST_F(ChatWindowTest, TheTitleShowsTheFocusAndTheCloseButtonHidesTheWindow) {
    common::DraggablePositions positions(window.core, window.timers);
    DraggableChatWindow* chatWindow = open(positions.chatWindow);
    // The chat has no focus at first, so the title is dimmed to 0.4. Setting the observable alone
    // must bring it to full strength, with no further call on the window.
    EXPECT_DOUBLE_EQ(chatWindow->titleOpacity(), 0.4);
    chat.focus.set(true);
    EXPECT_DOUBLE_EQ(chatWindow->titleOpacity(), 1.0);
    auto* close = testing::widgetNamed<desktop::ActionIcon>(chatWindow, "actionIcon");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->size(), QSize(32, 32));
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(5, 5));
    // The close button asks the chat model to hide the window and does not hide it itself, so the
    // recorded count is what shows the click worked.
    EXPECT_EQ(chat.hides, 1);
    // A press in the chat page moves nothing.
    QWidget* page = chatWindow->findChild<QLabel*>("chatPage");
    drag(page, QPoint(5, 5), QPoint(60, 60));
    EXPECT_EQ(chatWindow->pos(), QPoint(40, 60));
}

TEST_F(ChatWindowTest, ItMovesUpOverAnOnScreenKeyboardAndBackWhenItGoes) {
    common::DraggablePositions positions(window.core, window.timers);
    // At y 200 the window ends at 550 of 600. A keyboard of 100 leaves 500, so the top has to rise
    // to 500 - 350 = 150.
    window.core.localUiOptions.insert("draggablePositionChat", "40.0,200.0");
    positions.load();
    DraggableChatWindow* chatWindow = open(positions.chatWindow);
    chatWindow->keyboardInsetChanged(100);
    EXPECT_EQ(chatWindow->pos(), QPoint(40, 600 - 100 - 350));
    chatWindow->keyboardInsetChanged(0);
    // The window returns to 200, not 150, so the raised place must never replace the one the user
    // chose.
    EXPECT_EQ(chatWindow->pos(), QPoint(40, 200));
}

TEST(MobileActions, ScaleTheirSizeRunTheirButtonsAndMoveWhenDraggedFromAButton) {
    WidgetTestWindow window(common::DesktopType::remote, QSize(1200, 800));
    common::DraggablePositions positions(window.core, window.timers);
    // An x of 5000 lies far outside the 1200 wide window, which gives tryAdjust something to
    // correct.
    window.core.localUiOptions.insert("draggablePositionMobile", "5000.0,300.0");
    positions.load();
    // The entry adjusts a saved place before it builds the bar.
    positions.mobileActions.tryAdjust(window.root->size(), DraggableMobileActions::kWidth,
                                      DraggableMobileActions::kHeight, 1.5);
    // The callbacks append to one list, so the check below covers both the order of the calls and
    // that each button ran its own callback once.
    QStringList pressed;
    auto* bar = new DraggableMobileActions(1.5, positions.mobileActions,
                                           MobileActions{.onBackPressed = [&] { pressed << "back"; },
                                                         .onHomePressed = [&] { pressed << "home"; },
                                                         .onRecentPressed = [&] { pressed << "recent"; },
                                                         .onHidePressed = [&] { pressed << "hide"; }},
                                           window.root.get());
    bar->show();
    WidgetTestWindow::settle();
    // At scale 1.5 the bar is 300 wide, so x is pulled back to 1200 - 300 = 900. The saved y of
    // 300 already fits and stays.
    EXPECT_EQ(bar->geometry(), QRect(900, 300, 300, 68));
    for (const char* name : {"mobileBack", "mobileHome", "mobileRecent", "mobileHide"}) {
        QWidget* button = bar->findChild<QWidget*>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    EXPECT_EQ(pressed, (QStringList{"back", "home", "recent", "hide"}));
    QWidget* home = bar->findChild<QWidget*>("mobileHome");
    // The drag starts on a button and goes 40 down, taking the bar from y 300 to 340. The list
    // must stay at four entries, since a drag is not a click on home.
    QTest::mousePress(home, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(home, QPoint(5, 45));
    QTest::mouseRelease(home, Qt::LeftButton, {}, QPoint(5, 45));
    EXPECT_EQ(bar->pos(), QPoint(900, 340));
    EXPECT_EQ(pressed.size(), 4);
}

TEST(QualityMonitorView, ShowsItsSixRowsOnlyWhileShownAndFollowsItsModel) {
    WidgetTestWindow window;
    // An empty weak pointer means no session stands behind the model, so the test writes its
    // fields directly.
    model::QualityMonitorModel quality{std::weak_ptr<model::FFI>()};
    auto* monitor = new QualityMonitor(quality, window.root.get());
    EXPECT_TRUE(monitor->isHidden());
    // A maximum size of zero keeps the hidden monitor from taking any room.
    EXPECT_EQ(monitor->maximumSize(), QSize(0, 0));
    quality.data = model::QualityMonitorData{.speed = "1.2MB/s",
                                             .fps = "30",
                                             .delay = "35",
                                             .targetBitrate = "4000",
                                             .codecFormat = "VP9",
                                             .chroma = std::nullopt};
    quality.show = true;
    // Plain fields announce nothing by themselves. The view shows the new data and visibility only
    // after this call.
    quality.notifyListeners();
    EXPECT_FALSE(monitor->isHidden());
    EXPECT_LE(monitor->maximumWidth(), 200);
    using Row = QPair<QString, QString>;
    // The view adds the units and the model holds bare values: 35 becomes 35ms and 4000 becomes
    // 4000kb. A missing value shows as a dash, so the row count stays at six.
    EXPECT_EQ(monitor->shownRows(), (QList<Row>{{"Speed", "1.2MB/s"},
                                                {"FPS", "30"},
                                                {"Delay", "35ms"},
                                                {"Target Bitrate", "4000kb"},
                                                {"Codec", "VP9"},
                                                {"Chroma", "-"}}));
    quality.show = false;
    quality.notifyListeners();
    EXPECT_TRUE(monitor->isHidden());
}

}  // namespace
}  // namespace quillmar::widgets

namespace quillmar::widgets {
namespace {

// Builds the three panels over a plain coloured picture in the given theme, saves what the window
// paints, and returns the image for the colour checks.
QImage shootPanels(theme::Brightness brightness, const QString& file) {
    WidgetTestWindow window(common::DesktopType::remote, QSize(720, 480));
    // The theme is set before any panel exists, so the panels are built with it and need no later
    // switch.
    window.context->brightness.set(brightness);
    theme::applyTheme(window.root.get(), window.context->themeData());
    BlockableOverlayState state;
    auto* picture = new QWidget;
    // A plain QWidget paints no background of its own. With this flag it fills itself with the
    // palette's Window colour set below.
    picture->setAutoFillBackground(true);
    QPalette grey = picture->palette();
    grey.setColor(QPalette::Window, QColor(0x3A, 0x6E, 0x8F));
    picture->setPalette(grey);
    auto* overlay = new BlockableOverlay(picture, state, window.root.get());
    overlay->setGeometry(window.root->rect());
    overlay->show();
    RecordingChat chat;
    chat.focus.set(true);
    common::DraggablePositions positions(window.core, window.timers);
    state.insertPanel(new DraggableChatWindow(*window.context, chat, positions.chatWindow, QPointF(440, 40), overlay));
    // Unlike the chat window, the bar is given no first place, so its position is set before it is
    // built.
    positions.mobileActions.update(QPointF(180, 380));
    state.insertPanel(new DraggableMobileActions(1.2, positions.mobileActions, MobileActions{}, overlay));
    model::QualityMonitorModel quality{std::weak_ptr<model::FFI>()};
    quality.show = true;
    quality.data = model::QualityMonitorData{.speed = "1.24MB/s",
                                             .fps = "60",
                                             .delay = "18",
                                             .targetBitrate = "4096",
                                             .codecFormat = "VP9",
                                             .chroma = "4:2:0"};
    auto* monitor = new QualityMonitor(quality);
    monitor->move(10, 10);
    state.insertPanel(monitor);
    WidgetTestWindow::settle();
    const QImage image = window.root->grab().toImage();
    // The path is relative to the working directory. mkpath also succeeds when the folder is
    // already there.
    QDir().mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(image.save(QStringLiteral("screenshots/") + file));
    return image;
}

TEST(PanelPicture, TheSessionPanelsInTheLightAndTheDarkTheme) {
    const QImage light = shootPanels(theme::Brightness::light, QStringLiteral("panels-light.png"));
    const QImage dark = shootPanels(theme::Brightness::dark, QStringLiteral("panels-dark.png"));
    QSet<QRgb> colours;
    // Every second pixel in each direction is enough to count colours and reads a quarter of the
    // image.
    for (int y = 0; y < light.height(); y += 2) {
        for (int x = 0; x < light.width(); x += 2) {
            colours.insert(light.pixel(x, y));
        }
    }
    // A blank or single-coloured picture would fail here, while text and icons with smooth edges
    // easily give more than 20 colours.
    EXPECT_GT(colours.size(), 20);
    // The chat window's body follows the theme.
    EXPECT_GT(QColor(light.pixel(560, 300)).lightness(), 150);
    // The point (560, 300) is in the body of the chat window, which starts at x 440. Lightness
    // runs from 0 to 255, so the limits 150 and 100 keep a clear gap between the themes.
    EXPECT_LT(QColor(dark.pixel(560, 300)).lightness(), 100);
}

}  // namespace
}  // namespace quillmar::widgets
