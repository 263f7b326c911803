#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar::desktop {

enum class DesktopTabType { main, cm, remoteScreen, fileTransfer, viewCamera, portForward, install };

// One tab of a window.
struct TabInfo {
    QString key;  // unique within its window: a peer id, or "Settings"
    QString label;
    QString selectedIcon;  // icon names, drawn by the tab bar
    QString unselectedIcon;
    bool closable = true;
    std::function<void()> onTabCloseButton;  // session tabs ask before closing
    std::function<void()> onClose;
    // The content shown while the tab is selected. The tab view shows and owns it; the
    // controller never touches it.
    QPointer<QObject> page;
};

struct DesktopTabState {
    std::vector<TabInfo> tabs;
    int selected = 0;
};

// A window's tabs and their selection; the only way to add, select and remove a tab. The tab
// strip and page view draw from `state` and follow a selection 100 ms later through `page`.
class DesktopTabController {
  public:
    DesktopTabController(DesktopTabType tabType, bool singleDirectionBuild,
                         utils::Timers& timers = utils::Timers::process());
    ~DesktopTabController();
    DesktopTabController(const DesktopTabController&) = delete;
    DesktopTabController& operator=(const DesktopTabController&) = delete;

    // Adds a tab, or selects the tab that has its key already.
    void add(TabInfo tab);
    // Selects the tab at `index`; false for a negative index.
    bool jumpTo(int index, bool callOnSelected = true);
    // Removes the tab with `key`, or the selected tab when no key is given.
    void closeBy(const std::optional<QString>& key = std::nullopt);
    // Removes the tab at `index` and selects another.
    void remove(int index);

    int length() const { return static_cast<int>(state.value().tabs.size()); }
    DesktopTabType tabType() const { return m_tabType; }

    utils::Observable<DesktopTabState> state;
    // The page the page view and the strip show: follows each selection 100 ms later.
    utils::Observable<int> page{0};
    std::function<void(int index, const QString& key)> onRemoved;
    std::function<void(const QString& key)> onSelected;

  private:
    DesktopTabType m_tabType;
    bool m_singleDirectionBuild;  // incoming-only or outgoing-only: every selection reports itself
    utils::Timers& m_timers;
    std::vector<utils::Timers::Id> m_pendingJumps;
};

}  // namespace quillmar::desktop
