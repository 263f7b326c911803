#pragma once

#include <QColor>
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "host/api/host_services.h"
#include "ui/common/shell_context.h"
#include "ui/common/window_frame.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/desktop/widgets/tab_rules.h"
#include "ui/desktop/widgets/tab_strip.h"
#include "ui/models/state_model.h"
#include "ui/utils/multi_window_manager.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar::common {
class ShellWindow;
}

namespace quillmar::desktop {

class WindowActionPanel;

// What the tabbed frame reaches of its window: the window's context and state, the host's
// window service with this window's id (0 in a main, connection-manager or install process),
// its multi-window manager and frame store, the kind of a session window, and the time of the
// last tap on a title bar of this window's run.
struct TabFrameWindow {
    common::ShellContext& context;
    state_model::StateGlobal& state;
    host_api::WindowService& windows;
    host_api::WindowId windowId = 0;
    utils::QuillmarMultiWindowManager& manager;
    std::shared_ptr<common::WindowFrameControl> frames;
    std::optional<utils::WindowType> windowType;  // session windows only
    std::optional<std::int64_t>& lastTapTime;

    // The frame's view of a running window.
    static TabFrameWindow of(common::ShellWindow& shell);
};

struct DesktopTabOptions {
    QWidget* tail = nullptr;   // placed in the window-action panel
    bool showMaximize = true;  // a double tap on the bar toggles maximise
    std::function<QWidget*(QWidget* pageArea)> pageViewBuilder;
    TabBuilder tabBuilder;
    LabelGetter labelGetter;
    std::optional<int> maxLabelWidth;
    std::optional<QColor> selectedBorderColor;
    // Asked before a session window closes; false keeps it open.
    std::function<QCoro::Task<std::optional<bool>>()> onWindowCloseButton;
};

// The free part of the title bar: the 78-px gap and the tab strip. A tap on it (not on a tab)
// counts towards a double click; a drag moves the window.
class TitleArea : public QWidget {
  public:
    TitleArea(std::function<void()> onTap, std::function<void()> onDragStart, std::function<void()> onDragEnd,
              QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> m_onTap;
    std::function<void()> m_onDragStart;
    std::function<void()> m_onDragEnd;
    std::optional<QPoint> m_pressedAt;
    bool m_dragging = false;
};

// The tabbed frame of every window: the title bar (tabs, window actions) above the page of the
// selected tab. The bar is 28 px high and hidden while the window is in full screen. The frame
// follows the window's events: it keeps StateGlobal's maximised, minimised and focused flags,
// saves the window's frame 1 s after the last move or resize, and closes the window its own way
// (a main-like window is hidden; a session window asks its page, clears its tabs, hides and tells
// the main window).
class DesktopTab : public QWidget {
  public:
    static constexpr int kBarHeight = 28;
    static constexpr int kSaveFrameDelayMs = 1000;
    static constexpr int kReadMaximizedDelayMs = 500;

    DesktopTab(TabFrameWindow window, DesktopTabController& controller, DesktopTabOptions options = {},
               QWidget* parent = nullptr);
    ~DesktopTab() override;

    DesktopTabController& controller() { return m_controller; }
    const utils::Observable<QStringList>& invisibleTabKeys() const { return m_invisibleTabKeys; }
    TabStrip* strip() const { return m_strip; }
    TitleArea* titleArea() const { return m_titleArea; }
    WindowActionPanel* actionPanel() const { return m_panel; }
    QWidget* barRegion() const { return m_barRegion; }
    QStackedWidget* pageArea() const { return m_pages; }
    // The pages the page area holds, in order.
    const std::vector<QPointer<QWidget>>& pageCache() const { return m_cache; }
    bool isMainWindow() const { return isMainLike(m_controller.tabType()); }
    const FullscreenCloseWait& closeWait() const { return m_closeWait; }

    // A tap on the free bar area (what a click there does).
    void tapTitle();

    // The session windows' label getter: a peer's alias or id, with its host name.
    static LabelGetter tablabelGetter(common::ShellCore& core);

  private:
    void syncPages();
    void showPage(int index);
    void onWindowEvent(host_api::WindowEvent event);
    void readMaximized();
    void setMaximized(bool value);
    void saveFrame();
    QCoro::Task<> onWindowClose();
    QCoro::Task<> closeMainLike();
    QCoro::Task<> closeSessionWindow();
    void sessionClose();
    bool tapHandled() const;

    TabFrameWindow m_window;
    DesktopTabController& m_controller;
    DesktopTabOptions m_options;
    utils::Observable<QStringList> m_invisibleTabKeys;
    QWidget* m_barRegion = nullptr;
    TitleArea* m_titleArea = nullptr;
    TabStrip* m_strip = nullptr;
    WindowActionPanel* m_panel = nullptr;
    QStackedWidget* m_pages = nullptr;
    std::vector<QPointer<QWidget>> m_cache;
    utils::ScopedTimer m_saveFrame;
    utils::ScopedTimer m_readMaximized;
    utils::ScopedTimer m_nextFrame;
    FullscreenCloseWait m_closeWait;
    host_api::Subscription m_events;
    utils::Observable<DesktopTabState>::Subscription m_stateSubscription;
    utils::Observable<int>::Subscription m_pageSubscription;
};

// The window operations of the title bar, for the frame's window.
namespace tabbar_widget {

// Maximises the window, or restores it when it is maximised; answers the new maximised state.
bool toggleMaximize(const TabFrameWindow& window);
// The system no longer moves the window by dragging its background.
void setMovable(const TabFrameWindow& window);
// Hands the pointer's drag to the system, which moves the window with it.
void startDragging(const TabFrameWindow& window);

}  // namespace tabbar_widget

}  // namespace quillmar::desktop
