/*
 * Checks what a click on a menu entry does, and in which order, without building a menu widget.
 * `RecordingMenu` stands for the open menu and `StoredFlag` for a setting behind asynchronous
 * callbacks. A button closes the menu if asked to and then runs its action. A switch requests the
 * opposite of the value shown, writes it through its setter and reads it back through its getter,
 * so the display follows what was really stored. Futures the tests resolve by hand hold a read or
 * a write at a chosen point.
 */
#include "ui/desktop/widgets/menu_entry.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "libs/async/future.h"

namespace quillmar::desktop {
namespace {

// The tests' callbacks append to the same `events` list as `pop`, so one comparison checks both
// what happened and in which order.
class RecordingMenu : public MenuHost {
  public:
    bool poppable = true;
    QStringList events;
    bool canPop() const override { return poppable; }
    void pop() override { events << "pop"; }
};

// Takes the promise by value, so the suspended coroutine keeps its own share of it. A coroutine
// lambda with captures would depend on the lambda object still existing when it resumes.
QCoro::Task<bool> neverAnswers(std::shared_ptr<async::Promise<bool>> pending) { co_return co_await pending->future(); }

// A stored value behind asynchronous callbacks; `refuse` makes the setter ignore writes.
struct StoredFlag {
    bool value = false;
    bool refuse = false;
    QStringList writes;

    MenuEntrySwitch::Getter getter() {
        // The lambda isn't a coroutine itself; it passes the pointer to a static one, whose frame
        // keeps it after the lambda is gone. The flag must therefore stay in place until pending
        // calls end.
        return [this]() -> QCoro::Task<bool> { return read(this); };
    }
    MenuEntrySwitch::Setter setter() {
        return [this](bool v) -> QCoro::Task<> { return write(this, v); };
    }
    static QCoro::Task<bool> read(StoredFlag* self) { co_return self->value; }
    static QCoro::Task<> write(StoredFlag* self, bool v) {
        // Recorded before `refuse` is looked at, so a refused write still shows up in the list.
        self->writes << (v ? "true" : "false");
        if (!self->refuse) {
            self->value = v;
        }
        co_return;
    }
};

TEST(MenuEntryButton, ClosesTheMenuThenRunsItsAction) {
    RecordingMenu menu;
    MenuEntryButton entry;
    entry.dismissOnClicked = true;
    entry.dismissCallback = [&] { menu.events << "dismissed"; };
    entry.proc = [&] { menu.events << "proc"; };
    entry.click(menu);
    EXPECT_EQ(menu.events, QStringList({"pop", "dismissed", "proc"}));
}

TEST(MenuEntryButton, WithoutDismissOnClickedTheMenuStaysOpen) {
    RecordingMenu menu;
    MenuEntryButton entry;
    entry.dismissCallback = [&] { menu.events << "dismissed"; };
    entry.proc = [&] { menu.events << "proc"; };
    entry.click(menu);
    EXPECT_EQ(menu.events, QStringList{"proc"});
}

TEST(MenuEntryButton, AMenuThatCannotCloseSkipsTheDismissCallbackButRunsTheAction) {
    RecordingMenu menu;
    menu.poppable = false;
    MenuEntryButton entry;
    entry.dismissOnClicked = true;
    entry.dismissCallback = [&] { menu.events << "dismissed"; };
    entry.proc = [&] { menu.events << "proc"; };
    entry.click(menu);
    // With `canPop()` false the menu is neither popped nor reported as dismissed, yet the action
    // runs.
    EXPECT_EQ(menu.events, QStringList{"proc"});
}

TEST(MenuEntryButton, ADisabledEntryNeitherClosesNorActsUntilEnabled) {
    RecordingMenu menu;
    MenuEntryButton entry;
    entry.dismissOnClicked = true;
    entry.enabled = std::make_shared<utils::Observable<bool>>(false);
    entry.proc = [&] { menu.events << "proc"; };
    entry.click(menu);
    EXPECT_TRUE(menu.events.isEmpty());
    // The entry looks at the observable on each click, so enabling it needs no new entry. No
    // dismiss callback is set here, and the click does without one.
    entry.enabled->set(true);
    entry.click(menu);
    EXPECT_EQ(menu.events, QStringList({"pop", "proc"}));
}

TEST(MenuEntrySwitch, ReadsTheValueAtOnce) {
    StoredFlag flag;
    flag.value = true;
    auto entry = MenuEntrySwitch::create("Show", flag.getter(), flag.setter());
    // The getter never suspends, so its value is there as soon as `create` returns, with no event
    // loop run.
    EXPECT_TRUE(entry->curOption()->value());
    EXPECT_TRUE(entry->dismissOnClicked);
    EXPECT_EQ(entry->switchType, SwitchType::scheckbox);
}

TEST(MenuEntrySwitch, AGetterThatNeverCompletesShowsFalseAndAClickStillSetsTrue) {
    RecordingMenu menu;
    auto pending = std::make_shared<async::Promise<bool>>();
    StoredFlag flag;
    auto entry = MenuEntrySwitch::create(
        "Show", [pending]() { return neverAnswers(pending); }, flag.setter());
    // Until the first read ends the option counts as false, so the click below asks for true. The
    // read after that write waits on the same promise, which is why the display stays false.
    EXPECT_FALSE(entry->curOption()->value());
    entry->clickRow(menu);
    EXPECT_EQ(flag.writes, QStringList{"true"});
    EXPECT_EQ(menu.events, QStringList{"pop"});
    EXPECT_FALSE(entry->curOption()->value());
    // Let the waiting reads end, so no coroutine outlives the test.
    pending->resolve(false);
}

TEST(MenuEntrySwitch, ARefusedWriteShowsWhatTheGetterReports) {
    RecordingMenu menu;
    StoredFlag flag;
    flag.refuse = true;
    auto entry = MenuEntrySwitch::create("Show", flag.getter(), flag.setter());
    entry->checkboxChanged(true, menu);
    EXPECT_EQ(flag.writes, QStringList{"true"});
    // The write of true was dropped and the getter still reports false, so the entry goes back to
    // false. The click below then asks for true again, and this time it is stored and shown.
    EXPECT_FALSE(entry->curOption()->value());
    flag.refuse = false;
    entry->clickRow(menu);
    EXPECT_TRUE(entry->curOption()->value());
}

TEST(MenuEntrySwitch, AWriteFinishesAfterTheEntryIsGone) {
    RecordingMenu menu;
    auto gate = std::make_shared<async::Promise<bool>>();
    StoredFlag flag;
    auto entry = MenuEntrySwitch::create("Show", flag.getter(), [gate, &flag](bool v) -> QCoro::Task<> {
        // The inner lambda captures nothing and gets everything as parameters, which live in the
        // coroutine's frame. They stay valid after the entry, and the setter it owned, are gone.
        return [](std::shared_ptr<async::Promise<bool>> g, StoredFlag* f, bool value) -> QCoro::Task<> {
            co_await g->future();
            f->value = value;
        }(gate, &flag, v);
    });
    // Keeps the option alive past the entry, so the read after the write can still be seen.
    auto shown = entry->curOption();
    entry->clickRow(menu);
    entry.reset();
    gate->resolve(true);
    EXPECT_TRUE(flag.value);
    EXPECT_TRUE(shown->value());
}

TEST(MenuEntrySwitch, ANoneValueChangesNothingAndADisabledCheckboxIsIgnored) {
    RecordingMenu menu;
    StoredFlag flag;
    auto entry = MenuEntrySwitch::create("Show", flag.getter(), flag.setter(), {},
                                         std::make_shared<utils::Observable<bool>>(false));
    entry->checkboxChanged(true, menu);
    EXPECT_TRUE(flag.writes.isEmpty());
    entry->enabled->set(true);
    entry->checkboxChanged(std::nullopt, menu);
    EXPECT_TRUE(flag.writes.isEmpty());
    // The one "pop" comes from the second call: an empty value still closes the menu though it
    // writes nothing, and the disabled entry did neither.
    EXPECT_EQ(menu.events, QStringList{"pop"});
}

QCoro::Task<> acceptAnything(bool) { co_return; }

TEST(MenuEntrySwitchSync, ShowsTheRequestedValueAndFollowsItsObservable) {
    RecordingMenu menu;
    auto shared = std::make_shared<utils::Observable<bool>>(false);
    MenuEntrySwitchSync entry("Pin", shared, acceptAnything);
    EXPECT_FALSE(entry.dismissOnClicked);
    // The click puts the requested value into the shared observable, and the menu stays open
    // because this kind doesn't dismiss by default. A later change from outside shows in
    // `curOption()` as well.
    entry.clickRow(menu);
    EXPECT_TRUE(shared->value());
    EXPECT_TRUE(menu.events.isEmpty());
    shared->set(false);
    EXPECT_FALSE(entry.curOption()->value());
}

// The two styles differ just in colour: the enabled one passes on the colour it is given, the
// disabled one takes no argument and has a fixed grey.
TEST(MenuEntryStyles, EnabledTakesTheTitleColourAndDisabledIsGrey) {
    EXPECT_EQ(MenuEntryBase::enabledStyle(0xFF111111), (TextStyle{14, 400, 0xFF111111}));
    EXPECT_EQ(MenuEntryBase::disabledStyle(), (TextStyle{14, 400, 0xFF9E9E9E}));
    EXPECT_EQ(switchTypeText(SwitchType::scheckbox), QStringLiteral("SwitchType.scheckbox"));
}

}  // namespace
}  // namespace quillmar::desktop
