/*
 * Runs one peer's session inside a window tab, from creating the session object to closing it in
 * the core. init() creates that object, builds body, overlay and toolbar, and subscribes to the
 * peer's flags; from then on updatePhase() turns the flags into one of three phases and
 * placeLayers() arranges the widgets for it. Pointer entry and exit on the image drive focus, the
 * toolbar's hover listener and the input model. The destructor does the immediate part of the
 * teardown and hands the session object to finishDispose(), which outlives the page. A close is
 * owed to the core from init() on and is settled by the page or by the window's shutdown.
 */
#include "ui/desktop/pages/session_page_base.h"

#include <QEnterEvent>
#include <QResizeEvent>

#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "platform/wake_lock/screen_saver.h"
#include "ui/common/shared_state.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/image_paint.h"
#include "ui/common/widgets/login_dialogs.h"
#include "ui/common/widgets/mobile_actions_entry.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/widgets/overlay_panels.h"
#include "ui/common/widgets/remote_input.h"
#include "ui/common/widgets/session_chat_window_model.h"
#include "ui/common/widgets/toolbar.h"
#include "ui/common/window_session_shell.h"
#include "ui/desktop/widgets/kb_layout_type_chooser.h"
#include "ui/desktop/widgets/remote_toolbar.h"
#include "ui/desktop/widgets/remote_toolbar_state.h"
#include "ui/models/canvas_model.h"
#include "ui/models/cursor_model.h"
#include "ui/models/desktop_render_texture.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/image_model.h"
#include "ui/models/input_model.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/peer_info.h"
#include "ui/models/quality_monitor_model.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kTarget = "ui::session_page";
// The quality monitor's distance from the view's top and right edges.
constexpr int kMonitorInset = 10;
// An overlay renewal waits this long after a privacy-mode request, whose dialogs it would drop.
constexpr std::int64_t kPrivacyModeSettleMs = 3000;

std::string text(const QString& s) { return s.toStdString(); }

// Picks the options by page kind once more, so a camera page cannot pass on a switch UUID nor a
// remote page a connection token, whatever the launch holds. The session id is not among them:
// init() gives it to the session object when that is created.
model::StartOptions startOptions(const SessionLaunch& launch, bool camera) {
    return model::StartOptions{.password = launch.password,
                               .isSharedPassword = launch.isSharedPassword,
                               .isViewCamera = camera,
                               .switchUuid = camera ? std::nullopt : launch.switchUuid,
                               .forceRelay = launch.forceRelay,
                               .connToken = camera ? launch.connToken : std::nullopt,
                               .tabWindowId = launch.tabWindowId,
                               .display = launch.display,
                               .displays = launch.displays};
}

// Sends the view's pointer entry and exit to the core: system keys pressed while the pointer is
// over the view are kept from acting on this machine.
void stopSystemKeys(model::FFI& ffi, bool stop) {
    // This runs inside Qt event handlers, which must not let an exception through, so a failed
    // call is only logged.
    try {
        (void)ffi.bridge().hostStopSystemKeyPropagate(stop);
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "host_stop_system_key_propagate failed: {}", e.what());
    }
}

}  // namespace

// Each entry answers one disposal: a peer entered with false gives false once and is erased, and
// the next call for it gives true again. A peer without an entry counts as "close".
bool CloseSessionOnDispose::take(const QString& peerId) {
    const auto it = m_entries.find(peerId);
    if (it == m_entries.end()) return true;
    const bool close = it->second;
    m_entries.erase(it);
    return close;
}

// Registers the shutdown hook that closes each session still owed. The hook captures this object,
// which therefore has to be alive when the instance runs it.
OwedSessionCloses::OwedSessionCloses(UiInstance& instance) {
    UiInstance* target = &instance;
    instance.beforeShutdown([this, target] {
        native_model::PlatformFFI* platform = target->findComponent<native_model::PlatformFFI>();
        // The list is emptied before the first close, so nothing that runs during the loop can
        // change the container being walked.
        for (const QUuid& sessionId : std::exchange(m_owed, {})) {
            VORN_DEBUG(kTarget, "window closing: session_close {}", text(sessionId.toString(QUuid::WithoutBraces)));
            // Without a bridge there is no core to tell; the entry is dropped all the same.
            if (platform == nullptr || !platform->hasBridge()) continue;
            try {
                (void)platform->ffiBind().sessionClose(sessionId);
            } catch (const std::exception& e) {
                VORN_DEBUG(kTarget, "session_close failed: {}", e.what());
            }
        }
    });
}

// Takes the session object by value, so it stays alive while the core closes the session. The
// instance is used before the wait only, so the window may end during it.
QCoro::Task<> closeOwedSession(UiInstance& instance, std::shared_ptr<model::FFI> ffi) {
    // The close is owed once: a window that shut down meanwhile paid it.
    if (!instance.component<OwedSessionCloses>().settle(ffi->sessionId)) co_return;
    try {
        co_await ffi->bridge().sessionClose(ffi->sessionId);
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "session_close failed: {}", e.what());
    }
}

// Removes the tag only while it still leads to this session object, and returns whether the tag is
// free afterwards. If a second page of the same peer has put its own object under the tag, nothing
// is removed and the result is false; a tag that was not registered at all gives true.
bool releaseSessionTag(UiInstance& instance, const QString& tag, const std::shared_ptr<model::FFI>& ffi) {
    utils::InstanceRegistry& registry = instance.component<utils::InstanceRegistry>();
    if (registry.isRegistered(tag) && registry.findShared<model::FFI>(tag) == ffi) registry.remove(tag);
    return !registry.isRegistered(tag);
}

// The session view: the image, the cursor layer and the quality monitor; the pointer entering or
// leaving it tells the core, and each layout refreshes the canvas's view style.
class SessionPageBase::ViewArea : public QWidget {
  public:
    ViewArea(std::function<void(bool inside)> onHover, std::function<void()> onLayout, QWidget* parent = nullptr)
        : QWidget(parent), m_onHover(std::move(onHover)), m_onLayout(std::move(onLayout)) {
        setObjectName(QStringLiteral("sessionView"));
    }

    // Stacks the image lowest, then the cursor, then the monitor; layers that do not exist are
    // skipped. In a view 800 wide, a monitor with a size hint of 150 by 90 lands at x = 800 - 10 -
    // 150 = 640, y = 10.
    void place(QWidget* image, QWidget* cursor, QWidget* monitor) {
        if (image) image->setGeometry(rect());
        if (cursor) {
            cursor->setGeometry(rect());
            cursor->raise();
        }
        if (monitor) {
            const QSize size = monitor->sizeHint();
            monitor->setGeometry(width() - kMonitorInset - size.width(), kMonitorInset, size.width(), size.height());
            monitor->raise();
        }
    }

    // Set by the page after construction, because the callback itself uses the finished view;
    // resizeEvent() tests it for that reason.
    std::function<void()> relayout;

  protected:
    void enterEvent(QEnterEvent* event) override {
        QWidget::enterEvent(event);
        m_onHover(true);
    }
    void leaveEvent(QEvent* event) override {
        QWidget::leaveEvent(event);
        m_onHover(false);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The layers get the new size before the page is told of the layout.
        if (relayout) relayout();
        m_onLayout();
    }

  private:
    std::function<void(bool)> m_onHover;
    std::function<void()> m_onLayout;
};

// Stores the parameters and creates the peer's shared states, but no session: until init() has
// run, m_ffi is null and accessors such as sessionId() and dialogs() must not be called. `params`
// is moved from here, so the later initializers read m_params, which has to be declared ahead of
// m_wakeSwitch.
SessionPageBase::SessionPageBase(UiInstance& instance, SessionPageParams params, bool camera,
                                 CloseSessionOnDispose& sessions, QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_instanceToken(instance.lifetime()),
      m_params(std::move(params)),
      m_camera(camera),
      m_sessions(sessions),
      m_wakeSwitch((m_params.wakeLock ? *m_params.wakeLock : ::platform::wake_lock::process_wake_lock()).acquire()),
      m_overlayState(std::make_unique<widgets::BlockableOverlayState>()) {
    setAutoFillBackground(false);
    shared_state::initSharedStates(instance, m_params.id);
}

// Must be called once after construction. The order matters: the session object comes first
// because everything else refers to it, body and overlay come before the toolbar because
// buildToolbar() already places all layers, and the phase is worked out last.
void SessionPageBase::init() {
    UiInstance& instance = m_instance;
    const QString& id = m_params.id;
    m_ffi = model::FFI::create(instance, common::makeSessionShell(instance), m_params.launch.sessionId);
    m_chatWindow = std::make_unique<widgets::SessionChatWindowModel>(*m_ffi->chatModel, instance);
    // The peer's id is the tag other code finds this session by. A page opened later for the same
    // peer takes the tag over, which releaseSessionTag() allows for.
    instance.component<utils::InstanceRegistry>().put(id, m_ffi);
    // From here on the core's close is owed: if the window shuts down before the page is disposed,
    // the shutdown hook makes it.
    instance.component<OwedSessionCloses>().owe(m_ffi->sessionId);

    // The callback is stored in a model of this same session object, so a shared pointer in it
    // would form a cycle and keep the session alive for good.
    const std::weak_ptr<model::FFI> weak = m_ffi;
    m_ffi->imageModel->addCallbackOnFirstImage([weak](const QString&) {
        auto ffi = model::Alive(weak).lock();
        if (!ffi) return;
        // Keys are mapped by the local layout type, which the session may need chosen.
        kb_layout_type_chooser::showKBLayoutTypeChooserIfNeeded(*ffi, ffi->ffiModel->pi->platform,
                                                                common::sessionDialogs(*ffi));
        // The recording state is asked for separately, so a failure here leaves the model's status
        // as it was and does not disturb the first image.
        try {
            ffi->recordingModel->updateStatus(ffi->bridge().sessionGetIsRecording(ffi->sessionId));
        } catch (const std::exception& e) {
            VORN_DEBUG(kTarget, "session_get_is_recording failed: {}", e.what());
        }
    });

    m_body = buildBody();
    m_overlayContent = new QWidget;
    m_overlayContent->setObjectName(QStringLiteral("overlayContent"));
    m_overlay = new widgets::BlockableOverlay(m_overlayContent, *m_overlayState, this);

    // Adding the session to the core happens before the start first waits, so the toolbar built
    // next reads and stores this session's options.
    utils::spawn(startSession(weak, id, m_params.launch, m_camera), "session page start");
    buildToolbar();

    m_wakeSwitch.enable();
    widgets::OverlayDialogManager& dialogs = this->dialogs();
    dialogs.loadMobileActionsOverlayVisible();
    m_windowEvents = instance.host().windows().addEventListener(
        instance.windowId(), [this](host_api::WindowEvent event) { onWindowEvent(event); });
    m_overlayState->applyFfi(dialogs, m_chatWindow.get());

    model::FfiModel& ffiModel = *m_ffi->ffiModel;
    // Both flags lead to the same function, which reads the two together, so it does not matter
    // which of them changes first.
    m_flagSubscriptions.push_back(ffiModel.pi->isSet.subscribe([this](bool) { updatePhase(); }));
    m_flagSubscriptions.push_back(ffiModel.waitForFirstImage.subscribe([this](bool) { updatePhase(); }));
    // A display change that arrives before the peer's information is ignored here;
    // buildSessionView() reads the current value itself and so catches up.
    m_currentDisplay = shared_state::CurrentDisplayState::find(instance, id).subscribe([this](int display) {
        if (m_phase != Phase::waitingPeerInfo) m_ffi->textureModel->updateCurrentDisplay(display);
    });
    // Called once directly, so the page takes the phase of the flags as they stand and does not
    // wait for a change.
    updatePhase();

    // The steps after the page's first frame.
    const InstanceGuard alive(instance);
    // The call is queued until the event loop runs again. By then the page may be deleted or the
    // window shut down, so both are tested.
    QPointer<SessionPageBase> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, alive] {
            if (self && alive) self->afterFirstFrame();
        },
        Qt::QueuedConnection);
}

// Does at once what needs the page or its images, and leaves to finishDispose() what has to wait
// for the core. Everything that captured this page is let go first, since the session object lives
// on after it.
SessionPageBase::~SessionPageBase() {
    // The toolbar goes first: it lets go of this page's hover slot and of the tab's toolbar state.
    delete m_toolbar.data();
    // The chat window model refers to the session's chat model, so it goes while m_ffi is still
    // held here. The subscriptions would otherwise call into a destroyed page.
    m_chatWindow.reset();
    m_windowEvents.reset();
    m_flagSubscriptions.clear();
    m_currentDisplay.reset();
    // Without init() there is no session, and nothing further to release.
    if (!m_ffi) return;
    // The window went first: its shutdown closed the session in the core.
    if (m_instanceToken.expired() || m_instance.isShutDown()) return;
    // The token was tested first above because m_instance is a plain reference: once the token has
    // expired it must not be touched.
    UiInstance& instance = m_instance;
    const QString peerId = m_params.id;
    const bool close = m_sessions.take(peerId);
    VORN_INFO(kTarget, "{} dispose session {} {}", m_camera ? "VIEW CAMERA PAGE" : "REMOTE PAGE",
              text(m_ffi->sessionId.toString(QUuid::WithoutBraces)), text(peerId));
    // A session that is to live on, for example one moving to another window, is struck off the
    // owed closes without being closed, so this window's shutdown will not end it.
    if (!close) instance.component<OwedSessionCloses>().settle(m_ffi->sessionId);
    // QCoro tasks run up to their first wait when they are called. The texture disposal here and
    // the session object's close below have therefore both begun before the images are disposed;
    // finishDispose() only waits for them to end.
    QCoro::Task<> textures = m_camera ? m_ffi->textureModel->onViewCameraPageDispose(close)
                                      : m_ffi->textureModel->onRemotePageDispose(close);
    if (close) m_ffi->inputModel->enterOrLeave(false);
    // Whatever becomes of the session, no key or button of this page stays down at the peer.
    m_ffi->inputModel->releaseHeld();
    // The session object's close saves the view while the image is still there.
    QCoro::Task<> closing = m_ffi->close(false);
    dialogs().hideMobileActionsOverlay();
    m_ffi->imageModel->disposeImage();
    m_ffi->cursorModel->disposeImages();
    // The session object outlasts the page, so a first image that still arrives must find no
    // callback that would open a dialog.
    m_ffi->imageModel->callbacksOnFirstImage.clear();
    // The wake switch moves out of the page, because it is turned off only after the closing has
    // finished.
    auto wake = std::make_shared<::platform::wake_lock::Switch>(std::move(m_wakeSwitch));
    utils::spawn(finishDispose(&instance, std::move(m_ffi), peerId, close, std::move(closing), std::move(textures),
                               std::move(wake)),
                 "session page dispose");
}

// Uses no member of the page, which is gone after the first wait; all it needs comes in as
// parameters. The window can end during each wait, so `alive` is tested after each one before the
// instance or its components are used again.
QCoro::Task<> SessionPageBase::finishDispose(UiInstance* instance, std::shared_ptr<model::FFI> ffi, QString peerId,
                                             bool close, QCoro::Task<> closing, QCoro::Task<> textures,
                                             std::shared_ptr<::platform::wake_lock::Switch> wake) {
    const InstanceGuard alive(*instance);
    // The core's close is this page's own, after the session object let go of its views; a
    // window that shuts down meanwhile closes it instead.
    co_await closing;
    if (!alive) co_return;
    // When the session is kept, only the local objects are released; the core is not told to close
    // it.
    if (close) {
        QCoro::Task<> owed = closeOwedSession(*instance, ffi);
        co_await owed;
        if (!alive) co_return;
    }
    co_await textures;
    if (!alive) co_return;
    // Dialogs and the wake switch are released only after the core's close and the textures are
    // done.
    common::sessionDialogs(*ffi).dismissAll();
    wake->disable();
    // A page of the same peer opened in this window before this one finished closing owns the tag
    // and the peer's shared states now: they stay for it.
    if (releaseSessionTag(*instance, peerId, ffi)) shared_state::removeSharedStates(*instance, peerId);
}

// Starts the session in the core, then registers its event listener and checks the quality
// monitor. It is given a weak pointer because the page may be closed while the start is waiting.
QCoro::Task<> SessionPageBase::startSession(std::weak_ptr<model::FFI> weak, QString peerId, SessionLaunch launch,
                                            bool camera) {
    auto ffi = model::Alive(weak).lock();
    if (!ffi) co_return;
    model::FFI* raw = ffi.get();
    // The strong reference is dropped before the wait, so a pending start does not by itself keep
    // a closed page's session alive. It is taken again afterwards, and the rest is skipped if the
    // session has gone.
    ffi.reset();
    co_await raw->start(peerId, startOptions(launch, camera));
    auto alive = model::Alive(weak).lock();
    if (!alive) co_return;
    alive->ffiModel->updateEventListener(alive->sessionId, peerId);
    // A failing plugin call is logged and passed over, so the quality monitor is still checked.
    try {
        (void)alive->bridge().pluginSyncUi(QStringLiteral("remote"));
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "plugin_sync_ui failed: {}", e.what());
    }
    co_await alive->qualityMonitorModel->checkShowQualityMonitor(alive->sessionId);
}

// Shows the connecting dialog, whose action closes the connection, then loads the stored cursor
// options and reports this tab as selected. The dialog is dismissed when renewOverlay() runs on
// entering the running phase.
void SessionPageBase::afterFirstFrame() {
    if (!m_ffi) return;
    common::ShellContext& context = common::ShellWindow::of(m_instance).context();
    dialogs().showLoading(common::translate(m_instance, QStringLiteral("Connecting...")),
                          [&context] { widgets::closeConnection(context); });
    // Camera pages have no cursor options. Both reads share one try block: if the first fails,
    // neither flag changes; if the second fails, the first keeps the value just read.
    if (!m_camera && m_cursorStates.showRemoteCursor && m_cursorStates.zoomCursor) {
        try {
            m_cursorStates.showRemoteCursor->set(
                m_ffi->bridge().sessionGetToggleOptionSync(m_ffi->sessionId, QStringLiteral("show-remote-cursor")));
            m_cursorStates.zoomCursor->set(
                m_ffi->bridge().sessionGetToggleOptionSync(m_ffi->sessionId, QStringLiteral("zoom-cursor")));
        } catch (const std::exception& e) {
            VORN_DEBUG(kTarget, "cursor toggles unreadable: {}", e.what());
        }
    }
    if (m_params.tabController && m_params.tabController->onSelected) m_params.tabController->onSelected(peerId());
}

// Dereferences m_ffi, so it is usable from init() until the destructor hands the session object
// over.
widgets::OverlayDialogManager& SessionPageBase::dialogs() const { return common::sessionDialogs(*m_ffi); }

widgets::BlockableOverlay* SessionPageBase::overlay() const { return m_overlay; }

QUuid SessionPageBase::sessionId() const { return m_ffi->sessionId; }

// A camera page has no key scope, so the page itself takes the focus there.
QWidget* SessionPageBase::focusNode() const {
    return m_focusScope ? static_cast<QWidget*>(m_focusScope) : const_cast<SessionPageBase*>(this);
}

// Empty until the peer's information has arrived, since the display number has no meaning before
// that.
std::optional<int> SessionPageBase::currentDisplay() const {
    if (!m_ffi || !m_ffi->ffiModel->pi->isSet.value()) return std::nullopt;
    return m_ffi->ffiModel->pi->currentDisplay;
}

// Builds the part that placeLayers() later moves between the page and the overlay. A
// remote-desktop page wraps the view in a key scope; a camera page returns the bare view.
QWidget* SessionPageBase::buildBody() {
    m_view = new ViewArea([this](bool inside) { stopSystemKeys(*m_ffi, inside); },
                          [this] {
                              const std::weak_ptr<model::FFI> weak = m_ffi;
                              utils::Timers& timers = common::ShellWindow::of(m_instance).context().timers;
                              // The zero delay lets the running layout finish before the canvas
                              // computes its view style; the weak pointer covers a session that
                              // ends in between.
                              timers.singleShot(0, [weak] {
                                  if (auto ffi = model::Alive(weak).lock()) ffi->canvasModel->updateViewStyle();
                              });
                          });
    // The layers are read at each call, so this also works while they are still null or after they
    // were deleted.
    m_view->relayout = [this] { m_view->place(m_image, m_cursor, m_monitor); };
    // Black shows wherever the image does not cover the view; without the automatic fill the
    // palette colour would not be painted.
    m_view->setAutoFillBackground(true);
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Window, Qt::black);
    m_view->setPalette(palette);
    if (m_camera) return m_view;
    m_focusScope = new widgets::RawKeyFocusScope(
        m_ffi, [](bool focused) { VORN_DEBUG(kTarget, "onFocusChange(window active:true) {}", focused); }, m_view);
    m_focusScope->setObjectName(QStringLiteral("rawkeyFocusNode"));
    return m_focusScope;
}

// Wraps a child first in the pointer region for the page's kind and then in the touch region. The
// monitor is wrapped without hover, so only the image leads to enterView() and leaveView(), while
// a press on either takes the focus.
QWidget* SessionPageBase::pointerRegions(QWidget* child, bool withHover) {
    widgets::PointerRegionHandlers handlers;
    if (withHover) {
        handlers.onEnter = [this](const platform::input::PointerEventData&) { enterView(); };
        handlers.onExit = [this](const platform::input::PointerEventData& event) { leaveView(event.position); };
    }
    handlers.onPointerDown = [this](const platform::input::PointerEventData&) { requestFocus(); };
    QWidget* region =
        m_camera ? static_cast<QWidget*>(new widgets::CameraRawPointerMouseRegion(m_ffi, child, std::move(handlers)))
                 : new widgets::RawPointerMouseRegion(m_ffi, child, std::move(handlers));
    return new widgets::RawTouchGestureDetectorRegion(m_ffi, region, m_camera);
}

// Creates the image, cursor and monitor layers once. updatePhase() calls this on each change
// outside the first phase, so an existing image ends it at once; after clearSessionView() the
// layers are built anew.
void SessionPageBase::buildSessionView() {
    if (m_image) return;
    utils::spawn(m_params.barState->initShow(m_ffi->sessionId), "toolbar initShow");
    m_ffi->textureModel->updateCurrentDisplay(shared_state::CurrentDisplayState::find(m_instance, peerId()).value());
    // m_off stands in for a cursor state the page does not have, so the image painter gets a value
    // for each of its states.
    const widgets::ImagePaintStates states{
        .zoomCursor = m_cursorStates.zoomCursor ? *m_cursorStates.zoomCursor : m_off,
        .cursorOverImage = m_cursorOverImage,
        .keyboardEnabled = m_cursorStates.keyboardEnabled ? *m_cursorStates.keyboardEnabled : m_off,
        .remoteCursorMoved = m_cursorStates.remoteCursorMoved ? *m_cursorStates.remoteCursorMoved : m_off};
    auto* image = new widgets::ImagePaint(
        m_ffi, states, [this](QWidget* child) { return pointerRegions(child, true); }, m_view);
    image->setObjectName(QStringLiteral("imagePaint"));
    m_image = image;
    // Only showRemoteCursor is tested although zoomCursor and remoteCursorMoved are dereferenced
    // too: the three must be set together.
    if (!m_camera && m_cursorStates.showRemoteCursor)
        m_cursor = widgets::CursorPaint::create(m_ffi, *m_cursorStates.zoomCursor, *m_cursorStates.showRemoteCursor,
                                                *m_cursorStates.remoteCursorMoved, m_view);
    auto* monitor = new widgets::QualityMonitor(*m_ffi->qualityMonitorModel);
    m_monitor = pointerRegions(monitor, false);
    m_monitor->setParent(m_view);
    m_monitor->setObjectName(QStringLiteral("qualityMonitorRegion"));
    // Qt keeps a child hidden when it is added to a parent already on screen, so each layer is
    // shown explicitly.
    for (QWidget* layer : {m_image.data(), m_cursor.data(), m_monitor.data()})
        if (layer) layer->show();
    m_view->place(m_image, m_cursor, m_monitor);
}

void SessionPageBase::clearSessionView() {
    for (QWidget* layer : {m_image.data(), m_cursor.data(), m_monitor.data()})
        if (layer) delete layer;
}

// Without the peer's information the page is in waitingPeerInfo, whatever the image flag says.
// With it, the image flag decides: true gives waitingFirstImage, false gives running. If the
// information is withdrawn, the view is torn down again.
void SessionPageBase::updatePhase() {
    const model::FfiModel& ffiModel = *m_ffi->ffiModel;
    const Phase phase = !ffiModel.pi->isSet.value()          ? Phase::waitingPeerInfo
                        : ffiModel.waitForFirstImage.value() ? Phase::waitingFirstImage
                                                             : Phase::running;
    // Compared before m_phase is overwritten. A repeated notification in the same phase thus
    // neither dismisses open dialogs nor rebuilds the bar, but still places the layers.
    const bool entering = phase != m_phase;
    m_phase = phase;
    if (phase == Phase::waitingPeerInfo)
        clearSessionView();
    else
        buildSessionView();
    // Renewed before placeLayers(), which then gives the new overlay its size and its place in the
    // stack.
    if (phase == Phase::running && entering) renewOverlay();
    // What the bar offers follows the peer's information.
    if (entering && m_toolbar) m_toolbar->rebuild();
    placeLayers();
}

// Drops the dialogs of the connecting phase and puts a fresh overlay with fresh state in place of
// the old one. With a privacy-mode request at 10000 ms, a call at 13000 ms still returns early and
// one at 13001 ms goes through.
void SessionPageBase::renewOverlay() {
    const std::int64_t now = common::ShellWindow::of(m_instance).context().timers.nowMs();
    if (now - toolbar::togglePrivacyModeTime(m_instance) <= kPrivacyModeSettleMs) return;
    widgets::OverlayDialogManager& dialogs = this->dialogs();
    dialogs.dismissAll();
    auto renewed = std::make_unique<widgets::BlockableOverlayState>();
    // The content is taken back to the page first, so that deleting the old overlay cannot take it
    // and a body inside it along.
    m_overlayContent->setParent(this);
    QPointer<widgets::BlockableOverlay> old = m_overlay;
    m_overlay = new widgets::BlockableOverlay(m_overlayContent, *renewed, this);
    renewed->applyFfi(dialogs, m_chatWindow.get());
    // The dialogs already use the new state at this point. The old overlay was built on a
    // reference to the old state, so the widget goes before the state is replaced.
    delete old.data();
    m_overlayState = std::move(renewed);
}

// Sets parent, size and stacking of all layers for the current phase. While running, the body lies
// inside the overlay's content; before that it is a child of the page beneath the overlay. It can
// be called repeatedly, as each resize does.
void SessionPageBase::placeLayers() {
    const QRect area = rect();
    // Moving the body to another parent takes the window's focus from a widget inside it; that
    // widget gets it back once the body shows again.
    QPointer<QWidget> focused = window()->focusWidget();
    // Only a focus inside the body needs restoring; one held elsewhere is left alone.
    if (focused && focused != m_body && !m_body->isAncestorOf(focused)) focused = nullptr;
    // The overlay first: a running body takes the size of what the overlay lies over.
    m_overlay->setGeometry(area);
    m_overlayContent->setGeometry(m_overlay->rect());
    m_overlayContent->lower();
    QWidget* bodyParent = m_phase == Phase::running ? m_overlayContent : static_cast<QWidget*>(this);
    // Qt hides a widget when its parent changes, so this is done only when needed, and show()
    // follows.
    if (m_body->parentWidget() != bodyParent) m_body->setParent(bodyParent);
    m_body->setGeometry(bodyParent->rect());
    m_body->show();
    if (focused && !focused->hasFocus()) focused->setFocus(Qt::OtherFocusReason);
    m_overlay->show();
    if (m_toolbar) m_toolbar->setGeometry(area);
    if (m_phase == Phase::running) {
        m_overlay->lower();
    } else {
        m_body->lower();
    }
    // The layer raised last is on top: the overlay covers the bar while the peer's information is
    // missing, and the bar stays above the overlay afterwards.
    if (m_phase == Phase::waitingPeerInfo) {
        if (m_toolbar) m_toolbar->raise();
        m_overlay->raise();
    } else {
        m_overlay->raise();
        if (m_toolbar) m_toolbar->raise();
    }
    // The mobile actions are made for Android peers only, once the session runs, and only if none
    // exist yet.
    if (m_phase == Phase::running && m_ffi->ffiModel->isPeerAndroid() && !m_mobileActions) {
        auto& shell = common::ShellWindow::of(m_instance);
        widgets::OverlayDialogManager& dialogs = this->dialogs();
        m_mobileActions = common::makeMobileActionsOverlayEntry(
            [&dialogs] { dialogs.setMobileActionsOverlayVisible(false); }, common::mobileActionsSessionOf(m_ffi),
            shell.draggablePositions().mobileActions, m_overlay);
        dialogs.setMobileActionsOverlayEntry(m_mobileActions);
        // The toolbar's button and the bar's own hide button switch it.
        dialogs.mobileActionsOverlayVisible().bind(m_mobileActions, [this](bool visible) {
            if (m_mobileActions) m_mobileActions->setVisible(m_phase == Phase::running && visible);
        });
    }
    // The binding reacts to the visibility flag alone, so a change of phase has to be applied here
    // on each placement.
    if (m_mobileActions) {
        m_mobileActions->setVisible(m_phase == Phase::running && dialogs().mobileActionsOverlayVisible().value());
        m_overlay->insertPanel(m_mobileActions);
    }
    // If the view's size did not change, no resize event comes, so the layers are placed directly.
    if (m_view) m_view->place(m_image, m_cursor, m_monitor);
}

void SessionPageBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize can arrive before init() has built the overlay.
    if (m_overlay) placeLayers();
}

remote_toolbar::RemoteToolbar* SessionPageBase::toolbar() const { return m_toolbar; }

// The toolbar gets access to the page's single hover slot through callbacks that capture the page,
// which is why the destructor deletes it first.
void SessionPageBase::buildToolbar() {
    remote_toolbar::ImageHoverSlot hover{.set =
                                             [this](int key, std::function<void(bool)> listener) {
                                                 setImageHoverListener(QString::number(key), std::move(listener));
                                             },
                                         .clear = [this](int key) { clearImageHoverListener(QString::number(key)); }};
    m_toolbar =
        new remote_toolbar::RemoteToolbar(m_instance, peerId(), m_ffi, *m_params.barState, std::move(hover), this);
    m_toolbar->show();
    placeLayers();
}

void SessionPageBase::setImageHoverListener(const QString& key, std::function<void(bool)> listener) {
    m_hoverKey = key;
    m_hoverListener = std::move(listener);
}

// Only the key that set the listener last may clear it: after keys 1 and 2 have each set one,
// clearing 1 changes nothing and the listener of 2 stays.
void SessionPageBase::clearImageHoverListener(const QString& key) {
    if (key != m_hoverKey) return;
    m_hoverKey.clear();
    m_hoverListener = nullptr;
}

// A throwing listener is logged, so that enterView() and leaveView() still reach the input model.
void SessionPageBase::callHoverListener(bool inside) {
    if (!m_hoverListener) return;
    try {
        m_hoverListener(inside);
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "image hover listener failed: {}", e.what());
    }
}

void SessionPageBase::requestFocus() {
    QWidget* node = focusNode();
    if (!node->hasFocus()) node->setFocus(Qt::MouseFocusReason);
}

// The focus is requested before the input model is told of the entry; leaveView() undoes the flag,
// the listener call and the model's state.
void SessionPageBase::enterView() {
    m_cursorOverImage.set(true);
    callHoverListener(true);
    requestFocus();
    m_ffi->inputModel->enterOrLeave(true);
}

void SessionPageBase::leaveView(QPointF position) {
    // The edge move comes first, while the input model still counts the pointer as inside; after
    // enterOrLeave(false) it would come too late.
    if (m_ffi->ffiModel->keyboard()) m_ffi->inputModel->tryMoveEdgeOnExit(position);
    m_cursorOverImage.set(false);
    callHoverListener(false);
    m_ffi->inputModel->enterOrLeave(false);
}

void SessionPageBase::backRequest() { dialog::clientClose(m_ffi->sessionId, dialogs()); }

// Copies the window's focus and full-screen changes into the window's global state, and keeps the
// wake switch off while minimized.
void SessionPageBase::onWindowEvent(host_api::WindowEvent event) {
    state_model::StateGlobal& state = common::ShellWindow::of(m_instance).stateGlobal();
    switch (event) {
        case host_api::WindowEvent::Focus:
            state.isFocused.set(true);
            break;
        case host_api::WindowEvent::Blur:
            state.isFocused.set(false);
            break;
        case host_api::WindowEvent::EnterFullScreen:
            state.setFullscreen(true);
            break;
        case host_api::WindowEvent::LeaveFullScreen:
            state.setFullscreen(false);
            break;
        // init() turned the switch on and Minimize turns it off; either of these events turns it
        // on again.
        case host_api::WindowEvent::Maximize:
        case host_api::WindowEvent::Unmaximize:
            m_wakeSwitch.enable();
            break;
        case host_api::WindowEvent::Minimize:
            m_wakeSwitch.disable();
            break;
        default:
            break;
    }
}

}  // namespace quillmar::desktop
