#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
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
    std::function<void()> onTabCloseButton;  // run instead of removing the tab when its close button is pressed
    std::function<void()> onTap;             // run after a click selected the tab
    // The content shown while the tab is selected. The tab view shows and owns it; the
    // controller never touches it.
    QPointer<QObject> page;
};

struct DesktopTabState {
    std::vector<TabInfo> tabs;
    int selected = 0;
};

// What the tabs reach of a session page: a remote-desktop or camera page implements it beside
// its widget base, so a window can find the tab that shows a peer's display.
class SessionTabPage {
  public:
    virtual ~SessionTabPage() = default;
    virtual bool isViewCamera() const = 0;
    // The display the session shows (its peer record's current display); absent before it knows.
    virtual std::optional<int> currentDisplay() const = 0;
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
    // Removes every tab without reporting it; the selection index stays as it was.
    void clear();
    // Selects the first tab with `key`, reporting the selection; false when no tab has it.
    bool jumpToByKey(const QString& key);
    // Selects the first tab of `key` whose remote-desktop (or, with `isCamera`, camera) page
    // shows `display`; false when none does.
    bool jumpToByKeyAndDisplay(const QString& key, int display, bool isCamera = false);
    // The page of the first tab with `key`, or null.
    QObject* widget(const QString& key) const;

    int length() const { return static_cast<int>(state.value().tabs.size()); }
    // Expires when the controller is destroyed: coroutines check it after each wait.
    std::weak_ptr<const void> lifetime() const { return m_alive; }
    DesktopTabType tabType() const { return m_tabType; }

    utils::Observable<DesktopTabState> state;
    // The page the page view and the strip show: follows each selection 100 ms later, and
    // notifies on every such step, also when the index stays the same.
    utils::Observable<int> page{0};
    std::function<void(int index, const QString& key)> onRemoved;
    std::function<void(const QString& key)> onSelected;

  private:
    DesktopTabType m_tabType;
    bool m_singleDirectionBuild;  // incoming-only or outgoing-only: every selection reports itself
    utils::Timers& m_timers;
    std::vector<utils::Timers::Id> m_pendingJumps;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

}  // namespace quillmar::desktop
