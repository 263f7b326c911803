/*
 * Keeps a window's tab list and selection in `state`, and lets `page` follow through one timer per
 * selection. Adding, closing and the key lookups all end in `jumpTo`, which writes the selection,
 * schedules the page step and may report through `onSelected`. Closing goes through `remove`,
 * which erases the tab, selects another and then calls `onRemoved`. Timer callbacks hold `this`,
 * so their ids are tracked until they fire or the destructor cancels them.
 */
#include "ui/desktop/widgets/desktop_tab_controller.h"

#include <algorithm>
#include <exception>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kLogTarget = "ui::tabs";
constexpr int kPageJumpDelayMs = 100;

// The index of the first tab with `key`, or -1.
int indexOfKey(const std::vector<TabInfo>& tabs, const QString& key) {
    auto found = std::find_if(tabs.begin(), tabs.end(), [&](const TabInfo& t) { return t.key == key; });
    return found == tabs.end() ? -1 : static_cast<int>(found - tabs.begin());
}

}  // namespace

DesktopTabController::DesktopTabController(DesktopTabType tabType, bool singleDirectionBuild, utils::Timers& timers)
    : m_tabType(tabType), m_singleDirectionBuild(singleDirectionBuild), m_timers(timers) {}

DesktopTabController::~DesktopTabController() {
    for (utils::Timers::Id id : m_pendingJumps) {
        m_timers.cancel(id);
    }
}

void DesktopTabController::add(TabInfo tab) {
    int index = indexOfKey(state.value().tabs, tab.key);
    // For a key that is already present, the passed tab is dropped and the existing one keeps its
    // label, icons and page.
    if (index < 0) {
        state.update([&](DesktopTabState& s) { s.tabs.push_back(std::move(tab)); });
        index = length() - 1;
    }
    // A throw from the selection leaves the tab added and is only logged.
    try {
        jumpTo(index, false);
    } catch (const std::exception& e) {
        VORN_DEBUG(kLogTarget, "Failed to jumpTo: {}", e.what());
    }
}

bool DesktopTabController::jumpTo(int index, bool callOnSelected) {
    if (index < 0) {
        return false;
    }
    state.update([&](DesktopTabState& s) { s.selected = index; });
    // The timer's id is known only after `singleShot` returns, so the callback shares a slot that
    // is filled in afterwards and uses it to take itself off the pending list.
    auto id = std::make_shared<utils::Timers::Id>(0);
    *id = m_timers.singleShot(kPageJumpDelayMs, [this, index, id] {
        std::erase(m_pendingJumps, *id);
        page.update([index](int& p) { p = index; });
    });
    m_pendingJumps.push_back(*id);
    if (!m_singleDirectionBuild && !callOnSelected) {
        return true;
    }
    // After the last remaining tab is removed, index 0 equals the length 0: the selection is
    // stored but there is no key to report.
    if (index < length() && onSelected) {
        onSelected(state.value().tabs[index].key);
    }
    return true;
}

void DesktopTabController::closeBy(const std::optional<QString>& key) {
    const DesktopTabState& s = state.value();
    int index = -1;
    if (!key) {
        // Covers an empty list, including one emptied by `clear`, which can leave the selection at
        // 2 with no tabs.
        if (s.selected >= length()) {
            return;
        }
        index = s.selected;
    } else {
        index = indexOfKey(s.tabs, *key);
    }
    remove(index);
}

void DesktopTabController::remove(int index) {
    const int count = length();
    if (index < 0 || index > count - 1) {
        return;
    }
    // Copied because the erase below destroys the tab that holds the key, and `onRemoved` still
    // needs it.
    const QString key = state.value().tabs[index].key;
    // With tabs A, B, C, D and C selected (2), removing A gives 1, which is C again after the
    // shift; removing C itself gives 0, tab A.
    const int selected = state.value().selected;
    // Removing the last tab or one before the selection moves the selection back by one;
    // removing any other tab selects the first.
    const int next = (index == count - 1 || index < selected) ? std::max(0, selected - 1) : 0;
    state.update([&](DesktopTabState& s) { s.tabs.erase(s.tabs.begin() + index); });
    jumpTo(next);
    if (onRemoved) {
        onRemoved(index, key);
    }
}

void DesktopTabController::clear() {
    state.update([](DesktopTabState& s) { s.tabs.clear(); });
}

bool DesktopTabController::jumpToByKey(const QString& key) { return jumpTo(indexOfKey(state.value().tabs, key)); }

bool DesktopTabController::jumpToByKeyAndDisplay(const QString& key, int display, bool isCamera) {
    const auto& tabs = state.value().tabs;
    for (int i = 0; i < length(); ++i) {
        if (tabs[i].key != key) {
            continue;
        }
        // `SessionTabPage` is no `QObject`, so this casts across to the page's other base; a
        // destroyed page or one of another kind yields null and the search goes on. An absent
        // display equals no number.
        const auto* page = dynamic_cast<const SessionTabPage*>(tabs[i].page.data());
        if (page != nullptr && page->isViewCamera() == isCamera && page->currentDisplay() == display) {
            return jumpTo(i);
        }
    }
    return false;
}

QObject* DesktopTabController::widget(const QString& key) const {
    const auto& tabs = state.value().tabs;
    const int index = indexOfKey(tabs, key);
    return index < 0 ? nullptr : tabs[index].page.data();
}

}  // namespace quillmar::desktop
