/*
 * Builds the object of one session with its models, attaches it to the core's session and turns
 * the core's stream into calls on those models. `create` makes the object and `start` adds or
 * re-attaches the session and subscribes; items then pass through `onStreamItem` to `handleItem`,
 * which sends JSON events to `ffiModel`, pixel frames to `imageModel` and texture notices to
 * `textureModel`. The coroutines work from weak references and let go of the object before long
 * waits, so a closed tab or window ends them at their next check. The window's token tells them
 * whether the window is still there, and `closed` stops item handling after `close`.
 */
#include "ui/models/ffi.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaObject>

#include <stdexcept>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab_model.h"
#include "ui/models/canvas_model.h"
#include "ui/models/chat_model.h"
#include "ui/models/cm_file_model.h"
#include "ui/models/cursor_model.h"
#include "ui/models/desktop_render_texture.h"
#include "ui/models/ffi_model.h"
#include "ui/models/file_model.h"
#include "ui/models/group_model.h"
#include "ui/models/image_model.h"
#include "ui/models/input_model.h"
#include "ui/models/native_model/frame_reader.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/peer_model.h"
#include "ui/models/quality_monitor_model.h"
#include "ui/models/server_model.h"
#include "ui/models/session_refresh.h"
#include "ui/models/session_shell.h"
#include "ui/models/user_model.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models";

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

// Expires when the window's instance is destroyed; then the session objects that outlive it
// (a view may let go of its object after its window) let go of their shells, whose dialogs and
// window services go with the instance. Before the window's ports close, each session still
// there sends the ups of what it holds down: a session the core keeps (a tab moved on) keeps
// nothing pressed at the peer.
struct FFI::InstanceToken {
    // Registers the release of held input to run before the window shuts down, while the sessions
    // can still send through its bridge.
    explicit InstanceToken(UiInstance& instance) {
        instance.beforeShutdown([this] {
            for (const auto& weak : sessions) {
                auto ffi = weak.lock();
                if (!ffi) continue;
                // Caught per session, so that one failing release does not keep the sessions after
                // it from sending theirs.
                try {
                    ffi->inputModel->releaseHeld();
                } catch (const std::exception& e) {
                    VORN_WARN(kTarget, "releasing the held input at the window's close failed: {}", e.what());
                }
            }
        });
    }
    // The body runs before the members are destroyed, so `token` has not yet expired while the
    // shells go. Afterwards `shell()` throws for a session that outlives its window.
    ~InstanceToken() {
        for (const auto& weak : sessions)
            if (auto ffi = weak.lock()) ffi->m_shell.reset();
    }
    // Its value is not read; what counts is that the weak copies in the sessions expire together
    // with this struct.
    std::shared_ptr<int> token = std::make_shared<int>(0);
    // Weak, so that the list does not keep a closed session alive; `create` sweeps out the expired
    // entries.
    std::vector<std::weak_ptr<FFI>> sessions;
};

namespace {

// Queues the work on the application's event loop, so it runs after the current call has returned
// and not inside it.
void onNextTurn(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// A step of the session's address books, when the session is still there.
QCoro::Task<> onAddressBooks(std::weak_ptr<FFI> weak, bool pull) {
    auto ffi = Alive(weak).lock();
    if (!ffi) co_return;
    AbModel* books = ffi->abModel.get();
    // Let go before the wait, or a slow pull would keep a closed session and its models alive
    // until it finished.
    ffi.reset();
    QCoro::Task<> step = pull ? books->pullAb(ForcePullAb::listAndCurrent) : books->reset();
    co_await std::move(step);
}

// A step of the session's device groups, when the session is still there.
QCoro::Task<> onGroups(std::weak_ptr<FFI> weak, bool pull) {
    auto ffi = Alive(weak).lock();
    if (!ffi) co_return;
    GroupModel* groups = ffi->groupModel.get();
    ffi.reset();
    if (pull) {
        co_await groups->pull();
    } else {
        co_await groups->reset();
    }
}

// The callbacks hold a weak reference because the session owns the `UserModel` that stores them; a
// strong one would be a cycle. They look up the models when called, since `abModel` and
// `groupModel` are made after `userModel`.
AccountModels accountModels(const std::weak_ptr<FFI>& self) {
    return {.resetAddressBooks = [self] { return onAddressBooks(self, false); },
            .resetGroups = [self] { return onGroups(self, false); },
            .pullAddressBooks = [self] { return onAddressBooks(self, true); },
            .pullGroups = [self] { return onGroups(self, true); }};
}

}  // namespace

// A check for the present moment that holds no reference afterwards; use `lock` where the object
// must stay while it is used.
Alive::operator bool() const {
    auto ffi = m_ffi.lock();
    return ffi && ffi->instanceAlive();
}

// Gives null when the window is gone even if someone still holds the object, since its shell and
// bridge are then unusable.
std::shared_ptr<FFI> Alive::lock() const {
    auto ffi = m_ffi.lock();
    return ffi && ffi->instanceAlive() ? ffi : nullptr;
}

// The listening of one start: the subscription and what the items' handling needs of the start.
struct FFI::Stream {
    bridge::StreamSubscription subscription;
    QString peerId;
    // Set when the tab came from another window; its first item then triggers the replay of that
    // window's cached data.
    std::optional<int> tabWindowId;
    std::optional<int> display;
    // Asked once per start; it stays false when the query fails, and GPU texture items are then
    // dropped.
    bool gpuTextureSupported = false;
    // Set at the first item, so the replay is requested once per start.
    bool cachedDataRequested = false;
};

// Makes no models here: they need `weak_from_this`, which is empty until a shared pointer owns the
// object. `create` makes them right after.
FFI::FFI(UiInstance& instance, std::unique_ptr<SessionShell> shell, QUuid id)
    // The window made the shell before: the token, made after the window's components, goes
    // before them.
    : sessionId(id),
      m_instance(instance),
      m_instanceToken(instance.component<InstanceToken>().token),
      m_shell(std::move(shell)) {}

// The stream is absent if `start` was not called or ended early.
FFI::~FFI() {
    if (m_stream) m_stream->subscription.cancel();
}

std::shared_ptr<FFI> FFI::create(UiInstance& instance, std::unique_ptr<SessionShell> shell,
                                 std::optional<QUuid> sessionId) {
    // The constructor is private, so `std::make_shared` cannot reach it.
    std::shared_ptr<FFI> ffi(new FFI(instance, std::move(shell), sessionId ? *sessionId : QUuid::createUuid()));
    auto& sessions = instance.component<InstanceToken>().sessions;
    std::erase_if(sessions, [](const auto& weak) { return weak.expired(); });
    // From here on the window's close reaches this session, to release its held input and take
    // away its shell.
    sessions.push_back(ffi);
    ffi->makeModels();
    return ffi;
}

// Runs once from `create`, when the object is already held by a shared pointer. A model's
// constructor must not count on siblings made further down, which are still null.
void FFI::makeModels() {
    // The session owns the models, so they get a weak reference back; a strong one would keep the
    // session alive for good.
    const std::weak_ptr<FFI> self = weak_from_this();
    imageModel = std::make_unique<ImageModel>(self);
    ffiModel = std::make_unique<FfiModel>(self);
    cursorModel = std::make_unique<CursorModel>(self);
    canvasModel = std::make_unique<CanvasModel>(self);
    serverModel = std::make_unique<ServerModel>(self, shell().timers());
    chatModel = std::make_unique<ChatModel>(self, shell().timers());
    fileModel = std::make_unique<FileModel>(self);
    userModel = std::make_unique<UserModel>(self, accountModels(self));
    peerTabModel = std::make_unique<PeerTabModel>(self, shell().timers());
    abModel = std::make_unique<AbModel>(self);
    groupModel = std::make_unique<GroupModel>(self);
    qualityMonitorModel = std::make_unique<QualityMonitorModel>(self);
    recordingModel = std::make_unique<RecordingModel>(self);
    inputModel = std::make_unique<InputModel>(self);
    elevationModel = std::make_unique<ElevationModel>();
    cmFileModel = std::make_unique<CmFileModel>(self, shell().timers());
    textureModel = std::make_unique<TextureModel>(self);
    // The three peer lists are tied to the window's instance, not to this session, and differ in
    // the event name they are given.
    recentPeersModel = std::make_unique<Peers>(m_instance, Peers::Getter(), QStringLiteral("load_recent_peers"),
                                               QStringLiteral("recent peer"));
    favoritePeersModel = std::make_unique<Peers>(m_instance, Peers::Getter(), QStringLiteral("load_fav_peers"),
                                                 QStringLiteral("fav peer"));
    lanPeersModel = std::make_unique<Peers>(m_instance, Peers::Getter(), QStringLiteral("load_lan_peers"),
                                            QStringLiteral("discovered peer"));
}

bridge::QuillmarImpl& FFI::bridge() {
    // Checked first because `m_instance` is a plain reference and must not be touched once the
    // window is gone.
    if (!instanceAlive()) throw std::logic_error("the window of this session is gone");
    return native_model::PlatformFFI::of(m_instance).ffiBind();
}

SessionShell& FFI::shell() {
    if (!m_shell) throw std::logic_error("the window of this session is gone");
    return *m_shell;
}

// Picks the connection type, makes the session known to the core, prepares the textures and then
// subscribes. An early return leaves `id` as it was and subscribes to nothing.
QCoro::Task<> FFI::start(QString peerId, StartOptions options) {
    // An object that was closed can start again; without this `onStreamItem` would drop the new
    // stream's items.
    closed = false;
    auditNote.clear();
    // The first flag set wins: with both file transfer and port forward given, the type is file
    // transfer. `isRdp` does not change the type; it is just passed to the core.
    if (options.isFileTransfer) {
        connType = ConnType::fileTransfer;
    } else if (options.isViewCamera) {
        connType = ConnType::viewCamera;
    } else if (options.isPortForward) {
        connType = ConnType::portForward;
    } else {
        chatModel->resetClientMode();
        connType = ConnType::defaultConn;
        canvasModel->id = peerId;
        cursorModel->peerId = peerId;
    }

    // Three cases: without `tabWindowId` the session is new and gets added; with `tabWindowId` and
    // `display` this window joins an existing connection for some displays; with `tabWindowId`
    // alone the whole tab moved, and its session is in the core already.
    if (!options.tabWindowId) {
        QString failure;
        try {
            failure = bridge().sessionAddSync(
                sessionId, peerId, options.isFileTransfer, options.isViewCamera, options.isPortForward, options.isRdp,
                options.switchUuid.value_or(QString()), options.forceRelay.value_or(false),
                options.password.value_or(QString()), options.isSharedPassword.value_or(false), options.connToken);
        } catch (const std::exception& e) {
            // A thrown error takes the same path as a returned one, so the user sees its text in
            // the dialog.
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty()) {
            // Without a session in the core a stream would stay blank: say why instead.
            VORN_WARN(kTarget, "session_add_sync failed: {}", text(failure));
            shell().msgBox({.sessionId = sessionId,
                            .type = QStringLiteral("error"),
                            .title = QStringLiteral("Connection Error"),
                            .text = failure});
            co_return;
        }
    } else if (options.display) {
        if (!options.displays) {
            VORN_DEBUG(kTarget,
                       "Unreachable, failed to add existed session to {}, the displays is null while display is {}",
                       text(peerId), *options.display);
            co_return;
        }
        const QString failure = bridge().sessionAddExistedSync(
            peerId, sessionId, QList<qint32>(options.displays->begin(), options.displays->end()), options.isViewCamera);
        if (!failure.isEmpty()) {
            VORN_DEBUG(kTarget, "Unreachable, failed to add existed session to {}, {}", text(peerId), text(failure));
            co_return;
        }
        ffiModel->pi->currentDisplay = *options.display;
    }

    // File transfers and port forwards show no remote screen and need no textures.
    if (connType == ConnType::defaultConn || connType == ConnType::viewCamera) {
        textureModel->updateCurrentDisplay(options.display.value_or(0));
        utils::spawn(inputModel->updateTrackpadSpeed(), "updateTrackpadSpeed");
    }

    auto stream = std::make_shared<Stream>();
    stream->peerId = peerId;
    stream->tabWindowId = options.tabWindowId;
    stream->display = options.display;
    // Takes all three: window 2, display 1 and displays {0, 1} start the stream with both
    // displays, while window 2 alone uses the plain start.
    const bool withDisplays = options.tabWindowId && options.display && options.displays;
    auto events = withDisplays
                      ? bridge().sessionStartWithDisplays(
                            sessionId, peerId, QList<qint32>(options.displays->begin(), options.displays->end()))
                      : bridge().sessionStart(sessionId, peerId);
    imageModel->updateUserTextureRender();
    try {
        stream->gpuTextureSupported = bridge().mainHasGpuTextureRender();
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "main_has_gpu_texture_render failed: {}", e.what());
    }
    // A repeated start replaces the earlier listening; otherwise items of both streams would reach
    // the models.
    if (m_stream) m_stream->subscription.cancel();
    m_stream = stream;
    std::weak_ptr<FFI> weak = weak_from_this();
    // The callbacks hold both weakly, so the subscription kept in the stream prolongs neither the
    // session's life nor the stream's own.
    std::weak_ptr<Stream> weakStream = stream;
    stream->subscription = events.listen(
        [weak, weakStream](const bridge::EventToUI& item) {
            auto self = weak.lock();
            auto listening = weakStream.lock();
            if (self && listening) self->onStreamItem(listening, item);
        },
        [](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                VORN_DEBUG(kTarget, "session stream failed: {}", e.what());
            }
        });
    // Set once the stream is listened to; `onEvent2UIRgba` hands this value to the first-image
    // callbacks.
    id = peerId;
    co_return;
}

void FFI::onStreamItem(const std::shared_ptr<Stream>& stream, const bridge::EventToUI& item) {
    // Items may still arrive while `close` waits for the core; they must not refill models that
    // are being cleared.
    if (closed) return;
    if (stream->tabWindowId && !stream->cachedDataRequested) {
        stream->cachedDataRequested = true;
        std::weak_ptr<FFI> weak = weak_from_this();
        const QString peerId = stream->peerId;
        const int tabWindowId = *stream->tabWindowId;
        // Without a display the whole tab moved, so the old window is asked to close its tab; with
        // one, just a display was opened here and the old tab stays.
        const bool closeOldTab = !stream->display.has_value();
        // Put off by a turn so that handling of this first item begins before the replay does.
        onNextTurn([weak, peerId, tabWindowId, closeOldTab] {
            utils::spawn(replayCachedData(weak, peerId, tabWindowId, closeOldTab), "replay cached data");
        });
    }
    utils::spawn(handleItem(weak_from_this(), stream, item), "session item");
}

// Takes its arguments by value: the coroutine outlives the stream callback, whose item is just a
// reference.
QCoro::Task<> FFI::handleItem(std::weak_ptr<FFI> weak, std::shared_ptr<Stream> stream, bridge::EventToUI item) {
    auto self = Alive(weak).lock();
    if (!self) co_return;
    if (item.isEvent()) {
        // The end marker is the bare word, not JSON, so it has to be tested before parsing.
        if (item.text() == QLatin1String("close")) {
            self->closed = true;
            VORN_DEBUG(kTarget, "Exit session event loop");
            co_return;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(item.text().toUtf8(), &error);
        // Text such as `[1]` parses without an error but is no object, hence the second test and
        // its own reason in the log.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            const QString reason =
                error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
            VORN_DEBUG(kTarget, "json.decode fail1(): {}, {}", text(reason), text(item.text()));
            co_return;
        }
        FfiModel* model = self->ffiModel.get();
        const QUuid sessionId = self->sessionId;
        // The model pointer and the session ID are taken first, so a long event handler does not
        // hold the session open.
        self.reset();
        co_await model->startEventListener(document.object(), sessionId, stream->peerId);
    } else if (item.isRgba()) {
        self.reset();
        co_await handleRgba(weak, static_cast<int>(item.display()));
    } else {
        const int display = static_cast<int>(item.display());
        VORN_DEBUG(kTarget, "EventToUI_Texture display:{}, gpuTexture:{}", display, item.gpu());
        // Showing a GPU texture without support in the core would switch the view to a texture
        // that is not registered.
        if (item.gpu() && !stream->gpuTextureSupported) {
            VORN_DEBUG(kTarget, "the gpuTexture is not supported.");
            co_return;
        }
        self->textureModel->setTextureType(display, item.gpu());
        FFI* raw = self.get();
        self.reset();
        co_await raw->onEvent2UIRgba();
    }
}

QCoro::Task<> FFI::handleRgba(std::weak_ptr<FFI> weak, int display) {
    auto self = Alive(weak).lock();
    if (!self) co_return;
    // Filled inside the frame callback but awaited after it, so that the wait does not happen
    // while the frame is held.
    std::optional<QCoro::Task<>> shown;
    native_model::readRgbaItem(native_model::PlatformFFI::of(self->m_instance), self->sessionId, display,
                               [&](std::span<const uint8_t> frame) {
                                   utils::spawn(self->onEvent2UIRgba(), "first-frame step");
                                   // Decodes before its first wait: the frame is released after this.
                                   shown.emplace(self->imageModel->onRgba(display, frame));
                               });
    self.reset();
    // Empty when the reader had no frame to hand over.
    if (shown) co_await *shown;
}

// Cheap for later frames: the first one clears both flags, and the rest return at the second test.
QCoro::Task<> FFI::onEvent2UIRgba() {
    Alive alive(weak_from_this());
    if (ffiModel->waitForImageDialogShow.value()) {
        ffiModel->waitForImageDialogShow.set(false);
        ffiModel->waitForImageTimer.stop();
        clearWaitingForImage(*this);
    }
    if (!ffiModel->waitForFirstImage.value()) co_return;
    // Cleared before the first wait, so a frame that arrives during the style updates does not run
    // the callbacks a second time.
    ffiModel->waitForFirstImage.set(false);
    shell().dismissAll();
    co_await canvasModel->updateViewStyle();
    if (!alive) co_return;
    co_await canvasModel->updateScrollStyle();
    if (!alive) co_return;
    // Copied, as is the ID, because a callback may change the list or even let go of this session
    // while the loop runs.
    const QList<ImageModel::FirstImageCallback> callbacks = imageModel->callbacksOnFirstImage;
    const QString peerId = id;
    for (const auto& callback : callbacks) callback(peerId);
}

// Asks the window the tab came from for its cached peer data, applies it here, then has the core
// refresh the video and send the display's initial messages. The session is looked up anew after
// each wait.
QCoro::Task<> FFI::replayCachedData(std::weak_ptr<FFI> weak, QString peerId, int tabWindowId, bool closeOldTab) {
    auto self = Alive(weak).lock();
    if (!self) co_return;
    host_api::WindowService& windows = self->m_instance.host().windows();
    const host_api::WindowId ownWindow = self->m_instance.windowId();
    // For peer 42 and a whole moved tab the argument reads {"close":true,"id":"42"}.
    QJsonObject request{{QStringLiteral("id"), peerId}, {QStringLiteral("close"), closeOldTab}};
    const QString argument = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    self.reset();
    const host_api::CallResult answer =
        co_await windows.invokeMethod(ownWindow, tabWindowId, QStringLiteral("get_cached_session_data"), argument);
    self = Alive(weak).lock();
    if (!self) co_return;
    // A failed call and a reply that is not a string both count as no data.
    const QString cached = answer.ok() && answer.reply.isString() ? answer.reply.toString() : QString();
    if (cached.isEmpty()) {
        VORN_DEBUG(kTarget, "Unreachable, the cached data is empty.");
        co_return;
    }
    std::optional<CachedPeerData> data = CachedPeerData::fromString(cached);
    if (!data) {
        VORN_DEBUG(kTarget, "Unreachable, the cached data cannot be decoded.");
        co_return;
    }
    self->ffiModel->setPermissions(*data->permissions);
    FfiModel* model = self->ffiModel.get();
    self.reset();
    co_await model->handleCachedPeerData(*data, peerId);
    self = Alive(weak).lock();
    if (!self) co_return;
    // Read after the cached data is applied, since that is what fills in the peer's displays.
    const int currentDisplay = self->ffiModel->pi->currentDisplay;
    const int displayCount = static_cast<int>(self->ffiModel->pi->displays.value().size());
    const QUuid sessionId = self->sessionId;
    self.reset();
    co_await sessionRefreshVideo(weak, sessionId, currentDisplay, displayCount);
    self = Alive(weak).lock();
    if (!self) co_return;
    // A current display of -1 stands for all displays; it is raised to 0, as the cast would turn
    // -1 into 18446744073709551615.
    auto request2 = self->bridge().sessionRequestNewDisplayInitMsgs(
        sessionId, static_cast<uint64_t>(std::max(0, self->ffiModel->pi->currentDisplay)));
    self.reset();
    try {
        co_await request2;
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "session_request_new_display_init_msgs failed: {}", e.what());
    }
}

// Saves the canvas position, clears the models and, if asked, ends the core's session. As the
// object holds itself, the checks after the waits concern the window alone; when that is gone, the
// remaining steps are skipped.
QCoro::Task<> FFI::close(bool closeSession) {
    // Closing finishes even when the page lets go of this object meanwhile.
    const std::shared_ptr<FFI> keep = shared_from_this();
    // Set before the first wait, so that stream items arriving meanwhile are ignored.
    closed = true;
    chatModel->close();
    // Without an image there is no view position worth saving. The cursor is stored relative to
    // its display: x 2020 on a display that begins at 1920 is saved as 100.
    if (imageModel->image()) {
        co_await setCanvasConfig(
            weak_from_this(), ffiModel->pi->currentDisplay, cursorModel->x - cursorModel->displayOriginX,
            cursorModel->y - cursorModel->displayOriginY, canvasModel->x, canvasModel->y, canvasModel->scale);
        if (!instanceAlive()) co_return;
    }
    // Must follow the save above but come before the models are cleared, so that no first-image
    // callback remains for a later start.
    imageModel->callbacksOnFirstImage.clear();
    co_await imageModel->update(std::nullopt);
    if (!instanceAlive()) co_return;
    cursorModel->clear();
    ffiModel->clear();
    canvasModel->clear();
    inputModel->resetModifiers();
    if (closeSession) {
        try {
            co_await bridge().sessionClose(sessionId);
        } catch (const std::exception& e) {
            // A failing close is just logged; the local side is cleared already and the object
            // still finishes closing.
            VORN_DEBUG(kTarget, "session_close failed: {}", e.what());
        }
        if (!instanceAlive()) co_return;
    }
    VORN_DEBUG(kTarget, "model {} closed", text(id));
    // Emptied last because the log line above still names the peer.
    id.clear();
}

// Uses the session ID passed in, not the member, and discards the result.
void FFI::login(const QString& osUsername, const QString& osPassword, const QUuid& session, const QString& password,
                bool remember) {
    (void)bridge().sessionLogin(session, osUsername, osPassword, password, remember);
}

void FFI::send2FA(const QUuid& session, const QString& code, bool trustThisDevice) {
    (void)bridge().sessionSend2Fa(session, code, trustThisDevice);
}

async::Future<bool> FFI::invokeMethod(const QString& method, const QVariant& arguments) {
    return native_model::PlatformFFI::of(m_instance).invokeMethod(method, arguments);
}

std::shared_ptr<FFI> findGlobalFFI(UiInstance& instance) {
    utils::InstanceRegistry& registry = instance.component<utils::InstanceRegistry>();
    // Asked first, so that a call before start-up registered the object gives null and does not
    // reach the lookup.
    if (!registry.isRegistered(kGlobalFfiTag)) return nullptr;
    return registry.findShared<FFI>(kGlobalFfiTag);
}

}  // namespace quillmar::model
