#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "libs/async/future.h"
#include "libs/quillmar_wire/wire_abi.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/generated_bridge/symbol.h"
#include "ui/models/platform_model/platform_info.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::native_model {

// A handler of global events: an asynchronous function of the event's JSON object.
using EventHandler = std::function<QCoro::Task<void>(const QJsonObject& event)>;

// The bridge holder of one UI instance: it creates the instance's QuillmarImpl, hands the core
// the instance's identity, keeps the instance's global event stream and dispatches its events
// to registered handlers (by the event's "name", in registration order) or to the fallback
// callback, translates texts and reads frames for the session models. A component of its
// instance, added by whoever makes the instance (it alone knows the platform).
class PlatformFFI {
  public:
    PlatformFFI(int64_t windowId, bridge::SymbolLookup library, const platform_model::PlatformInfo& platform);
    // Adds the instance's platform FFI over the instance's core symbols; its bridge is released
    // when the instance shuts down.
    static PlatformFFI& attach(UiInstance& instance, const platform_model::PlatformInfo& platform);
    // The instance's platform FFI; a logic error before it was attached.
    static PlatformFFI& of(UiInstance& instance);
    ~PlatformFFI();
    PlatformFFI(const PlatformFFI&) = delete;
    PlatformFFI& operator=(const PlatformFFI&) = delete;

    // The start-up sequence for an app type ("main", "cm", "remote", "file transfer",
    // "view camera", "port forward"). Never fails: failures are logged.
    QCoro::Task<void> init(QString appType);

    bool isMain() const { return m_appType == QLatin1String("main"); }
    // "" until init.
    const QString& appType() const { return m_appType; }
    const QString& documentsDirectory() const { return m_documentsDirectory; }
    const platform_model::PlatformInfo& platform() const { return m_platform; }
    bool hasBridge() const { return m_ffiBind != nullptr; }
    // The instance's bridge; throws std::logic_error before init created it or after release.
    bridge::QuillmarImpl& ffiBind();
    // The same bridge shared, none before init or after release. A holder keeps it past the
    // window's close to finish what it began (its calls still reach the core, their answers fail).
    std::shared_ptr<bridge::QuillmarImpl> sharedBind() const { return m_ffiBind; }

    bool registerEventHandler(const QString& eventName, const QString& handlerName, EventHandler handler,
                              bool replace = false);
    void unregisterEventHandler(const QString& eventName, const QString& handlerName);
    // Runs the handlers of the event's "name" one after the other; false when there are none.
    QCoro::Task<bool> tryHandle(QJsonObject event);
    // The callback for global events no handler takes; replaces any earlier one.
    void setEventCallback(EventHandler callback);

    // The text of a translation key in a locale (the sync operation translate).
    QString translate(const QString& name, const QString& locale);
    // A platform call that only mobile systems carry out: completes with false here.
    async::Future<bool> invokeMethod(const QString& method, const QVariant& arguments = {});
    // The application's version from the platform's package information.
    async::Future<QString> getVersion() const;

    // Frame access for the session models.
    uint64_t getRgbaSize(const QUuid& sessionId, int display);
    // A view of `size` bytes of the display's current frame in the core's memory (no copy),
    // valid until nextRgba; none when the core has no frame or the reader is not bound.
    std::optional<std::span<const uint8_t>> getRgba(const QUuid& sessionId, int display, uint64_t size);
    void nextRgba(const QUuid& sessionId, int display);
    void registerPixelbufferTexture(const QUuid& sessionId, int display, uintptr_t pointer);
    void registerGpuTexture(const QUuid& sessionId, int display, uintptr_t pointer);
    // Runs the callback the core holds under a "native_ui" event's opaque handle with (code, the
    // bytes of `text`, user data). False, logged, for a handle the core does not hold (or one it
    // answered already) and when the core lacks the entry point; nothing else happens then.
    bool invokeNativeUi(int64_t handle, int32_t code, const QByteArray& text, int64_t userData);

    // Ends the global event stream and releases the bridge (the window is closing).
    void release();

  private:
    using HandlerMap = std::vector<std::pair<QString, EventHandler>>;

    void startListenEvent();
    QCoro::Task<void> handleGlobalItem(QString text);
    HandlerMap* handlersOf(const QString& eventName);

    int64_t m_windowId;
    bridge::SymbolLookup m_library;
    const platform_model::PlatformInfo& m_platform;

    QString m_documentsDirectory;
    std::vector<std::pair<QString, HandlerMap>> m_handlerRegistry;
    std::shared_ptr<bridge::QuillmarImpl> m_ffiBind;
    QString m_appType;
    EventHandler m_fallbackCallback;
    QuillmarGetRgbaFn m_rgbaReader = nullptr;
    bridge::LazySymbol<QuillmarNativeUiInvokeFn> m_nativeUiInvoke;
    bridge::StreamSubscription m_globalEvents;
};

}  // namespace quillmar::native_model
