/*
 * Decides from plain values, such as a window kind, a tab count or an index, what the tabbed frame
 * shows and keeps. The free functions hold no state: what must last between calls, the list of
 * out-of-sight keys and the last tap time, comes in by reference and is updated in place.
 * FullscreenCloseWait does keep state, a polling timer that hands over to a one-shot timer for the
 * closing step.
 */
#include "ui/desktop/widgets/tab_rules.h"

#include <algorithm>

namespace quillmar::desktop {

namespace {

bool hasTab(const std::vector<TabInfo>& tabs, const QString& key) {
    return std::any_of(tabs.begin(), tabs.end(), [&](const TabInfo& tab) { return tab.key == key; });
}

}  // namespace

bool isMainLike(DesktopTabType type) {
    return type == DesktopTabType::main || type == DesktopTabType::cm || type == DesktopTabType::install;
}

bool hasBarDivider(DesktopTabType type) { return type == DesktopTabType::main || type == DesktopTabType::install; }

int tabHeight(DesktopTabType type) { return hasBarDivider(type) ? 27 : 28; }

bool stripShowsTabs(DesktopTabType type, int tabCount) {
    // Install hides its tabs at any count, main only at exactly one.
    if (type == DesktopTabType::install) {
        return false;
    }
    return !(type == DesktopTabType::main && tabCount == 1);
}

// With tab 2 selected, the dividers after tabs 1 and 2 are hidden, so the selected tab has none on
// either side; those after 0 and 3 stay.
bool dividerShown(int index, int selected) { return index != selected && index + 1 != selected; }

bool showTabDropdown(DesktopTabType type, int tabCount) {
    switch (type) {
        case DesktopTabType::remoteScreen:
        case DesktopTabType::fileTransfer:
        case DesktopTabType::viewCamera:
        case DesktopTabType::portForward:
        case DesktopTabType::cm:
            return tabCount >= 2;
        case DesktopTabType::main:
        case DesktopTabType::install:
            break;
    }
    return false;
}

PageCacheStep pageCacheStep(DesktopTabType type, int tabCount, int cachedPages) {
    if (type == DesktopTabType::cm) {
        return PageCacheStep::rebuild;
    }
    if (tabCount == cachedPages) {
        return PageCacheStep::keep;
    }
    // Three cached pages and four tabs append one page; three and five, or three and two, rebuild.
    // An empty cache is rebuilt even for the first tab.
    if (cachedPages > 0 && tabCount == cachedPages + 1) {
        return PageCacheStep::appendLast;
    }
    return PageCacheStep::rebuild;
}

bool reportTabVisibility(QStringList& invisibleKeys, const QString& key, double visibleFraction,
                         const std::vector<TabInfo>& tabs) {
    // Compared at the end, so an added key and pruned keys both count as a change.
    const QStringList before = invisibleKeys;
    if (visibleFraction < kVisibleEnough) {
        if (!invisibleKeys.contains(key)) {
            invisibleKeys.append(key);
        }
        // Runs after the append, so a reported key that no tab has is dropped again at once.
        invisibleKeys.removeIf([&](const QString& k) { return !hasTab(tabs, k); });
    } else {
        invisibleKeys.removeAll(key);
    }
    return invisibleKeys != before;
}

QStringList existingInvisibleTabs(const QStringList& invisibleKeys, const std::vector<TabInfo>& tabs) {
    QStringList keys;
    for (const QString& key : invisibleKeys) {
        if (hasTab(tabs, key)) {
            keys.append(key);
        }
    }
    return keys;
}

bool isDoubleTap(std::optional<std::int64_t>& lastTapTime, std::int64_t nowMs, int doubleClickMs) {
    // The first tap finds no earlier time and is never a double. With a limit of 400 ms, taps at
    // 1000, 1300 and 1800 give false, true, false.
    const bool doubleTap = lastTapTime && nowMs - *lastTapTime < doubleClickMs;
    lastTapTime = nowMs;
    return doubleTap;
}

FullscreenCloseWait::FullscreenCloseWait(utils::Timers& timers) : m_poll(timers), m_close(timers) {}

void FullscreenCloseWait::start(std::function<bool()> stillFullscreen, std::function<void()> closeStep) {
    m_count = 0;
    // Cancels a close still pending from an earlier start, which would otherwise run during the
    // new wait.
    m_close.stop();
    m_poll.startPeriodic(
        kPollMs, [this, stillFullscreen = std::move(stillFullscreen), closeStep = std::move(closeStep)]() mutable {
            ++m_count;
            // The count goes up before this test, so the 30th ask has 30 < 30 and moves on even if
            // the window is still full screen.
            if (stillFullscreen() && m_count < kMaxPolls) {
                return;
            }
            // The close step outlives this callback, which stopping the timer destroys.
            m_close.startOnce(kCloseDelayMs, std::move(closeStep));
            m_poll.stop();
        });
}

}  // namespace quillmar::desktop
