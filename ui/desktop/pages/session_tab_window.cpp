/*
 * Runs a window whose tabs hold sessions, with one page per peer id. The setup step builds the tab
 * controller and frame, opens a first tab from the launch values, then installs the handler for
 * calls from other windows; that handler opens further tabs itself and looks up the remaining
 * calls in a static table. The controller is the shared centre: its callbacks keep the title, the
 * unread count and the number of open sessions in step, and start hiding the window once its last
 * tab is removed. Much of the work is asynchronous, so code that resumes after a wait first checks
 * that the instance, and often the window, still exists.
 */
#include "ui/desktop/pages/session_tab_window.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>
#include <QToolTip>

#include <exception>
#include <stdexcept>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/options.h"
#include "ui/common/shared_state.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/common_views.h"
#include "ui/common/widgets/small_views.h"
#include "ui/common/window_frame.h"
#include "ui/common/window_helpers.h"
#include "ui/common/window_names.h"
#include "ui/common/window_session_shell.h"
#include "ui/desktop/pages/tab_window_frame.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/close_confirm_dialog.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/desktop/widgets/remote_toolbar_state.h"
#include "ui/desktop/widgets/tabbar_widget.h"
#include "ui/models/cursor_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/peer_info.h"
#include "ui/models/remote_window_coords.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kTarget = "ui::session_tab_window";
constexpr int kConnectionIconSize = 18;

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

// One window call: its name, whether the remote count follows it, and what it does.
struct SessionTabWindow::MethodRow {
    const char* name;
    bool updatesCount;
    // Takes the window as a parameter because the rows are static and shared by the windows of
    // this class; nothing of a particular window may be captured here.
    std::function<QCoro::Task<QJsonValue>(SessionTabWindow&, QJsonValue)> run;
};

// Built once on first use. The lambdas capture nothing, so a suspended call depends on its
// parameters and not on a closure. The method that opens a new session is absent because its name
// varies with the kind of window; handleMethod compares it before searching here.
const std::vector<SessionTabWindow::MethodRow>& SessionTabWindow::methodTable() {
    using Run = std::function<QCoro::Task<QJsonValue>(SessionTabWindow&, QJsonValue)>;
    // Accepts the call and replies with a JSON null, so a row using it has no effect beyond its
    // count update.
    static const auto nothing = Run([](SessionTabWindow&, QJsonValue) -> QCoro::Task<QJsonValue> { co_return {}; });
    // clang-format off
    static const std::vector<MethodRow> table = {
        {"disable_grab_keyboard", true, nothing},
        {"onDestroy", true, [](SessionTabWindow& w, QJsonValue) -> QCoro::Task<QJsonValue> {
             w.m_controller->clear();
             co_return {};
         }},
        {"rebuild", true, [](SessionTabWindow& w, QJsonValue) -> QCoro::Task<QJsonValue> {
             common::reloadCurrentWindow(w.m_instance);
             co_return {};
         }},
        {"active_session", false, [](SessionTabWindow& w, QJsonValue arg) -> QCoro::Task<QJsonValue> {
             // The reply tells the caller whether this window has the peer's tab. The window is
             // raised only on a hit, and the reply does not wait for that.
             const bool found = w.m_controller->jumpToByKey(arg.toString());
             if (found) utils::spawn(common::windowOnTop(w.m_instance, w.windowId()), "windowOnTop");
             co_return found;
         }},
        {"active_display_session", false, [](SessionTabWindow& w, QJsonValue arg) -> QCoro::Task<QJsonValue> {
             const QJsonObject request = callObject(arg);
             // The argument is an object with "id" and "display". A missing display reads as 0,
             // since toInt falls back to 0. The last argument says whether this is a camera
             // window.
             const bool found = w.m_controller->jumpToByKeyAndDisplay(
                 request.value(QStringLiteral("id")).toString(), request.value(QStringLiteral("display")).toInt(),
                 w.m_kind.tabType == DesktopTabType::viewCamera);
             if (found) utils::spawn(common::windowOnTop(w.m_instance, w.windowId()), "windowOnTop");
             co_return found;
         }},
        {"get_remote_list", false, [](SessionTabWindow& w, QJsonValue) -> QCoro::Task<QJsonValue> {
             // Keys are joined by commas, so tabs 111 and 222 give "111,222"; a window without
             // tabs gives an empty string.
             QStringList keys;
             for (const TabInfo& tab : w.m_controller->state.value().tabs) keys.append(tab.key);
             co_return keys.join(QLatin1Char(','));
         }},
        {"get_session_id_list", false, [](SessionTabWindow& w, QJsonValue) -> QCoro::Task<QJsonValue> {
             // A comma joins a key to its session id and a semicolon separates the pairs, as in
             // "111,<uuid>;222,<uuid>". A tab whose widget is not a session page is left out, so
             // this list can be shorter than the plain key list.
             QStringList pairs;
             for (const TabInfo& tab : w.m_controller->state.value().tabs)
                 if (const SessionPageBase* page = w.page(tab.key))
                     pairs.append(tab.key + QLatin1Char(',') + page->sessionId().toString(QUuid::WithoutBraces));
             co_return pairs.join(QLatin1Char(';'));
         }},
        {"get_cached_session_data", true, [](SessionTabWindow& w, QJsonValue arg) -> QCoro::Task<QJsonValue> {
             // The row updates the count afterwards because the request can also close the tab it
             // reads from.
             co_return w.cachedSessionData(callObject(arg));
         }},
        {"remote_window_coords", true, [](SessionTabWindow& w, QJsonValue) -> QCoro::Task<QJsonValue> {
             co_return w.remoteWindowCoords();
         }},
        {"set_fullscreen", true, [](SessionTabWindow& w, QJsonValue arg) -> QCoro::Task<QJsonValue> {
             // Only the JSON string "true" turns fullscreen on. Any other value turns it off,
             // including a JSON boolean true, for which toString gives an empty string.
             common::ShellWindow::of(w.m_instance).stateGlobal().setFullscreen(arg.toString() == QLatin1String("true"));
             co_return {};
         }},
    };
    // clang-format on
    return table;
}

// Only stores its arguments. There is no controller until init has run, and nearly every other
// method dereferences it.
SessionTabWindow::SessionTabWindow(UiInstance& instance, QJsonObject launch, SessionTabKind kind, QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_instanceToken(instance.lifetime()),
      m_launch(std::move(launch)),
      m_kind(std::move(kind)) {}

// Order matters here: the controller must exist before the frame and the first tab use it, and the
// remote count must be initialised before updateRemoteCount looks it up. Launch values that fail
// to parse, or that carry no peer id, leave an empty window that can still receive a session
// through a later call.
void SessionTabWindow::init() {
    UiInstance& instance = m_instance;
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    common::ShellContext& context = shell.context();
    m_controller = std::make_shared<DesktopTabController>(m_kind.tabType, false, context.timers);
    instance.component<utils::InstanceRegistry>().put(QStringLiteral("DesktopTabController"), m_controller);
    // The context holds a plain pointer, which is why the destructor takes it back.
    context.tabController = m_controller.get();
    shared_state::RemoteCountState::init(instance);

    m_frame = addTabWindowFrame(*this, shell, *m_controller,
                                {.tabBuilder = [this](const QString& key, QWidget* icon, QWidget* label,
                                                      const TabThemeConf&) { return tabLabel(key, icon, label); },
                                 .onWindowCloseButton = [this] { return handleWindowCloseButton(); }});

    const vorn_common::Result<SessionLaunch> launch = parseSessionLaunch(m_launch, m_kind.keys);
    if (launch) {
        m_launchId = launch->id;
        m_hasScreenRect = launch->screenRect.has_value();
        m_launchDisplay = launch->display;
        // Started without waiting, so init stays synchronous and goes on to add the tab.
        if (launch->screenRect)
            utils::spawn(common::tryMoveToScreenAndSetFullscreen(instance, launch->screenRect), "move to screen");
        if (launch->id) {
            // Set before the first tab is added, so that a selection made during the add already
            // reaches onSelected and its title and unread updates.
            m_controller->onSelected = [this](const QString& key) { onSelected(key); };
            const vorn_common::Status added = addTab(*launch);
            if (!added)
                VORN_INFO(kTarget, "no first tab: {}", added.error().text);
            else
                updateRemoteCount();
        }
    } else {
        VORN_INFO(kTarget, "no first tab: {}", launch.error().text);
    }
    m_controller->onRemoved = [this](int, const QString& key) { onRemoveId(key); };
    // Installed last, so a call from another window finds the controller, the first tab and the
    // removal callback in place.
    setWindowCallHandler(instance, this, [this](host_api::WindowId from, QString method, QJsonValue argument) {
        return handleMethod(from, std::move(method), std::move(argument));
    });
}

// The token is tested first because m_instance is a reference and must not be touched once the
// instance is gone. The context's pointer is cleared only if it still names this controller, so a
// controller registered later by another window object is left alone.
SessionTabWindow::~SessionTabWindow() {
    if (m_instanceToken.expired()) return;
    if (common::ShellWindow* shell = m_instance.findComponent<common::ShellWindow>())
        if (shell->context().tabController == m_controller.get()) shell->context().tabController = nullptr;
}

int SessionTabWindow::windowId() const { return static_cast<int>(m_instance.windowId()); }

// Null both for an unknown key and for a tab whose widget is not a session page; callers have to
// check.
SessionPageBase* SessionTabWindow::page(const QString& key) const {
    return dynamic_cast<SessionPageBase*>(m_controller->widget(key));
}

// Opens a tab for the peer, or selects the one it already has, so a peer never gets a second page
// here and the new launch values are then dropped. Both cases return success; the only error made
// here is a missing peer id. The caller updates the remote count.
vorn_common::Status SessionTabWindow::addTab(const SessionLaunch& launch) {
    if (!launch.id) return vorn_common::Error{vorn_common::ErrorKind::InvalidInput, "no peer id"};
    const QString id = *launch.id;
    shared_state::ConnectionTypeState::init(m_instance, id);
    // No wake lock is given, which makes the page use the lock of the process.
    SessionPageParams params{.id = id,
                             .barState = std::make_shared<toolbar::ToolbarState>(m_instance),
                             .launch = launch,
                             .tabController = m_controller.get()};
    if (m_controller->widget(id) != nullptr) {
        m_controller->jumpToByKey(id);
        return {};
    }
    SessionPageBase* page = makePage(std::move(params));
    // The close callback holds a plain controller pointer: the controller stores this tab, so a
    // shared pointer here would let it keep itself alive.
    m_controller->add(TabInfo{.key = id,
                              .label = id,
                              .selectedIcon = m_kind.selectedIcon,
                              .unselectedIcon = m_kind.unselectedIcon,
                              .closable = true,
                              .onTabCloseButton = [controller = m_controller.get(), id] { controller->closeBy(id); },
                              .onTap = {},
                              .page = page});
    return {};
}

// Serves a call from another window. The new-session method is matched first, then the table; an
// unknown method is not an error and yields null after a count update. Launch values that cannot
// be parsed or added are reported by throwing out of the task.
QCoro::Task<QJsonValue> SessionTabWindow::handleMethod(host_api::WindowId fromWindowId, QString method,
                                                       QJsonValue argument) {
    logWindowCall(m_kind.logPrefix, method, argument, fromWindowId);
    const InstanceGuard alive(m_instance);
    QPointer<SessionTabWindow> self(this);
    if (method == m_kind.newSessionMethod) {
        const QJsonObject map = callObject(argument);
        vorn_common::Result<SessionLaunch> launch = parseSessionLaunch(map, m_kind.keys);
        if (!launch) throw std::invalid_argument(launch.error().text);
        // Counted before the tab is added: with two tabs open, placement is told 2 and not 3, and
        // 0 means the window was empty.
        const int tabsBefore = m_controller->length();
        placeWindow(tabsBefore, launch->id, launch->display, launch->screenRect);
        const vorn_common::Status added = addTab(*launch);
        if (!added) throw std::invalid_argument(added.error().text);
        updateRemoteCount();
        co_return QJsonValue();
    }
    for (const MethodRow& row : methodTable()) {
        if (method != QLatin1String(row.name)) continue;
        QJsonValue reply = co_await row.run(*this, argument);
        // The handler may have suspended, and the window or the whole instance may have gone
        // meanwhile. The reply is a local value and is returned either way.
        if (alive && self && row.updatesCount) updateRemoteCount();
        co_return reply;
    }
    if (alive && self) updateRemoteCount();
    co_return QJsonValue();
}

// Schedules the window's placement for a new session and returns at once. As handleMethod adds the
// tab without suspending in between, the placement runs after that attempt, which is why the
// earlier tab count is passed in as a value.
void SessionTabWindow::placeWindow(int tabsBefore, std::optional<QString> id, std::optional<int> display,
                                   std::optional<QRectF> screenRect) {
    UiInstance* instance = &m_instance;
    const utils::WindowType type = m_kind.windowType;
    const int windowId = this->windowId();
    // With this window as the timer's context, Qt drops the callback if the window is destroyed
    // first.
    QTimer::singleShot(0, this, [instance, type, windowId, tabsBefore, id, display, screenRect] {
        // The coroutine gets its values as parameters, which are copied into its frame. Captures
        // would live in the temporary closure, which is gone by the time the coroutine resumes
        // after a wait.
        utils::spawn(
            [](UiInstance* instance, utils::WindowType type, int windowId, int tabsBefore, QString id,
               std::optional<int> display, std::optional<QRectF> screenRect) -> QCoro::Task<> {
                const InstanceGuard alive(*instance);
                state_model::StateGlobal& state = common::ShellWindow::of(*instance).stateGlobal();
                // Fullscreen is left both in the host window and in the shared state before the
                // new frame is applied, so the two stay in agreement.
                if (state.fullscreen.value()) {
                    instance->host().windows().setFullScreen(windowId, false);
                    state.setFullscreen(false, false);
                }
                co_await common::setNewConnectWindowFrame(*instance, windowId, id, tabsBefore, type, display,
                                                          screenRect);
                if (!alive) co_return;
                // Gives the event loop a turn between setting the frame and raising the window;
                // the instance is checked again because it may go during that turn.
                co_await utils::delay(0);
                if (!alive) co_return;
                co_await common::windowOnTop(*instance, windowId);
            }(instance, type, windowId, tabsBefore, id.value_or(QString()), display, screenRect),
            "new tab window frame");
    });
}

// Returns the peer data cached by the page as a string, or null when this window has no page for
// the id. With "close" set, the tab is also removed while its session stays open in the core, so
// that another window can take it over.
QJsonValue SessionTabWindow::cachedSessionData(const QJsonObject& request) {
    const QString id = request.value(QStringLiteral("id")).toString();
    const bool close = request.value(QStringLiteral("close")).toBool();
    SessionPageBase* page = this->page(id);
    if (page == nullptr) {
        VORN_INFO(kTarget, "Failed to get cached session data: no tab of {}", text(id));
        return QJsonValue();
    }
    // Copied out before the close below, after which the page may no longer exist.
    const QString data = page->ffi().ffiModel->cachedPeerData.toString();
    if (close) {
        // Must come before closeBy: a page without this entry closes its session when it goes.
        closeSessions().keepSession(id);
        m_controller->closeBy(id);
    }
    return data;
}

// Describes the selected tab's place on screen: window frame, canvas, cursor and the rectangle of
// the remote displays. Null is returned when there is no tab, no session page, no display
// rectangle or no window frame.
QJsonValue SessionTabWindow::remoteWindowCoords() {
    const auto& state = m_controller->state.value();
    if (state.tabs.empty()) return QJsonValue();
    // Keeps the index inside the list: with three tabs, -1 becomes 0 and 5 becomes 2. The empty
    // list has to be excluded first, as the upper bound would then be -1.
    const int selected = std::clamp(state.selected, 0, static_cast<int>(state.tabs.size()) - 1);
    SessionPageBase* page = this->page(state.tabs[selected].key);
    if (page == nullptr) return QJsonValue();
    model::FFI& ffi = page->ffi();
    const std::optional<QRectF> rect = ffi.ffiModel->displaysRect();
    if (!rect) return QJsonValue();
    const std::optional<QRectF> frame = m_instance.host().windows().frame(windowId());
    if (!frame) {
        VORN_INFO(kTarget, "Failed to get frame of window {}, it may be hidden", windowId());
        return QJsonValue();
    }
    // Has to precede the snapshot below, which reads the same cursor model.
    ffi.cursorModel->moveLocal();
    const model::RemoteWindowCoords coords{.windowRect = *frame,
                                           .canvas = model::CanvasCoords::fromCanvasModel(*ffi.canvasModel),
                                           .cursor = model::CursorCoords::fromCursorModel(*ffi.cursorModel),
                                           .remoteRect = *rect};
    return coords.toJson();
}

void SessionTabWindow::onSelected(const QString& key) {
    if (SessionPageBase* page = this->page(key)) {
        // A failure in the core is only logged, so the title and the unread count below are still
        // updated.
        try {
            (void)page->ffi().bridge().setCurSessionId(page->sessionId());
        } catch (const std::exception& e) {
            VORN_DEBUG(kTarget, "set_cur_session_id failed: {}", e.what());
        }
    }
    common::ShellWindow& shell = common::ShellWindow::of(m_instance);
    m_instance.host().windows().setTitle(windowId(), common::getWindowNameWithId(shell.core(), key, m_kind.windowType));
    // Selecting the tab counts as having read its chat, which resets the number shown by the badge
    // in the tab label.
    shared_state::UnreadChatCountState::find(m_instance, key).set(0);
}

// Runs after the controller has dropped a tab. If none is left, hiding the window is started on
// its own, while the peer's connection state and the count are updated here.
void SessionTabWindow::onRemoveId(const QString& key) {
    if (m_controller->length() == 0) utils::spawn(closeLoop(), "close empty window");
    shared_state::ConnectionTypeState::remove(m_instance, key);
    updateRemoteCount();
}

void SessionTabWindow::updateRemoteCount() {
    // The full number is set each time and not adjusted by one, so repeated calls do no harm.
    shared_state::RemoteCountState::find(m_instance).set(m_controller->length());
}

// Hides the emptied window and checks again after a pause, up to kCloseTries times, because one
// attempt may not leave it hidden. It stops as soon as the window is invisible, the instance or
// controller is gone, or a tab has been added, so a window that got a new session during the pause
// is not hidden again.
QCoro::Task<> SessionTabWindow::closeLoop() {
    const InstanceGuard alive(m_instance);
    const std::weak_ptr<const void> controller = m_controller->lifetime();
    host_api::WindowService& windows = m_instance.host().windows();
    const host_api::WindowId id = m_instance.windowId();
    utils::Timers& timers = common::ShellWindow::of(m_instance).context().timers;
    for (int attempt = 0; attempt < kCloseTries; ++attempt) {
        if (!alive || controller.expired()) co_return;
        if (m_controller->length() > 0 || !windows.isVisible(id)) co_return;
        hideSessionWindow(m_instance);
        co_await utils::delay(kCloseTryMs, timers);
    }
}

// Closes the tabs for the window's close button. With none or one tab it never asks; from two on
// it asks if the local option is enabled. True is returned once the tabs are cleared, false if the
// user declined or the window went while the dialog was open.
QCoro::Task<std::optional<bool>> SessionTabWindow::handleWindowCloseButton() {
    if (m_controller->length() < 2) {
        m_controller->clear();
        co_return true;
    }
    const InstanceGuard alive(m_instance);
    QPointer<SessionTabWindow> self(this);
    common::ShellWindow& shell = common::ShellWindow::of(m_instance);
    const QString option = QStringLiteral("enable-confirm-closing-tabs");
    if (common::option2bool(option, shell.core().mainGetLocalOption(option))) {
        const bool confirmed = co_await tabbar_widget::closeConfirmDialog(shell.dialogs());
        if (!alive || !self) co_return false;
        if (!confirmed) co_return false;
    }
    m_controller->clear();
    co_return true;
}

// Makes a menu entry with translated text. The dismiss callback is kept only when dismissOnClicked
// is true; otherwise it is ignored and proc has to close the menu itself.
std::shared_ptr<MenuEntryButton> SessionTabWindow::textEntry(const QString& text, std::function<void()> proc,
                                                             std::function<void()> dismiss,
                                                             bool dismissOnClicked) const {
    auto entry = std::make_shared<MenuEntryButton>();
    const QString translated = common::translate(m_instance, text);
    entry->childBuilder = [translated](const TextStyle& style) {
        auto* label = new QLabel(translated);
        // Plain text keeps Qt from reading markup in the string.
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        // The style's size is scaled to points, so 16 becomes 12.
        font.setPointSizeF(style.fontSize * 0.75);
        label->setFont(font);
        return label;
    };
    entry->proc = std::move(proc);
    entry->dismissOnClicked = dismissOnClicked;
    if (dismissOnClicked) entry->dismissCallback = std::move(dismiss);
    return entry;
}

// Adds nothing. tabMenuEntries calls it after the toolbar and move entries and before the divider,
// so entries added at this step land in that place.
void SessionTabWindow::addSessionEntries(std::vector<std::shared_ptr<MenuEntryBase>>&, SessionPageBase&,
                                         const std::function<void()>&) {}

// Builds the menu of one tab, or an empty list if its page is gone. The actions run later, when
// the user picks one, so they hold values or guarded pointers and not the page itself.
std::vector<std::shared_ptr<MenuEntryBase>> SessionTabWindow::tabMenuEntries(const QString& key,
                                                                             std::function<void()> dismiss) {
    std::vector<std::shared_ptr<MenuEntryBase>> entries;
    SessionPageBase* page = this->page(key);
    if (page == nullptr) return entries;
    const QPointer<SessionPageBase> target(page);
    // The wording is fixed when the menu is built, from the toolbar's state at that moment.
    const QString toggle =
        page->barState().show.value() ? QStringLiteral("Hide Toolbar") : QStringLiteral("Show Toolbar");
    entries.push_back(textEntry(
        toggle,
        [target, dismiss] {
            if (!target) return;
            utils::spawn(target->barState().switchShow(target->sessionId()), "switchShow");
            if (dismiss) dismiss();
        },
        {}, false));
    // Offered only when another tab would stay behind in this window.
    if (m_controller->length() > 1) {
        // The fields are window id, peer id, session id and window type, in that order; window 3
        // and peer 111 give "3,111,<uuid>,<type>".
        const QString argument = QStringList{QString::number(windowId()), key,
                                             page->sessionId().toString(QUuid::WithoutBraces), m_kind.windowTypeName}
                                     .join(QLatin1Char(','));
        UiInstance* instance = &m_instance;
        entries.push_back(textEntry(
            QStringLiteral("Move tab to new window"),
            [instance, argument, dismiss] {
                utils::spawn(
                    [](UiInstance* instance, QString argument, std::function<void()> dismiss) -> QCoro::Task<> {
                        const InstanceGuard alive(*instance);
                        // The menu is dismissed only after the call has returned, and then only if
                        // the instance is still there.
                        co_await instance->host().windows().invokeMethod(
                            instance->windowId(), 0, QStringLiteral("move_tab_to_new_window"), argument);
                        if (alive && dismiss) dismiss();
                    }(instance, argument, dismiss),
                    "move_tab_to_new_window");
            },
            {}, false));
    }
    addSessionEntries(entries, *page, dismiss);
    entries.push_back(std::make_shared<MenuEntryDivider>());
    common::ShellContext& context = common::ShellWindow::of(m_instance).context();
    UiInstance* instance = &m_instance;
    entries.push_back(textEntry(
        QStringLiteral("Copy Fingerprint"),
        [&context, instance, key] {
            // The fingerprint is read at the click, so a value that arrived after the menu opened
            // is the one copied.
            common::onCopyFingerprint(context, shared_state::FingerprintState::find(*instance, key).value());
        },
        dismiss, true));
    entries.push_back(textEntry(
        QStringLiteral("Close"),
        [controller = m_controller, key, dismiss] {
            controller->closeBy(key);
            if (dismiss) dismiss();
        },
        {}, false));
    return entries;
}

// Opens the tab's menu at a screen position, but only once the peer's information has arrived;
// before that the request is ignored.
void SessionTabWindow::showTabMenu(const QString& key, QPoint globalPosition) {
    SessionPageBase* page = this->page(key);
    if (page == nullptr || !page->ffi().ffiModel->pi->isSet.value()) return;
    common::ShellContext& context = common::ShellWindow::of(m_instance).context();
    // The menu is placed relative to the top-level window, so the screen position is converted
    // first.
    const QPoint at = window()->mapFromGlobal(globalPosition);
    // The same close function goes to the route and to the entries, so entries that close the menu
    // themselves act on this menu. The page is looked up again by key when the entries are built,
    // as it may have gone since the check above.
    tabbar_widget::showRightMenu(
        context,
        [this, key, &context](std::function<void()> close) {
            auto route = std::make_shared<MenuRoute>();
            route->setClose(close);
            return new PopupMenu(context, buildMenuItems(context, tabMenuEntries(key, close), MenuConfig{}, route));
        },
        at);
}

// The text is the kind of connection, then a "Fingerprint:" heading, then the fingerprint split
// over lines. It is put together at each request and so follows later changes.
QString SessionTabWindow::connectionTooltip(const QString& key) const {
    const shared_state::ConnectionType& type = shared_state::ConnectionTypeState::find(m_instance, key);
    return common::translate(m_instance, connectionKindText(type.secure.value(), type.direct.value())) +
           QLatin1Char('\n') + common::translate(m_instance, QStringLiteral("Fingerprint")) + QStringLiteral(":\n") +
           fingerprintLines(shared_state::FingerprintState::find(m_instance, key).value());
}

namespace {

// The label of one session tab: the tab's icon, the connection icon (once the connection type is
// known) with its tooltip, the label and the unread-chat badge. The tab view takes the pointer;
// this row watches it there for the tooltip and the secondary press that opens the menu.
class SessionTabLabel : public QWidget {
  public:
    // The icon may be null, the label may not. The stretches at both ends keep the row centred in
    // the tab.
    SessionTabLabel(UiInstance& instance, const QString& key, QWidget* icon, QWidget* label,
                    std::function<QString()> tooltip, std::function<void(QPoint)> openMenu)
        : m_tooltip(std::move(tooltip)), m_openMenu(std::move(openMenu)) {
        setObjectName(QStringLiteral("sessionTabLabel:") + key);
        if (auto* text = qobject_cast<QLabel*>(label)) text->setTextFormat(Qt::PlainText);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addStretch();
        if (icon) row->addWidget(icon);
        m_connection = new QLabel;
        m_connection->setObjectName(QStringLiteral("connectionIcon"));
        m_connection->setFixedSize(kConnectionIconSize, kConnectionIconSize);
        row->addWidget(m_connection);
        row->addWidget(label);
        row->addWidget(common::unreadMessageCountBuilder(&shared_state::UnreadChatCountState::find(instance, key)));
        row->addStretch();
        // Held here: the tab's state may leave the registry before this view goes.
        m_type = shared_state::registryOf(instance).findShared<shared_state::ConnectionType>(
            shared_state::ConnectionTypeState::tag(key));
        // Either value can change on its own, so both lead to a refresh. The direct call after
        // them shows the state that already holds.
        m_type->secure.bind(this, [this](const QString&) { refresh(); });
        m_type->direct.bind(this, [this](const QString&) { refresh(); });
        refresh();
    }

  protected:
    // Sees the events of the parent widget, not of this row. Both the menu and the tooltip need a
    // valid connection type; until then events pass on untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            // buttons() is the set of all buttons held, so the menu opens only when the right one
            // is pressed alone. Returning true keeps the press from the tab view.
            if (press->buttons() == Qt::RightButton && m_type->isValid()) {
                m_openMenu(press->globalPosition().toPoint());
                return true;
            }
        } else if (event->type() == QEvent::ToolTip && m_type->isValid()) {
            auto* help = static_cast<QHelpEvent*>(event);
            // The position is relative to the watched parent, an ancestor of the icon as mapFrom
            // requires. The tooltip belongs to the icon alone: elsewhere in the tab it is hidden,
            // and the event is consumed in both cases.
            const QPoint at = m_connection->mapFrom(static_cast<QWidget*>(watched), help->pos());
            if (m_connection->rect().contains(at))
                QToolTip::showText(help->globalPos(), plainTooltip(m_tooltip()));
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // Moves the event filter whenever the row gets a new parent. Qt sends ParentChange after the
    // change, so parentWidget() is already the new one, while m_watched still names the old one or
    // is null if that was destroyed.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ParentChange) {
            if (m_watched) m_watched->removeEventFilter(this);
            m_watched = parentWidget();
            if (m_watched) m_watched->installEventFilter(this);
        }
        return QWidget::event(event);
    }

  private:
    // Hides the icon until the connection type is valid, then picks the picture for the current
    // pair of values.
    void refresh() {
        const bool valid = m_type->isValid();
        m_connection->setVisible(valid);
        if (!valid) return;
        const QString asset =
            QStringLiteral(":/") + connectionIconAsset(m_type->secure.value(), m_type->direct.value());
        m_connection->setPixmap(widgets::svgPixmap(asset, kConnectionIconSize));
        m_connection->setProperty("asset", asset);
    }

    std::function<QString()> m_tooltip;
    std::function<void(QPoint)> m_openMenu;
    std::shared_ptr<shared_state::ConnectionType> m_type;
    QLabel* m_connection = nullptr;
    QPointer<QWidget> m_watched;
};

}  // namespace

// The label's callbacks hold a guarded pointer, so if the label outlives this window the tooltip
// is empty and a menu request does nothing.
QWidget* SessionTabWindow::tabLabel(const QString& key, QWidget* icon, QWidget* label) {
    QPointer<SessionTabWindow> self(this);
    return new SessionTabLabel(
        m_instance, key, icon, label, [self, key] { return self ? self->connectionTooltip(key) : QString(); },
        [self, key](QPoint at) {
            if (self) self->showTabMenu(key, at);
        });
}

}  // namespace quillmar::desktop
