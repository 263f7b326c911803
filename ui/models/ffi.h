#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "libs/async/future.h"
#include "ui/models/conn_type.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::bridge {
class EventToUI;
class QuillmarImpl;
}  // namespace quillmar::bridge

namespace quillmar::model {

class FFI;
class SessionShell;

// What a coroutine of a session model re-checks after every wait before it touches the model:
// the session object (which owns the model) and its window are still there.
class Alive {
  public:
    explicit Alive(std::weak_ptr<FFI> ffi) : m_ffi(std::move(ffi)) {}
    explicit operator bool() const;
    std::shared_ptr<FFI> lock() const;

  private:
    std::weak_ptr<FFI> m_ffi;
};

class AbModel;
class CanvasModel;
class ChatModel;
class CmFileModel;
class CursorModel;
class ElevationModel;
class FfiModel;
class FileModel;
class GroupModel;
class ImageModel;
class InputModel;
class PeerTabModel;
class Peers;
class QualityMonitorModel;
class RecordingModel;
class ServerModel;
class TextureModel;
class UserModel;

// How `FFI::start` adds and starts a session; every member absent unless given.
struct StartOptions {
    std::optional<QString> password{};
    std::optional<bool> isSharedPassword{};
    bool isFileTransfer = false;
    bool isViewCamera = false;
    bool isPortForward = false;
    bool isRdp = false;
    std::optional<QString> switchUuid{};
    std::optional<bool> forceRelay{};
    std::optional<QString> connToken{};
    // The window the tab moved from (its session exists in the core already).
    std::optional<int> tabWindowId{};
    // One display of an existing connection opened in this window, with the displays it shows.
    std::optional<int> display{};
    std::optional<QList<int>> displays{};
};

// The user interface's object of one session (a session tab's, owned by its page), or a window's
// global object that starts no session. It owns the session's models and the shell its window
// made for it (its dialogs go with it); the models that need their siblings hold a weak
// reference to it and skip their work once it is gone. Always held by a shared pointer (make it
// with `create`).
class FFI : public std::enable_shared_from_this<FFI> {
  public:
    // With a session ID (a tab that moved here), else a new version-4 UUID; `shell` is what the
    // window made for this object.
    static std::shared_ptr<FFI> create(UiInstance& instance, std::unique_ptr<SessionShell> shell,
                                       std::optional<QUuid> sessionId = std::nullopt);
    ~FFI();
    FFI(const FFI&) = delete;
    FFI& operator=(const FFI&) = delete;

    // Adds (or re-attaches) the session and listens to its stream; the events arrive later.
    QCoro::Task<> start(QString id, StartOptions options = {});
    // Ends the session in this window; with `closeSession` false the core's session stays open
    // (the tab moved to another window).
    QCoro::Task<> close(bool closeSession = true);
    // Sends the passwords and the OS login the login dialogs collected; not awaited.
    void login(const QString& osUsername, const QString& osPassword, const QUuid& sessionId, const QString& password,
               bool remember);
    // Sends a two-factor code; not awaited.
    void send2FA(const QUuid& sessionId, const QString& code, bool trustThisDevice);
    // A platform call that only mobile systems carry out: completes with false.
    async::Future<bool> invokeMethod(const QString& method, const QVariant& arguments = {});
    // The first-frame step, run for every frame that is ready.
    QCoro::Task<> onEvent2UIRgba();

    // What the window does for this object; throws when the window is gone.
    SessionShell& shell();
    UiInstance& instance() { return m_instance; }
    // False once the window of this object is gone.
    bool instanceAlive() const { return !m_instanceToken.expired(); }
    // The window's bridge; throws when the window or its bridge is gone.
    bridge::QuillmarImpl& bridge();

    QString id;
    ConnType connType = ConnType::defaultConn;
    bool closed = false;
    QString auditNote;
    const QUuid sessionId;

    std::unique_ptr<ImageModel> imageModel;
    std::unique_ptr<FfiModel> ffiModel;
    std::unique_ptr<CursorModel> cursorModel;
    std::unique_ptr<CanvasModel> canvasModel;
    std::unique_ptr<ServerModel> serverModel;
    std::unique_ptr<ChatModel> chatModel;
    std::unique_ptr<FileModel> fileModel;
    std::unique_ptr<UserModel> userModel;
    std::unique_ptr<PeerTabModel> peerTabModel;
    std::unique_ptr<AbModel> abModel;
    std::unique_ptr<GroupModel> groupModel;
    std::unique_ptr<QualityMonitorModel> qualityMonitorModel;
    std::unique_ptr<RecordingModel> recordingModel;
    std::unique_ptr<InputModel> inputModel;
    std::unique_ptr<ElevationModel> elevationModel;
    std::unique_ptr<CmFileModel> cmFileModel;
    std::unique_ptr<TextureModel> textureModel;
    std::unique_ptr<Peers> recentPeersModel;
    std::unique_ptr<Peers> favoritePeersModel;
    std::unique_ptr<Peers> lanPeersModel;

  private:
    struct Stream;
    struct InstanceToken;

    FFI(UiInstance& instance, std::unique_ptr<SessionShell> shell, QUuid sessionId);
    void makeModels();
    // Steps B and C of a session's stream.
    void onStreamItem(const std::shared_ptr<Stream>& stream, const bridge::EventToUI& item);
    static QCoro::Task<> handleItem(std::weak_ptr<FFI> weak, std::shared_ptr<Stream> stream, bridge::EventToUI item);
    static QCoro::Task<> handleRgba(std::weak_ptr<FFI> weak, int display);
    static QCoro::Task<> replayCachedData(std::weak_ptr<FFI> weak, QString peerId, int tabWindowId, bool closeOldTab);

    UiInstance& m_instance;
    std::weak_ptr<void> m_instanceToken;
    std::unique_ptr<SessionShell> m_shell;
    std::shared_ptr<Stream> m_stream;
};

// The tag under which start-up registers the window's global FFI, for good, in the window's
// instance registry: the name of its type.
inline const QString kGlobalFfiTag = QStringLiteral("FFI");
// The window's global FFI; none before start-up registered it.
std::shared_ptr<FFI> findGlobalFFI(UiInstance& instance);

}  // namespace quillmar::model
