// The floating toolbar as a session page hosts it: it collapses when the pointer rests on the
// page's picture, shows what the session allows, locks the screenshot entry until the answer, and
// leaves no key down at the peer when a field of one of its menus takes the focus. Its waits run
// nothing once the window is gone.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>

#include "tests/ui/desktop/session_pages_support.h"
#include "tests/ui/widgets/remote_toolbar_test_support.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/widgets/remote_input.h"
#include "ui/common/window_session_shell.h"
#include "ui/desktop/pages/remote_page.h"
#include "ui/desktop/pages/view_camera_page.h"
#include "ui/desktop/widgets/remote_toolbar.h"
#include "ui/desktop/widgets/remote_toolbar_state.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/held_input.h"
#include "ui/models/input_model.h"
#include "ui/models/peer_info.h"

namespace {

using namespace quillmar;
using desktop::RemotePage;
using desktop::SessionPageBase;
using desktop::ViewCameraPage;
using quillmar::testing::SessionPageTest;

// Brings a page to its running phase and then works its toolbar as a user would, by entering the
// picture, pressing buttons and choosing menu entries. The helpers settle after each action, so a
// test can check the result at once.
class HostedToolbar : public SessionPageTest {
  protected:
    // A page whose session runs: its peer's information and first frame arrived.
    template <class Page = RemotePage>
    Page* running(const std::string& extra = "") {
        auto* page = openPage<Page>("456");
        peerInfoArrives(extra);
        frameArrives(qRgb(180, 60, 180));
        // An ASSERT can't be used here, as it returns without a value and this function returns
        // the page. A wrong phase is recorded and the test goes on.
        EXPECT_EQ(page->phase(), SessionPageBase::Phase::running);
        return page;
    }
    // Looks for the pointer region of either kind of page, since the remote and camera views use
    // different types. Gives null when there is neither.
    static QWidget* imageRegion(SessionPageBase& page) {
        auto* image = page.findChild<QWidget*>(QStringLiteral("imagePaint"));
        for (QWidget* w : image->findChildren<QWidget*>())
            if (dynamic_cast<widgets::RawPointerMouseRegion*>(w) ||
                dynamic_cast<widgets::CameraRawPointerMouseRegion*>(w))
                return w;
        return nullptr;
    }
    void enterImage(SessionPageBase& page) {
        QWidget* region = imageRegion(page);
        // A failed ASSERT leaves this helper alone, not the test that called it, so the caller's
        // later checks still run.
        ASSERT_NE(region, nullptr);
        const QPointF at(5, 5);
        QEnterEvent enter(at, region->mapToGlobal(at), region->mapToGlobal(at));
        QCoreApplication::sendEvent(region, &enter);
        settle();
    }
    void leaveImage(SessionPageBase& page) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(imageRegion(page), &leave);
        settle();
    }
    void advance(int ms) {
        timers.advance(ms);
        settle();
    }
    // Clicks through the button's own click(), which needs neither pointer nor focus and does
    // nothing on a disabled button.
    void press(SessionPageBase& page, const char* objectName) {
        auto* button = page.findChild<QAbstractButton*>(QString::fromLatin1(objectName));
        ASSERT_NE(button, nullptr) << objectName;
        button->click();
        settle();
    }
    // Looks the entry up by its shown label among the open menus of the root widget, so the menu
    // must have been opened first. On failure the message lists the labels that were there.
    void choose(const QString& label) {
        settle();
        QAbstractButton* entry = quillmar::testing::shownEntry(root, label);
        ASSERT_NE(entry, nullptr) << label.toStdString() << " in "
                                  << quillmar::testing::shownMenuLabels(root).join(" | ").toStdString();
        entry->click();
        settle();
    }
    QStringList menuLabels() {
        settle();
        return quillmar::testing::shownMenuLabels(root);
    }
    // Every call the App made of the core so far.
    size_t coreCalls() const { return script.calls.size(); }
};

TEST_F(HostedToolbar, CollapsesFiveSecondsAfterThePointerCameOntoThePicture) {
    RemotePage* page = running();
    ASSERT_TRUE(page->barState().show.value());
    enterImage(*page);
    // Stops one millisecond short of the limit and then adds it, which pins the collapse to the
    // exact end of the wait.
    advance(remote_toolbar::RemoteToolbar::kAutoHideMs - 1);
    EXPECT_TRUE(page->barState().show.value());
    advance(1);
    EXPECT_FALSE(page->barState().show.value());
    // The peer's stored choice stays: the next session with it starts expanded.
    EXPECT_EQ(script.count("session_toggle_option"), 0);
}

TEST_F(HostedToolbar, EachEntryOntoThePictureRestartsTheWaitAndThePointerOnTheBarKeepsItOpen) {
    RemotePage* page = running();
    // The entry is time 0 and the pointer leaves at 3000 ms. At 3000 + 2000 = 5000 ms the bar is
    // still open, so leaving ended the first wait. The second entry then needs the full wait again
    // and gets nothing for the time already spent.
    enterImage(*page);
    advance(3000);
    leaveImage(*page);  // onto the bar
    advance(2000);
    EXPECT_TRUE(page->barState().show.value()) << "not while the pointer is on the bar";
    enterImage(*page);
    advance(remote_toolbar::RemoteToolbar::kAutoHideMs - 1);
    EXPECT_TRUE(page->barState().show.value());
    advance(1);
    EXPECT_FALSE(page->barState().show.value());
}

TEST_F(HostedToolbar, AWindowClosedDuringTheWaitIsLeftAlone) {
    RemotePage* page = running();
    enterImage(*page);
    closeWindow();
    // Taken after the shutdown, so the calls made by closing the window itself are not counted
    // against the wait.
    const size_t calls = coreCalls();
    advance(remote_toolbar::RemoteToolbar::kAutoHideMs);
    // The page object still exists and can be asked; the bar stays open because the end of the
    // wait no longer acts.
    EXPECT_TRUE(page->barState().show.value());
    EXPECT_EQ(coreCalls(), calls);
}

TEST_F(HostedToolbar, ACameraBarHasNoKeyboardMenuAndANonPhoneNoMobileActions) {
    ViewCameraPage* camera = running<ViewCameraPage>();
    EXPECT_NE(camera->findChild<QWidget*>(QStringLiteral("toolbarDisplayMenu")), nullptr);
    EXPECT_EQ(camera->findChild<QWidget*>(QStringLiteral("toolbarKeyboardHolder")), nullptr);
    EXPECT_EQ(camera->findChild<QWidget*>(QStringLiteral("toolbarMobileActions")), nullptr);
    // Both pages use the id "456", so the camera page is deleted and its closing run out before
    // the remote page opens. Otherwise its toolbar or late clean-up could mix with the second
    // half.
    delete camera;
    drain();
    RemotePage* page = running();
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("toolbarKeyboardMenu")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("toolbarMobileActions")), nullptr);
}

TEST_F(HostedToolbar, APhonesBarShowsTheMobileActionsWhoseButtonsReachThePhone) {
    // The extra text is a piece of JSON that becomes part of the peer information, so the page
    // learns the platform before its toolbar is looked at.
    RemotePage* page = running(R"("platform":"Android")");
    auto* button = page->findChild<QAbstractButton*>(QStringLiteral("toolbarMobileActionsButton"));
    ASSERT_NE(button, nullptr);
    widgets::OverlayDialogManager& dialogs = common::sessionDialogs(page->ffi());
    // The button toggles the overlay, so it is clicked only when the overlay is hidden; a click on
    // a visible one would take it away.
    if (!dialogs.mobileActionsOverlayVisible().value()) {
        button->click();
        settle();
    }
    auto* bar = page->findChild<QWidget*>(QStringLiteral("draggableMobileActions"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // Back is the right button for a peer before 1.3.8.
    const std::vector<std::pair<const char*, const char*>> buttons{
        {"mobileBack", "right"}, {"mobileHome", "wheel"}, {"mobileRecent", "wheel"}};
    for (const auto& [name, sent] : buttons) {
        auto* action = bar->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        // Marks where this button's messages begin, so that the search below can't be satisfied by
        // an earlier button. Home and Recent both send "wheel" and would otherwise hide each
        // other's failure.
        const size_t before = script.callsOf("session_send_mouse").size();
        QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
        // Gives messages that are sent after a delay their time before they are collected.
        advance(1000);
        const auto mouse = script.callsOf("session_send_mouse");
        ASSERT_GT(mouse.size(), before) << name;
        // Searches each argument of the new messages for the expected text; one hit is enough, as
        // a click may send several messages.
        bool reached = false;
        for (size_t i = before; i < mouse.size(); ++i)
            for (const std::string& arg : mouse[i].args) reached = reached || arg.find(sent) != std::string::npos;
        EXPECT_TRUE(reached) << name;
    }
    page->findChild<QAbstractButton*>(QStringLiteral("toolbarMobileActionsButton"))->click();
    settle();
    EXPECT_FALSE(dialogs.mobileActionsOverlayVisible().value());
    // The bar is hidden but not deleted, so the pointer taken earlier can still be used.
    EXPECT_FALSE(bar->isVisible());
}

// A field of a menu that takes the focus from the view gets the releases of the keys held there:
// their ups go to the peer when the focus moves.
TEST_F(HostedToolbar, TabPressedInTheViewAndReleasedInTheCustomResolutionFieldLeavesNoKeyDown) {
    // The user interface captures the keys.
    script.inputSource = "Input source 2";
    RemotePage* page = running();
    model::FfiModel& session = *page->ffi().ffiModel;
    // The session gets a 1920 x 1080 display, two resolutions and a matching rect before the
    // display menu is opened, because the test goes on to choose the Resolution entry and its
    // width field.
    session.pi->setDisplays({model::Display{.width = 1920, .height = 1080, .originalWidth = 0, .originalHeight = 0}});
    session.pi->resolutions = {{1920, 1080}, {1280, 720}};
    session.rect = QRectF(0, 0, 1920, 1080);
    root.activateWindow();
    QApplication::setActiveWindow(&root);
    page->focusNode()->setFocus();
    settle();
    ASSERT_TRUE(page->focusNode()->hasFocus());
    // A press without its release, sent to the widget that holds the focus, leaves the Tab held at
    // the peer.
    QTest::keyPress(page->focusNode(), Qt::Key_Tab);
    settle();
    // A reference into the input model and not a copy, so the check at the end sees the keys as
    // they are by then.
    const model::HeldInput& held = page->ffi().inputModel->heldInput;
    ASSERT_EQ(held.keys().size(), 1u) << "the Tab is down at the peer";
    // A key can go out by any of these three calls, so their sum is compared; the test does not
    // depend on which one the input source uses.
    const int keyMessages = script.count("session_handle_ui_key_event") + script.count("session_input_key") +
                            script.count("session_handle_flutter_key_event");

    press(*page, "toolbarDisplayMenu");
    choose("Resolution");
    auto* field = root.findChild<QLineEdit*>(QStringLiteral("toolbarCustomWidth"));
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    settle();
    ASSERT_TRUE(field->hasFocus());
    // The release goes to the field and not to the view, just as for a user who lets go after
    // clicking there. The view never sees it, so the up must come from the change of focus.
    QTest::keyRelease(field, Qt::Key_Tab);
    settle();
    EXPECT_TRUE(held.keys().empty());
    EXPECT_GT(script.count("session_handle_ui_key_event") + script.count("session_input_key") +
                  script.count("session_handle_flutter_key_event"),
              keyMessages)
        << "the up went to the peer";
}

TEST_F(HostedToolbar, TheScreenshotEntryIsLockedUntilTheScreenshotArrives) {
    RemotePage* page = running();
    press(*page, "toolbarControlMenu");
    choose("Take screenshot");
    EXPECT_EQ(script.count("session_take_screenshot"), 1);
    press(*page, "toolbarControlMenu");
    EXPECT_EQ(menuLabels().last(), "(x) Taking screenshot ...");
    // The answer here carries a message and no picture, so a failed screenshot has to free the
    // entry as well.
    event(R"({"name":"screenshot","msg":"boom"})");
    press(*page, "toolbarControlMenu");
    EXPECT_EQ(menuLabels().last(), "Take screenshot");
}

TEST_F(HostedToolbar, AWindowClosedDuringTheScreenshotLockIsLeftAlone) {
    RemotePage* page = running();
    press(*page, "toolbarControlMenu");
    choose("Take screenshot");
    // Makes sure there is a wait to interrupt; without a running timer the unchanged count below
    // would prove nothing.
    ASSERT_TRUE(page->ffi().ffiModel->timerScreenshot.active());
    closeWindow();
    // Counted after the shutdown for the same reason as with the collapse: the closing may make
    // calls, but the 30 seconds that follow may not.
    const size_t calls = coreCalls();
    advance(30'000);
    EXPECT_EQ(coreCalls(), calls);
}

}  // namespace
