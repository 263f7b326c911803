/*
 * Carries out what menu entries do when clicked: optionally close the menu, then run an action or
 * write a switch value. Switch writes run as spawned coroutines that end by updating the shared
 * observable the view shows. Those coroutines keep their own copies of the callbacks and the
 * observable, since the entry may be destroyed while they wait.
 */
#include "ui/desktop/widgets/menu_entry.h"

#include "ui/utils/spawn.h"

namespace quillmar::desktop {

namespace {

// Reads the switch's value into the shared observable; the entry may be gone by then.
QCoro::Task<> readInto(MenuEntrySwitch::Getter getter, std::shared_ptr<utils::Observable<bool>> target) {
    // Both parameters are taken by value, so the coroutine itself keeps the getter and the
    // observable alive during the wait.
    const bool value = co_await getter();
    target->set(value);
}

}  // namespace

QString switchTypeText(SwitchType type) {
    switch (type) {
        case SwitchType::scheckbox:
            break;
    }
    return QStringLiteral("SwitchType.scheckbox");
}

TextStyle MenuEntryBase::enabledStyle(std::optional<quint32> titleColor) { return TextStyle{14, 400, titleColor}; }

TextStyle MenuEntryBase::disabledStyle() { return TextStyle{14, 400, 0xFF9E9E9E}; }

void MenuEntryBase::tryPop(MenuHost& host) const {
    if (dismissOnClicked && host.canPop()) {
        host.pop();
        if (dismissCallback) {
            dismissCallback();
        }
    }
}

void MenuEntryButton::click(MenuHost& host) const {
    if (!isEnabled()) {
        return;
    }
    // Keep the action: closing the menu may destroy this entry.
    auto action = proc;
    tryPop(host);
    if (action) {
        action();
    }
}

// Negates the value held at the moment of the click: before the first read completes that is
// false, so the click asks for true.
void MenuEntrySwitchBase::clickRow(MenuHost& host) { write(!curOption()->value(), host); }

void MenuEntrySwitchBase::checkboxChanged(std::optional<bool> value, MenuHost& host) {
    if (isEnabled()) {
        write(value, host);
    }
}

void MenuEntrySwitchBase::write(std::optional<bool> value, MenuHost& host) {
    tryPop(host);
    utils::spawn(setOption(value), "menu switch");
}

std::shared_ptr<MenuEntrySwitch> MenuEntrySwitch::create(QString text, Getter getter, Setter setter, QMargins padding,
                                                         std::shared_ptr<utils::Observable<bool>> enabled) {
    // The constructor is private, which `std::make_shared` cannot reach, hence the plain `new`.
    std::shared_ptr<MenuEntrySwitch> entry(new MenuEntrySwitch);
    entry->text = std::move(text);
    entry->padding = padding;
    entry->enabled = std::move(enabled);
    // These switches close the menu on a click, while `MenuEntrySwitchSync` keeps the base default
    // and leaves it open unless its creator sets the flag.
    entry->dismissOnClicked = true;
    entry->m_getter = std::move(getter);
    entry->m_setter = std::move(setter);
    utils::spawn(readInto(entry->m_getter, entry->m_curOption), "menu switch read");
    return entry;
}

QCoro::Task<> MenuEntrySwitch::setOption(std::optional<bool> value) {
    // No value means nothing is written, though the menu may already have been closed by then.
    if (!value) {
        co_return;
    }
    // Copies, so the write finishes after the menu and its entries are gone.
    Getter getter = m_getter;
    // A QCoro task runs at once up to its first wait, so these copies are taken before `setOption`
    // returns to its caller.
    Setter setter = m_setter;
    auto current = m_curOption;
    co_await setter(*value);
    // Reached only if the setter did not throw; after a failed write the observable keeps its old
    // value.
    current->set(co_await getter());
}

// `curOption` must not be null: a row click reads it and a write sets it without a check.
MenuEntrySwitchSync::MenuEntrySwitchSync(QString text_, std::shared_ptr<utils::Observable<bool>> curOption,
                                         Setter setter)
    : m_setter(std::move(setter)), m_curOption(std::move(curOption)) {
    text = std::move(text_);
}

QCoro::Task<> MenuEntrySwitchSync::setOption(std::optional<bool> value) {
    if (!value) {
        co_return;
    }
    Setter setter = m_setter;
    auto current = m_curOption;
    co_await setter(*value);
    // Set only after the setter has finished, so a failed write leaves the earlier value showing.
    // There is no getter here to ask for the stored one.
    current->set(*value);
}

}  // namespace quillmar::desktop
