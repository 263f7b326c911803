#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/utils/timer.h"

// The rules of the tabbed window frame that need no widget: sizes by window kind, which tabs
// and dividers show, the bookkeeping of tabs scrolled out of sight, the title bar's double-click
// timing and the wait for a window to leave full screen before it closes.
namespace quillmar::desktop {

inline constexpr int kTitleGapWidth = 78;  // the empty start of the bar, where the window controls sit
inline constexpr int kActionPanelGap = 10;
inline constexpr int kTabIconSize = 18;
inline constexpr int kDefaultMaxLabelWidth = 200;
inline constexpr double kVisibleEnough = 0.75;

// Main, connection manager and install page: their window operations stay in their process and
// closing them only hides them.
bool isMainLike(DesktopTabType type);
// Main and install: a bar of 27 px over a 1-px line; every other window 28 px without a line.
bool hasBarDivider(DesktopTabType type);
int tabHeight(DesktopTabType type);
// The strip shows no tab at all in a main or install window with a single tab.
bool stripShowsTabs(DesktopTabType type, int tabCount);
// The divider after tab `index` shows unless that tab or the next one is selected.
bool dividerShown(int index, int selected);
// The drop-down of hidden tabs is offered in session and connection-manager windows of two tabs or more.
bool showTabDropdown(DesktopTabType type, int tabCount);

// What the page area does with its cached pages when the tabs change.
enum class PageCacheStep { keep, appendLast, rebuild };
// The connection manager always rebuilds; the others keep the cache while it has one page per
// tab, append the last tab's page when exactly one tab came, and rebuild otherwise.
PageCacheStep pageCacheStep(DesktopTabType type, int tabCount, int cachedPages);

// A tab reported `visibleFraction` of itself visible: below 0.75 its key joins `invisibleKeys`
// (and keys of tabs that are gone leave it), otherwise its key leaves. Answers whether the list
// changed.
bool reportTabVisibility(QStringList& invisibleKeys, const QString& key, double visibleFraction,
                         const std::vector<TabInfo>& tabs);
// The keys of `invisibleKeys`, in that order, that a tab still has.
QStringList existingInvisibleTabs(const QStringList& invisibleKeys, const std::vector<TabInfo>& tabs);

// The double-click rule of the title bar: a tap within the system's double-click time of the
// previous tap (strictly less) toggles maximise; every tap becomes the previous one.
// `lastTapTime` lives as long as the window's run.
bool isDoubleTap(std::optional<std::int64_t>& lastTapTime, std::int64_t nowMs, int doubleClickMs);

// Waits for a window to leave full screen before closing it: asks every 30 ms, at most 30
// times, and 700 ms after the first "no" (or the 30th ask) runs the close step once. Starting
// again restarts the count; destroying it cancels everything that has not run.
class FullscreenCloseWait {
  public:
    static constexpr int kPollMs = 30;
    static constexpr int kMaxPolls = 30;
    static constexpr int kCloseDelayMs = 700;

    explicit FullscreenCloseWait(utils::Timers& timers = utils::Timers::process());

    void start(std::function<bool()> stillFullscreen, std::function<void()> closeStep);
    bool polling() const { return m_poll.active(); }
    int polls() const { return m_count; }

  private:
    utils::ScopedTimer m_poll;
    utils::ScopedTimer m_close;
    int m_count = 0;
};

}  // namespace quillmar::desktop
