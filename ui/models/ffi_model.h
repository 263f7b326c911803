#pragma once

#include <QJsonObject>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/models/cached_peer_data.h"
#include "ui/models/change_notifier.h"
#include "ui/models/peer_info.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar::model {

class FFI;

// The connection state of one session and the dispatcher of its events (and of the window's
// global events that no registered handler takes, once `updateEventListener` bound it).
class FfiModel : public ChangeNotifier {
  public:
    explicit FfiModel(std::weak_ptr<FFI> parent);
    ~FfiModel();

    CachedPeerData cachedPeerData;
    std::unique_ptr<PeerInfo> pi = std::make_unique<PeerInfo>();
    std::optional<QRectF> rect;
    // The same map as cachedPeerData.permissions.
    std::shared_ptr<Permissions> permissions;
    std::optional<bool> secure;
    std::optional<bool> direct;
    bool touchMode = false;
    utils::ScopedTimer retryTimer;
    // The retry back-off in seconds; 64 bits so that doubling never overflows.
    int64_t reconnects = 1;
    bool viewOnly = false;
    QUuid sessionId;
    utils::Observable<bool> waitForImageDialogShow{true};
    utils::ScopedTimer waitForImageTimer;
    utils::Observable<bool> waitForFirstImage{true};
    bool rendererSwitched = false;
    utils::ScopedTimer timerScreenshot;

    // Granted unless the map holds false.
    bool keyboard() const { return permissions->value(QStringLiteral("keyboard"), true); }
    bool isPeerAndroid() const { return pi->platform == QLatin1String("Android"); }

    void clear();
    void setPermissions(const Permissions& map);
    void clearPermissions() { permissions->clear(); }
    // Makes this model's dispatcher, bound to the session and peer, the window's fallback for
    // global events no handler takes; replaces an earlier binding.
    void updateEventListener(QUuid sessionId, QString peerId);
    // The dispatcher: completes when the handler it awaits (rows 9, 11, 19, 31) completes.
    QCoro::Task<> startEventListener(QJsonObject evt, QUuid sessionId, QString peerId);

    // Message boxes and reconnection.
    void handleMsgBox(const QJsonObject& evt, const QUuid& sessionId);
    void showMsgBox(const QUuid& sessionId, const QString& type, const QString& title, const QString& text,
                    const QString& link, bool hasRetry, std::optional<bool> hasCancel = std::nullopt);
    void reconnect(const QUuid& sessionId, bool forceRelay);
    void showRelayHintDialog(const QUuid& sessionId, const QString& type, const QString& title, const QString& text);
    void showPrivacyFailedDialog(const QUuid& sessionId, const QString& type, const QString& title, const QString& text,
                                 const QString& link, bool hasRetry);
    void showConnectedWaitingForImage(const QUuid& sessionId, const QString& type, const QString& title,
                                      const QString& text);

    // Peer information and displays.
    QCoro::Task<> handlePeerInfo(QJsonObject evt, QString peerId, bool isCache);
    QCoro::Task<> handleSyncPeerInfo(QJsonObject evt, QUuid sessionId, QString peerId);
    void handlePlatformAdditions(const QJsonObject& evt);
    void handleSwitchDisplay(const QJsonObject& evt, const QUuid& sessionId, const QString& peerId);
    void handleFollowCurrentDisplay(const QJsonObject& evt, const QUuid& sessionId, const QString& peerId);
    void handleResolutions(const QString& text);
    static Display evtToDisplay(const QJsonObject& display);
    void updateCurDisplay(const QUuid& sessionId, bool updateCursorPos = false);
    void switchToNewDisplay(int display, const QUuid& sessionId, const QString& peerId, bool updateCursorPos = false);
    QCoro::Task<> tryUseAllMyDisplaysForTheRemoteSession(QString peerId);
    QCoro::Task<> checkDesktopKeyboardMode();
    std::optional<QRectF> displaysRect() const;
    std::optional<QRectF> globalDisplaysRect() const;
    bool isOriginalResolution() const;
    bool isOriginalResolutionSet() const;
    bool isVirtualDisplayResolution() const;

    // Handlers of the dispatcher that other parts call too.
    void setConnectionType(const QString& peerId, bool secure, bool direct);
    void updatePermission(const QJsonObject& evt, const QString& peerId);
    QCoro::Task<> updatePrivacyMode(QJsonObject evt, QUuid sessionId, QString peerId);
    void setViewOnly(const QString& peerId, bool value);
    QCoro::Task<> handleCachedPeerData(CachedPeerData data, QString peerId);

  private:
    enum class Await { no, yes };
    using Handler = std::function<QCoro::Task<>(FfiModel&, const QJsonObject&, const QUuid&, const QString&)>;
    struct Row {
        const char* name;
        Await await;
        Handler handler;
    };
    static const std::vector<Row>& dispatchTable();

    std::shared_ptr<FFI> lockParent() const { return m_parent.lock(); }
    void updateLastCursorId(const QJsonObject& evt);
    QCoro::Task<> handleCursorData(QJsonObject evt);
    void handleCursorId(const QJsonObject& evt);
    void updateBlockInputState(const QJsonObject& evt, const QString& peerId);
    void cancelMsgBox(const QJsonObject& evt, const QUuid& sessionId);
    void handleToast(const QJsonObject& evt);
    void handleMultipleWindowsSession(const QJsonObject& evt, const QUuid& sessionId);
    void onUrlSchemeReceived(const QJsonObject& evt);
    void handleSyncPeerOption(const QJsonObject& evt, const QString& peerId);
    void handleUseTextureRender(const QJsonObject& evt, const QUuid& sessionId);
    void handleScreenshot(const QJsonObject& evt, const QUuid& sessionId);
    void updateSessionWidthHeight(const QUuid& sessionId);
    QList<Display> decodeDisplays(const QString& text) const;
    // The retry timer's interval: the back-off in milliseconds, at most INT_MAX.
    int retryIntervalMs() const;

    std::weak_ptr<FFI> m_parent;
};

}  // namespace quillmar::model
