#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <qcoro/qcorotask.h>

#include "host/api/host_services.h"
#include "platform/wake_lock/wake_lock.h"
#include "ui/desktop/pages/session_launch.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/utils/observable.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class FFI;
}

namespace quillmar::toolbar {
class ToolbarState;
}

namespace quillmar::remote_toolbar {
class RemoteToolbar;
}

namespace quillmar::widgets {
class BlockableOverlay;
class BlockableOverlayState;
class OverlayDialogManager;
class RawKeyFocusScope;
class SessionChatWindowModel;
}  // namespace quillmar::widgets

namespace quillmar::desktop {

// Which sessions the pages of one kind in a window leave open when they go, because another
// window takes them over. A peer without an entry closes its session.
class CloseSessionOnDispose {
  public:
    void keepSession(const QString& peerId) { m_entries[peerId] = false; }
    // Removes the peer's entry; true unless it said to keep the session open.
    bool take(const QString& peerId);
    bool contains(const QString& peerId) const { return m_entries.contains(peerId); }

  private:
    std::map<QString, bool> m_entries;
};

// The map of the remote-desktop pages of a window, and that of its camera pages.
struct RemoteCloseSessionOnDispose : CloseSessionOnDispose {
    explicit RemoteCloseSessionOnDispose(UiInstance&) {}
};
struct ViewCameraCloseSessionOnDispose : CloseSessionOnDispose {
    explicit ViewCameraCloseSessionOnDispose(UiInstance&) {}
};

// The sessions of a window that its pages still owe the core a close. When the window shuts
// down, each of them is closed in the core before the bridge goes, so a page that goes with its
// window (or whose own close was cut short by it) still closes its session, and only once.
class OwedSessionCloses {
  public:
    explicit OwedSessionCloses(UiInstance& instance);

    void owe(const QUuid& sessionId) { m_owed.insert(sessionId); }
    // Takes the debt off; false when none was owed (it was paid already).
    bool settle(const QUuid& sessionId) { return m_owed.erase(sessionId) > 0; }
    bool owes(const QUuid& sessionId) const { return m_owed.contains(sessionId); }

  private:
    std::set<QUuid> m_owed;
};

// Pays a page's owed close of its session in the core, when it is still owed; a failing close is
// logged.
QCoro::Task<> closeOwedSession(UiInstance& instance, std::shared_ptr<model::FFI> ffi);

// Takes `tag` out of the window's registry when it still names this session object; true when no
// session object holds the tag afterwards.
bool releaseSessionTag(UiInstance& instance, const QString& tag, const std::shared_ptr<model::FFI>& ffi);

// The values a session page is opened with.
struct SessionPageParams {
    QString id;
    std::shared_ptr<toolbar::ToolbarState> barState;
    SessionLaunch launch;
    DesktopTabController* tabController = nullptr;
    // What keeps the machine awake; none is the process's lock.
    ::platform::wake_lock::WakeLock* wakeLock = nullptr;
};

// The page of one remote-desktop or camera session tab. It makes the session's object, starts
// the session, shows the image view with its pointer regions, the quality monitor and the slot of
// the floating toolbar, keeps one blockable overlay for the session's dialogs in every phase, and
// when it goes ends the session in this window (closing it in the core unless another window
// takes it over).
//
// Layers, bottom to top: the body (the session view, in the key focus scope of a remote page);
// then, before the peer's information, the toolbar and over everything the overlay; while the
// first image is awaited, the overlay and then the toolbar; once running, the overlay wraps the
// body and the toolbar floats above.
class SessionPageBase : public QWidget, public SessionTabPage {
  public:
    enum class Phase { waitingPeerInfo, waitingFirstImage, running };

    ~SessionPageBase() override;

    const QString& peerId() const { return m_params.id; }
    model::FFI& ffi() const { return *m_ffi; }
    const std::shared_ptr<model::FFI>& sharedFfi() const { return m_ffi; }
    QUuid sessionId() const;
    toolbar::ToolbarState& barState() const { return *m_params.barState; }
    Phase phase() const { return m_phase; }
    widgets::BlockableOverlayState& overlayState() const { return *m_overlayState; }
    widgets::BlockableOverlay* overlay() const;
    // The session's chat as the overlay binds it.
    widgets::SessionChatWindowModel& chatWindow() const { return *m_chatWindow; }
    const utils::Observable<bool>& cursorOverImage() const { return m_cursorOverImage; }
    // The widget that takes the keyboard focus: the key focus scope, or the page of a camera.
    QWidget* focusNode() const;
    bool wakeLockEnabled() const { return m_wakeSwitch.enabled(); }

    // The floating toolbar, laid over the whole page in its layer.
    remote_toolbar::RemoteToolbar* toolbar() const;
    // The toolbar's listener of the pointer over the image; a later key replaces it.
    void setImageHoverListener(const QString& key, std::function<void(bool)> listener);
    // Clears the listener when it is registered under `key`.
    void clearImageHoverListener(const QString& key);

    // The system's back navigation: asks before closing the session; never leaves by itself.
    void backRequest();

    bool isViewCamera() const override { return m_camera; }
    std::optional<int> currentDisplay() const override;

  protected:
    SessionPageBase(UiInstance& instance, SessionPageParams params, bool camera, CloseSessionOnDispose& sessions,
                    QWidget* parent);

    // Builds the view and starts the session; the constructor of the final page calls it.
    void init();

    void resizeEvent(QResizeEvent* event) override;

    // The remote page's observables for the image view and its cursor layer.
    struct CursorStates {
        utils::Observable<bool>* showRemoteCursor = nullptr;
        utils::Observable<bool>* zoomCursor = nullptr;
        utils::Observable<bool>* keyboardEnabled = nullptr;
        utils::Observable<bool>* remoteCursorMoved = nullptr;
    };
    CursorStates m_cursorStates;

  private:
    class ViewArea;

    QWidget* buildBody();
    QWidget* pointerRegions(QWidget* child, bool withHover);
    void buildSessionView();
    void clearSessionView();
    void updatePhase();
    void placeLayers();
    void renewOverlay();
    void buildToolbar();
    void enterView();
    void leaveView(QPointF position);
    void callHoverListener(bool inside);
    void requestFocus();
    void onWindowEvent(host_api::WindowEvent event);
    void afterFirstFrame();
    widgets::OverlayDialogManager& dialogs() const;
    static QCoro::Task<> startSession(std::weak_ptr<model::FFI> weak, QString peerId, SessionLaunch launch,
                                      bool camera);
    static QCoro::Task<> finishDispose(UiInstance* instance, std::shared_ptr<model::FFI> ffi, QString peerId,
                                       bool close, QCoro::Task<> closing, QCoro::Task<> textures,
                                       std::shared_ptr<::platform::wake_lock::Switch> wake);

    UiInstance& m_instance;
    std::weak_ptr<void> m_instanceToken;
    SessionPageParams m_params;
    bool m_camera;
    CloseSessionOnDispose& m_sessions;
    std::shared_ptr<model::FFI> m_ffi;
    ::platform::wake_lock::Switch m_wakeSwitch;
    Phase m_phase = Phase::waitingPeerInfo;
    utils::Observable<bool> m_cursorOverImage{false};
    // Constant states of a camera view, which keeps none of the peer's.
    utils::Observable<bool> m_off{false};
    std::unique_ptr<widgets::BlockableOverlayState> m_overlayState;
    // Follows the overlay state: goes before it.
    std::unique_ptr<widgets::SessionChatWindowModel> m_chatWindow;
    QPointer<widgets::BlockableOverlay> m_overlay;
    QWidget* m_overlayContent = nullptr;  // what the overlay lies over: the body once running
    QWidget* m_body = nullptr;
    ViewArea* m_view = nullptr;
    widgets::RawKeyFocusScope* m_focusScope = nullptr;
    QPointer<QWidget> m_image;
    QPointer<QWidget> m_cursor;
    QPointer<QWidget> m_monitor;
    QPointer<remote_toolbar::RemoteToolbar> m_toolbar;
    QPointer<QWidget> m_mobileActions;
    std::function<void(bool)> m_hoverListener;
    QString m_hoverKey;
    host_api::Subscription m_windowEvents;
    std::vector<utils::Observable<bool>::Subscription> m_flagSubscriptions;
    utils::Observable<int>::Subscription m_currentDisplay;
};

}  // namespace quillmar::desktop
