/*
 * Builds the tabbed frame of a window and runs that window's life from it: a title bar above a
 * stack of pages. The controller's state drives syncPages, which refills the stack from a page
 * cache, and its page index drives showPage. Host window events come in through onWindowEvent,
 * which updates the shared window state, arms the delayed save of the window's frame and starts
 * the closing coroutines. Pointer input on the free bar goes through TitleArea, which turns a
 * press into either a tap or a drag. Closing can suspend, so the coroutines check that the frame
 * still exists before they touch it again.
 */
#include "ui/desktop/widgets/tabbar_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/divider.h"
#include "ui/common/window_names.h"
#include "ui/desktop/pages/desktop_tab_page.h"
#include "ui/desktop/widgets/window_action_panel.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kLogTarget = "ui::tabs";

// Null when the tab has no page or its page is not a widget. The cache stores that null as it is,
// and syncPages skips it when it fills the stack.
QWidget* pageOf(const TabInfo& tab) { return qobject_cast<QWidget*>(tab.page.data()); }

// The main window keeps the set of shown windows; a hidden session window leaves it.
QCoro::Task<> tellMainWindowHidden(utils::QuillmarMultiWindowManager& manager, QJsonObject argument) {
    // The argument is taken by value so that it lives in the coroutine's own frame; the caller's
    // local is gone by the time a suspended call resumes. The manager is a reference and must
    // outlive the call.
    co_await manager.call(utils::WindowType::Main, QStringLiteral("hide"), argument);
}

}  // namespace

namespace tabbar_widget {

bool toggleMaximize(const TabFrameWindow& window) {
    // Asks the host for the real state rather than reading StateGlobal. The answer returned is the
    // state just asked for; it is not read back from the window.
    if (window.windows.isMaximized(window.windowId)) {
        window.windows.unmaximize(window.windowId);
        return false;
    }
    window.windows.maximize(window.windowId);
    return true;
}

// Passes false on each call; the title area runs it when a drag ends.
void setMovable(const TabFrameWindow& window) { window.windows.setMovable(window.windowId, false); }

void startDragging(const TabFrameWindow& window) { window.windows.startDragging(window.windowId); }

}  // namespace tabbar_widget

// The three callbacks must be set: they are called without a check, and an empty std::function
// throws.
TitleArea::TitleArea(std::function<void()> onTap, std::function<void()> onDragStart, std::function<void()> onDragEnd,
                     QWidget* parent)
    : QWidget(parent),
      m_onTap(std::move(onTap)),
      m_onDragStart(std::move(onDragStart)),
      m_onDragEnd(std::move(onDragEnd)) {
    setObjectName(QStringLiteral("titleArea"));
}

void TitleArea::mousePressEvent(QMouseEvent* event) {
    // Accepting keeps the press from going on to the parent widget.
    event->accept();
    if (event->button() == Qt::LeftButton) {
        m_pressedAt = event->position().toPoint();
        // Also clears a drag whose release did not reach this widget, which can happen once the
        // system has taken over the pointer.
        m_dragging = false;
    }
}

void TitleArea::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // Without a left press that began here there is nothing to measure from, and a drag already
    // reported must not be reported again.
    if (!m_pressedAt || m_dragging || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // The distance is the sum of both axes, so with a drag distance of 10 a move by (6, 4) starts
    // a drag and a move by (5, 4) still counts as a tap.
    if ((event->position().toPoint() - *m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Set before the callback, so that a move delivered while the callback runs returns early
        // above.
        m_dragging = true;
        m_onDragStart();
    }
}

void TitleArea::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Releasing another button leaves a left press in progress as it is.
    if (event->button() != Qt::LeftButton || !m_pressedAt) {
        return;
    }
    m_pressedAt.reset();
    // The press and the drag flag are both cleared before the callback runs, so it finds the area
    // ready for the next press. A press ends in a tap or in a drag end, not in both.
    if (std::exchange(m_dragging, false)) {
        m_onDragEnd();
    } else {
        m_onTap();
    }
}

// The order matters: the bar and the page stack are built first, then the observers are attached,
// since syncPages and showPage use m_pages and the bar's observer uses m_barRegion.
DesktopTab::DesktopTab(TabFrameWindow window, DesktopTabController& controller, DesktopTabOptions options,
                       QWidget* parent)
    : QWidget(parent),
      m_window(std::move(window)),
      m_controller(controller),
      m_options(std::move(options)),
      m_saveFrame(m_window.context.timers),
      m_readMaximized(m_window.context.timers),
      m_nextFrame(m_window.context.timers),
      m_closeWait(m_window.context.timers) {
    setObjectName(QStringLiteral("desktopTab"));
    const DesktopTabType type = controller.tabType();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The region holds both the bar and its divider, so hiding it for full screen takes the two
    // away together.
    m_barRegion = new QWidget;
    m_barRegion->setObjectName(QStringLiteral("tabBarRegion"));
    m_barRegion->setFixedHeight(kBarHeight);
    auto* barColumn = new QVBoxLayout(m_barRegion);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(0);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("tabBar"));
    bar->setFixedHeight(tabHeight(type));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(kActionPanelGap);

    m_titleArea = new TitleArea([this] { tapTitle(); }, [this] { tabbar_widget::startDragging(m_window); },
                                [this] { tabbar_widget::setMovable(m_window); });
    auto* titleRow = new QHBoxLayout(m_titleArea);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(0);
    titleRow->addSpacing(kTitleGapWidth);
    // The strip and the action panel are both given m_invisibleTabKeys.
    m_strip = new TabStrip(m_window.context, controller,
                           TabLook{.labelGetter = m_options.labelGetter,
                                   .tabBuilder = m_options.tabBuilder,
                                   .maxLabelWidth = m_options.maxLabelWidth,
                                   .selectedBorderColor = m_options.selectedBorderColor},
                           m_invisibleTabKeys);
    titleRow->addWidget(m_strip, 0, Qt::AlignBottom);
    // The stretch pushes the tabs to the left while the empty rest still belongs to the title
    // area, so it takes taps and drags.
    titleRow->addStretch(1);
    barRow->addWidget(m_titleArea, 1);
    m_panel =
        new WindowActionPanel(m_window.context, controller, m_options.tail, m_invisibleTabKeys, m_options.labelGetter);
    barRow->addWidget(m_panel, 0);
    barColumn->addWidget(bar);
    if (hasBarDivider(type)) {
        barColumn->addWidget(new widgets::Divider(m_window.context, QStringLiteral("tabBarDivider")));
    }
    column->addWidget(m_barRegion);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("tabPages"));
    // Paints black behind a remote screen, so the parts its page leaves uncovered do not show the
    // theme's background.
    if (type == DesktopTabType::remoteScreen) {
        m_pages->setStyleSheet(QStringLiteral("QStackedWidget#tabPages { background: black; }"));
        m_pages->setAutoFillBackground(true);
        QPalette black = m_pages->palette();
        black.setColor(QPalette::Window, Qt::black);
        m_pages->setPalette(black);
    }
    // A builder's widget goes into the column in place of m_pages, so it has to contain m_pages
    // for the pages to be seen. A null answer falls back to the bare stack.
    QWidget* pageView = m_options.pageViewBuilder ? m_options.pageViewBuilder(m_pages) : m_pages;
    column->addWidget(pageView ? pageView : m_pages, 1);

    // The present value is applied by hand; the binding then follows later changes.
    m_barRegion->setVisible(m_window.state.showTabBar.value());
    m_window.state.showTabBar.bind(this, [this](bool shown) { m_barRegion->setVisible(shown); });
    m_stateSubscription = controller.state.subscribe([this](const DesktopTabState&) { syncPages(); });
    m_pageSubscription = controller.page.subscribe([this](int index) { showPage(index); });
    // Takes in the tabs the controller already held before this frame subscribed.
    syncPages();

    m_events = m_window.windows.addEventListener(m_window.windowId,
                                                 [this](host_api::WindowEvent event) { onWindowEvent(event); });
    m_readMaximized.startOnce(kReadMaximizedDelayMs, [this] { readMaximized(); });
}

// The listener's callback captures this, so it is dropped before the members are torn down.
DesktopTab::~DesktopTab() { m_events.reset(); }

void DesktopTab::syncPages() {
    const auto& tabs = m_controller.state.value().tabs;
    const int count = static_cast<int>(tabs.size());
    // The tab type, the number of tabs and the number of cached pages decide how much of the cache
    // is redone.
    switch (pageCacheStep(m_controller.tabType(), count, static_cast<int>(m_cache.size()))) {
        case PageCacheStep::keep:
            break;
        case PageCacheStep::appendLast:
            // Takes only the newest tab's page; the entries before it keep their place. This needs
            // at least one tab, as back() on an empty list is undefined.
            m_cache.emplace_back(pageOf(tabs.back()));
            break;
        case PageCacheStep::rebuild:
            m_cache.clear();
            for (const TabInfo& tab : tabs) {
                m_cache.emplace_back(pageOf(tab));
            }
            break;
    }
    // The stack holds the cached pages in order; a page that left the cache and no tab has any
    // more is gone for good.
    std::vector<QWidget*> previous;
    // Index 0 is taken each time because the rest move down after a removal. removeWidget neither
    // deletes the page nor changes its parent, so the old pages are collected and settled below.
    while (m_pages->count() > 0) {
        QWidget* page = m_pages->widget(0);
        m_pages->removeWidget(page);
        previous.push_back(page);
    }
    // An entry is null when its tab had no widget or the page was deleted elsewhere, so the stack
    // can be shorter than the cache.
    for (const QPointer<QWidget>& page : m_cache) {
        if (page) {
            m_pages->addWidget(page);
        }
    }
    for (QWidget* page : previous) {
        // Three outcomes: a cached page is back in the stack and stays; one that left the cache
        // but still belongs to a tab is just hidden, so a later rebuild can bring it back; one
        // that has neither is deleted.
        const bool cached = std::any_of(m_cache.begin(), m_cache.end(), [&](const auto& p) { return p == page; });
        const bool held = std::any_of(tabs.begin(), tabs.end(), [&](const TabInfo& t) { return pageOf(t) == page; });
        if (cached) {
            continue;
        }
        page->hide();
        if (!held) {
            // Deferred, because the change of tabs may have started in code of this very page that
            // is still running.
            page->deleteLater();
        }
    }
    // Emptying and refilling the stack loses its current index, so the controller's selection is
    // applied again.
    showPage(m_controller.page.value());
}

void DesktopTab::showPage(int index) {
    // With three pages, index 5 shows page 2 and index -1 shows page 0. An empty stack is left
    // alone, since std::clamp is undefined when its upper bound, here -1, is below its lower one.
    if (m_pages->count() > 0) {
        m_pages->setCurrentIndex(std::clamp(index, 0, m_pages->count() - 1));
    }
}

LabelGetter DesktopTab::tablabelGetter(common::ShellCore& core) {
    // The getter keeps a reference to the core and must not outlive it.
    return [&core](const QString& peerId) { return common::tablabelGetter(core, peerId); };
}

bool DesktopTab::tapHandled() const {
    if (!m_options.showMaximize) {
        return false;
    }
    common::ShellCore& core = m_window.context.core;
    // On the home page of an incoming-only build a double tap does not maximise the window.
    return !(core.isIncomingOnly() && isInHomePage(m_window.context));
}

void DesktopTab::tapTitle() {
    // Returns before lastTapTime is looked at, so a tap that is not handled has no part in a
    // double tap.
    if (!tapHandled()) {
        return;
    }
    common::ShellContext& context = m_window.context;
    if (isDoubleTap(m_window.lastTapTime, context.timers.nowMs(), context.core.getDoubleClickTime())) {
        // The state is updated at once from the toggle's answer, without waiting for the window's
        // own event.
        m_window.state.setMaximized(tabbar_widget::toggleMaximize(m_window));
    }
}

// Runs once, 500 ms after construction, and brings the flag in line with a window whose maximised
// state was set without an event reaching this frame.
void DesktopTab::readMaximized() {
    const bool maximized = m_window.windows.isMaximized(m_window.windowId);
    if (!isMainWindow()) {
        VORN_DEBUG(kLogTarget, "isMaximized {}", maximized);
    }
    if (maximized != m_window.state.isMaximized.value()) {
        // The value read above is captured and applied in a later turn of the event loop, not
        // within this call.
        m_nextFrame.startOnce(0, [this, maximized] {
            m_window.state.setMaximized(maximized);
            update();
        });
    }
}

// The path for maximise and unmaximise events: besides the flag it arms a save, since the window's
// frame has changed too.
void DesktopTab::setMaximized(bool value) {
    m_window.state.setMaximized(value);
    m_saveFrame.startOnce(kSaveFrameDelayMs, [this] { saveFrame(); });
    update();
}

void DesktopTab::saveFrame() {
    common::ShellCore& core = m_window.context.core;
    // The main window is saved without an id. Other windows need both a type and a nonzero id, so
    // a connection-manager or install window, whose id is 0, saves nothing.
    if (m_controller.tabType() == DesktopTabType::main) {
        utils::spawn(common::saveWindowPosition(core, m_window.frames, utils::WindowType::Main, std::nullopt),
                     "save window position");
    } else if (m_window.windowType && m_window.windowId != 0) {
        utils::spawn(common::saveWindowPosition(core, m_window.frames, *m_window.windowType,
                                                static_cast<int>(m_window.windowId)),
                     "save window position");
    }
}

void DesktopTab::onWindowEvent(host_api::WindowEvent event) {
    state_model::StateGlobal& state = m_window.state;
    switch (event) {
        case host_api::WindowEvent::Move:
        case host_api::WindowEvent::Resize:
            // Further events arm the same timer again, so moves at 0, 300 and 700 ms lead to one
            // save at 1700 ms.
            m_saveFrame.startOnce(kSaveFrameDelayMs, [this] { saveFrame(); });
            break;
        case host_api::WindowEvent::Maximize:
            state.isMinimized = false;
            setMaximized(true);
            break;
        case host_api::WindowEvent::Unmaximize:
            state.isMinimized = false;
            setMaximized(false);
            break;
        case host_api::WindowEvent::Minimize:
            state.isMinimized = true;
            // Goes to the state directly rather than through this class's setMaximized, so
            // minimising arms no save.
            state.setMaximized(false);
            break;
        case host_api::WindowEvent::Focus:
            state.isFocused.set(true);
            break;
        case host_api::WindowEvent::Blur:
            state.isFocused.set(false);
            break;
        case host_api::WindowEvent::Close:
            // The handler cannot wait for a coroutine, so the closing runs on its own after the
            // handler returns.
            utils::spawn(onWindowClose(), "close window");
            break;
        case host_api::WindowEvent::EnterFullScreen:
        case host_api::WindowEvent::LeaveFullScreen:
            // The session pages follow full screen.
            break;
    }
}

QCoro::Task<> DesktopTab::onWindowClose() {
    if (isMainWindow()) {
        co_await closeMainLike();
    } else {
        co_await closeSessionWindow();
    }
}

QCoro::Task<> DesktopTab::closeMainLike() {
    // The frame can be destroyed while the coroutine is suspended; this pointer turns null then.
    QPointer<DesktopTab> self(this);
    host_api::WindowService& windows = m_window.windows;
    const host_api::WindowId id = m_window.windowId;
    if (m_window.manager.activeWindows().count(0) != 0) {
        co_await m_window.manager.unregisterActiveWindow(0);
        // The last active window gone, the main window may have closed with everything in it.
        if (!self) {
            co_return;
        }
    }
    if (windows.isFullScreen(id)) {
        windows.setFullScreen(id, false);
        // Hiding waits until the host reports that full screen has ended. The lambdas hold the
        // service and the id instead of this.
        m_closeWait.start([&windows, id] { return windows.isFullScreen(id); }, [&windows, id] { windows.hide(id); });
        co_return;
    }
    windows.hide(id);
}

QCoro::Task<> DesktopTab::closeSessionWindow() {
    QPointer<DesktopTab> self(this);
    if (m_options.onWindowCloseButton) {
        const std::optional<bool> answer = co_await m_options.onWindowCloseButton();
        // Only an explicit false keeps the window open: an empty answer compares unequal to false
        // and lets the closing go on. The frame may also have gone while the question was open.
        if (!self || answer == false) {
            co_return;
        }
    }
    host_api::WindowService& windows = m_window.windows;
    const host_api::WindowId id = m_window.windowId;
    if (windows.isFullScreen(id)) {
        windows.setFullScreen(id, false);
        // The shared state is updated here as well as the host window, before the wait begins.
        m_window.state.setFullscreen(false, false);
        m_closeWait.start([&windows, id] { return windows.isFullScreen(id); }, [this] { sessionClose(); });
        co_return;
    }
    sessionClose();
}

// The tabs are cleared first, then the window is hidden, and the main window is told last, without
// waiting for its reply.
void DesktopTab::sessionClose() {
    if (m_controller.length() > 0) {
        VORN_DEBUG(kLogTarget, "close not empty multiwindow from taskbar");
        m_controller.clear();
    }
    m_window.windows.hide(m_window.windowId);
    const QJsonObject argument{{QStringLiteral("id"), static_cast<qint64>(m_window.windowId)}};
    utils::spawn(tellMainWindowHidden(m_window.manager, argument), "hide window");
}

}  // namespace quillmar::desktop
