/*
 * Runs the life of one window's bridge: init binds the frame reader, creates the shared
 * QuillmarImpl, subscribes to the global event stream and then awaits the core's start-up calls.
 * Each event text is parsed and offered to tryHandle, and the fallback callback gets what no
 * handler took. Translation, frame sizes and texture registration go through ffiBind, so they
 * throw before init has created the bridge and after release. getRgba and invokeNativeUi call
 * plain function pointers of the core instead, and report failure by their return value.
 */
#include "ui/models/native_model/platform_ffi.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "libs/vorn_common/src/log/log.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::native_model {
namespace {

constexpr const char* kTarget = "quillmar::native_model";

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

PlatformFFI::PlatformFFI(int64_t windowId, bridge::SymbolLookup library, const platform_model::PlatformInfo& platform)
    : m_windowId(windowId), m_library(std::move(library)), m_platform(platform) {}

PlatformFFI::~PlatformFFI() { release(); }

// The shutdown callback holds a plain reference, so the component must still exist when the
// instance runs its shutdown callbacks. The destructor calls release a second time.
PlatformFFI& PlatformFFI::attach(UiInstance& instance, const platform_model::PlatformInfo& platform) {
    PlatformFFI& ffi = instance.addComponent<PlatformFFI>(instance.windowId(), instance.library(), platform);
    instance.atShutdown([&ffi] { ffi.release(); });
    return ffi;
}

PlatformFFI& PlatformFFI::of(UiInstance& instance) { return instance.component<PlatformFFI>(); }

// The reference is borrowed from m_ffiBind and ends with it; work that may outlast release should
// hold sharedBind instead.
bridge::QuillmarImpl& PlatformFFI::ffiBind() {
    if (!m_ffiBind) throw std::logic_error("the bridge of this window is not initialised");
    return *m_ffiBind;
}

QCoro::Task<void> PlatformFFI::init(QString appType) {
    // Set before anything else, because isMain and startListenEvent below choose by it.
    m_appType = appType;
    VORN_DEBUG(kTarget, "initializing FFI {}", text(appType));
    try {
        bridge::LazySymbol<QuillmarGetRgbaFn> reader;
        // Binding comes before the bridge is made: if it throws, m_ffiBind stays empty and ffiBind
        // keeps throwing.
        m_rgbaReader = bridge::bindSymbol(m_library, reader, QUILLMAR_SYMBOL_GET_RGBA);

        auto documents = m_platform.documentsDirectory();
        // A missing documents directory does not stop the start-up: mainInit then receives an
        // empty path.
        if (documents.ok()) {
            m_documentsDirectory = documents.value();
        } else {
            VORN_DEBUG(kTarget, "Failed to get documents directory: {}", documents.error().text);
            m_documentsDirectory.clear();
        }

        // The bridge has to exist before the next two steps, which reach it through ffiBind.
        // Listening starts ahead of the awaited calls, so events sent while those run already have
        // a listener.
        m_ffiBind = std::make_shared<bridge::QuillmarImpl>(m_library, m_windowId);
        if (isMain()) ffiBind().mainStartIpcUrlServer();
        startListenEvent();

        // A copy held in the coroutine, so its strings stay valid across the awaits below.
        const auto device = m_platform.deviceInfo();
        VORN_DEBUG(kTarget, "_appType:{},info1-id:{},info2-name:{},dir:{}", text(m_appType), text(device.systemGuid),
                   text(device.computerName), text(m_documentsDirectory));

        // These calls run strictly one after the other. An exception from one skips the rest and
        // is logged, but the bridge and the event stream stay in place.
        if (m_appType == QLatin1String("cm")) co_await ffiBind().cmInit();
        co_await ffiBind().mainDeviceId(device.systemGuid);
        co_await ffiBind().mainDeviceName(device.computerName);
        co_await ffiBind().mainSetHomeDir(QString());
        co_await ffiBind().mainInit(m_documentsDirectory, QString());
    } catch (const std::exception& e) {
        VORN_ERROR(kTarget, "initialize failed: {}", e.what());
    }
}

void PlatformFFI::startListenEvent() {
    // A remote window's stream is named after its window, so the core can tell the windows apart.
    QString argument = m_appType == QLatin1String("remote") ? QStringLiteral("remote,%1").arg(m_windowId) : m_appType;
    // The listener captures this, so the subscription must end before the object does; release
    // cancels it, in the destructor at the latest. With window id 7 a remote window asks for
    // "remote,7", while other types send the bare app type.
    m_globalEvents = ffiBind().startGlobalEventStream(argument).listen(
        [this](const QString& item) { handleGlobalItem(item); },
        [](std::exception_ptr error) {
            // An exception_ptr carries no readable message of its own; rethrowing it is the way to
            // reach what().
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                VORN_ERROR(kTarget, "global event stream failed: {}", e.what());
            }
        });
}

QCoro::Task<void> PlatformFFI::handleGlobalItem(QString item) {
    // Started for each item at once: the handling of successive items may interleave.
    try {
        QJsonParseError parseError;
        QJsonDocument document = QJsonDocument::fromJson(item.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError) throw std::runtime_error(text(parseError.errorString()));
        if (!document.isObject()) throw std::runtime_error("the event is not a JSON object");
        QJsonObject event = document.object();
        bool handled = co_await tryHandle(event);
        if (!handled && m_fallbackCallback) {
            // Copied so that a setEventCallback during the await cannot destroy the function, and
            // its captures, while its coroutine is suspended.
            EventHandler fallback = m_fallbackCallback;
            co_await fallback(event);
        }
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "json.decode fail(): {}", e.what());
    }
}

// The pointer leads into m_handlerRegistry, and registering a new event name can move the
// elements. Use it at once and do not keep it across a co_await.
PlatformFFI::HandlerMap* PlatformFFI::handlersOf(const QString& eventName) {
    for (auto& [name, handlers] : m_handlerRegistry)
        if (name == eventName) return &handlers;
    return nullptr;
}

// Returns false in one case, when the handler name is already taken for this event and replace is
// off; the existing handler then stays and the new one is dropped. A new name goes to the end and
// so runs last.
bool PlatformFFI::registerEventHandler(const QString& eventName, const QString& handlerName, EventHandler handler,
                                       bool replace) {
    VORN_DEBUG(kTarget, "registerEventHandler {} {}", text(eventName), text(handlerName));
    HandlerMap* handlers = handlersOf(eventName);
    if (!handlers) {
        m_handlerRegistry.emplace_back(eventName, HandlerMap{{handlerName, std::move(handler)}});
        return true;
    }
    for (auto& [name, existing] : *handlers) {
        if (name != handlerName) continue;
        if (!replace) return false;
        existing = std::move(handler);  // a replaced name keeps its place
        return true;
    }
    handlers->emplace_back(handlerName, std::move(handler));
    return true;
}

void PlatformFFI::unregisterEventHandler(const QString& eventName, const QString& handlerName) {
    VORN_DEBUG(kTarget, "unregisterEventHandler {} {}", text(eventName), text(handlerName));
    // Removing the last handler leaves an empty list under the event name; tryHandle treats that
    // like an unknown event, so the fallback takes over again.
    if (HandlerMap* handlers = handlersOf(eventName))
        std::erase_if(*handlers, [&](const auto& entry) { return entry.first == handlerName; });
}

// True means that handlers were found and ran to their end. One that throws stops those after it,
// and the exception reaches the awaiting caller.
QCoro::Task<bool> PlatformFFI::tryHandle(QJsonObject event) {
    const QJsonValue name = event.value(QStringLiteral("name"));
    if (!name.isString()) co_return false;
    HandlerMap* handlers = handlersOf(name.toString());
    if (!handlers || handlers->empty()) co_return false;
    // A copy: handlers may register or unregister others while they run.
    HandlerMap snapshot = *handlers;
    // A handler unregistered by an earlier one in this loop still runs for this event, and one
    // added meanwhile waits for the next event.
    for (auto& [handlerName, handler] : snapshot) co_await handler(event);
    co_return true;
}

void PlatformFFI::setEventCallback(EventHandler callback) { m_fallbackCallback = std::move(callback); }

QString PlatformFFI::translate(const QString& name, const QString& locale) { return ffiBind().translate(name, locale); }

async::Future<bool> PlatformFFI::invokeMethod(const QString&, const QVariant&) { return async::ready(false); }

async::Future<QString> PlatformFFI::getVersion() const { return async::ready(m_platform.version()); }

uint64_t PlatformFFI::getRgbaSize(const QUuid& sessionId, int display) {
    return ffiBind().sessionGetRgbaSize(sessionId, static_cast<uint64_t>(display));
}

// The size is used as given, so it must describe the frame that the reader returns; getRgbaSize
// supplies it for the same session and display.
std::optional<std::span<const uint8_t>> PlatformFFI::getRgba(const QUuid& sessionId, int display, uint64_t size) {
    // Null before init and after release, so a late request gets no frame instead of a call
    // through a null pointer.
    if (!m_rgbaReader) return std::nullopt;
    // The reader takes the session id as its 36-character text, in memory of the system allocator.
    char* id = strdup(sessionId.toString(QUuid::WithoutBraces).toUtf8().constData());
    if (!id) return std::nullopt;
    const uint8_t* frame = m_rgbaReader(id, static_cast<int32_t>(display));
    // strdup allocates with malloc, so std::free is the matching release. The id is needed for the
    // duration of the call alone.
    std::free(id);
    if (!frame) return std::nullopt;
    return std::span<const uint8_t>(frame, static_cast<size_t>(size));
}

bool PlatformFFI::invokeNativeUi(int64_t handle, int32_t code, const QByteArray& text, int64_t userData) {
    QuillmarNativeUiInvokeFn invoke = nullptr;
    try {
        // Bound here rather than in init, so this call depends on neither the bridge nor the
        // start-up.
        invoke = bridge::bindSymbol(m_library, m_nativeUiInvoke, QUILLMAR_SYMBOL_NATIVE_UI_INVOKE);
    } catch (const bridge::SymbolLookupError& e) {
        VORN_ERROR(kTarget, "native callback {} not run: {}", handle, e.what());
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.constData());
    // The length travels with the bytes, so the text may contain NUL characters. A result of 0
    // means the handle was not found.
    if (invoke(handle, code, bytes, static_cast<uint64_t>(text.size()), userData) == 0) {
        VORN_ERROR(kTarget, "the core holds no native callback {}", handle);
        return false;
    }
    return true;
}

void PlatformFFI::nextRgba(const QUuid& sessionId, int display) {
    ffiBind().sessionNextRgba(sessionId, static_cast<uint64_t>(display));
}

void PlatformFFI::registerPixelbufferTexture(const QUuid& sessionId, int display, uintptr_t pointer) {
    ffiBind().sessionRegisterPixelbufferTexture(sessionId, static_cast<uint64_t>(display), pointer);
}

void PlatformFFI::registerGpuTexture(const QUuid& sessionId, int display, uintptr_t pointer) {
    ffiBind().sessionRegisterGpuTexture(sessionId, static_cast<uint64_t>(display), pointer);
}

// The stream is cancelled first, so that the bridge is not dropped under an active subscription.
// Resetting m_ffiBind gives up this object's share alone; holders from sharedBind keep the bridge
// alive. Since shutdown and the destructor both come here, each step must bear being repeated.
void PlatformFFI::release() {
    m_globalEvents.cancel();
    m_ffiBind.reset();
    m_rgbaReader = nullptr;
}

}  // namespace quillmar::native_model
