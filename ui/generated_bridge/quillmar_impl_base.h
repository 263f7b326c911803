#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "libs/async/future.h"
#include "ui/generated_bridge/bridge_error.h"
#include "ui/generated_bridge/event_to_ui.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/generated_bridge/quillmar_platform.h"
#include "ui/generated_bridge/quillmar_wire.h"
#include "ui/generated_bridge/reply_transform.h"
#include "ui/generated_bridge/stream.h"
#include "ui/generated_bridge/symbol.h"

namespace quillmar::bridge {

template <class T>
using Future = async::Future<T>;

// What every typed method of QuillmarImpl shares: the platform with its wire, the window that
// owns the bridge's ports, the three call modes and the decoders.
//
// Construction binds the registration symbol and hands the core the port-posting function. Only
// one bridge may exist per window at a time: a second one for the same window fails at
// construction (std::runtime_error), one for another window succeeds.
class QuillmarImplBase {
  public:
    QuillmarImplBase(SymbolLookup library, int64_t windowId);
    ~QuillmarImplBase();
    QuillmarImplBase(const QuillmarImplBase&) = delete;
    QuillmarImplBase& operator=(const QuillmarImplBase&) = delete;

    int64_t windowId() const { return m_windowId; }
    QuillmarPlatform<QuillmarWire>& platform() { return *m_platform; }

  protected:
    template <class T>
    struct PendingReply {
        int64_t port;
        Future<T> future;
    };

    // Step 2 of an asynchronous call: a single-use port whose first message settles the future
    // through the reply transform. A window that closes first fails it with kClosedCode. A call
    // made after the window closed (by a holder of the bridge finishing what it began, such as
    // the release of a pressed key) still goes to the core; its answer goes to a port that is
    // never open and its future has failed with kClosedCode already.
    template <class T>
    PendingReply<T> openReply(const char* operation, Decoder<T> decode) {
        async::Promise<T> promise;
        if (PortRegistry::process().isWindowClosed(m_windowId)) {
            promise.reject(closedBeforeAnswer());
            return {PortRegistry::unreachablePort(m_windowId), promise.future()};
        }
        int64_t port = PortRegistry::process().open(
            m_windowId, QString::fromLatin1(operation), true,
            [promise, decode](const WireValue& message) mutable {
                try {
                    if constexpr (std::is_void_v<T>) {
                        transformReply(message, decode);
                        promise.resolve();
                    } else {
                        promise.resolve(transformReply(message, decode));
                    }
                } catch (...) {
                    promise.reject(std::current_exception());
                }
            },
            [promise]() mutable { promise.reject(closedBeforeAnswer()); });
        return {port, promise.future()};
    }

    // Steps 3 to 7 of a synchronous call: reads [payload, ok], decodes, frees the value exactly once.
    template <class T>
    T syncResult(WireSyncReturn raw, Decoder<T> decode) {
        SyncReturnGuard guard(m_platform->wire(), raw);
        try {
            const WireValue payload = syncPayload(WireValue::copyFrom(raw));
            if constexpr (std::is_void_v<T>)
                decode(payload);
            else
                return decode(payload);
        } catch (const BridgeError&) {
            throw;
        } catch (const std::exception& e) {
            throw BridgeError(BridgeError::kAbortCode, QString::fromUtf8(e.what()));
        }
    }

    // Binds an operation's symbol for a synchronous call: a missing one is a BridgeError (abort).
    template <class Bind>
    void bindSync(Bind bind) {
        try {
            bind();
        } catch (const std::exception& e) {
            throw BridgeError(BridgeError::kAbortCode, QString::fromUtf8(e.what()));
        }
    }

    // A stream that calls `start` with its port at the first listen; the debug name is the
    // operation and its per-operation counter.
    template <class T>
    Stream<T> makeStream(const char* operation, int& counter, Decoder<T> decode,
                         std::function<void(QuillmarPlatform<QuillmarWire>&, int64_t)> start) {
        QString name = QStringLiteral("%1_%2").arg(QString::fromLatin1(operation)).arg(counter++);
        std::weak_ptr<QuillmarPlatform<QuillmarWire>> platform = m_platform;
        return Stream<T>(m_windowId, std::move(name), decode, [platform, start = std::move(start)](int64_t port) {
            auto alive = platform.lock();
            if (!alive) throw BridgeError(BridgeError::kClosedCode, QStringLiteral("the bridge was released"));
            start(*alive, port);
        });
    }

    static void _wire2api_unit(const WireValue& value);
    static QString _wire2api_String(const WireValue& value);
    static std::optional<QString> _wire2api_opt_String(const WireValue& value);
    static bool _wire2api_bool(const WireValue& value);
    static std::optional<bool> _wire2api_opt_box_autoadd_bool(const WireValue& value);
    static int32_t _wire2api_i32(const WireValue& value);
    static std::optional<int32_t> _wire2api_opt_box_autoadd_i32(const WireValue& value);
    static int64_t _wire2api_i64(const WireValue& value);
    static uint64_t _wire2api_usize(const WireValue& value);
    static double _wire2api_f64(const WireValue& value);
    static QStringList _wire2api_StringList(const WireValue& value);
    static std::optional<QList<qint32>> _wire2api_opt_int_32_list(const WireValue& value);
    // [0, text], [1, display], [2, display, gpu]; any other tag raises "unreachable".
    static EventToUI _wire2api_event_to_ui(const WireValue& value);

  private:
    class SyncReturnGuard {
      public:
        SyncReturnGuard(QuillmarWire& wire, WireSyncReturn raw) : m_wire(wire), m_raw(raw) {}
        ~SyncReturnGuard() {
            if (m_raw) m_wire.free_WireSyncReturn(m_raw);
        }
        SyncReturnGuard(const SyncReturnGuard&) = delete;
        SyncReturnGuard& operator=(const SyncReturnGuard&) = delete;

      private:
        QuillmarWire& m_wire;
        WireSyncReturn m_raw;
    };

    // Marks the window as having a bridge for as long as it lives.
    class WindowSlot {
      public:
        explicit WindowSlot(int64_t windowId);
        ~WindowSlot();
        WindowSlot(const WindowSlot&) = delete;
        WindowSlot& operator=(const WindowSlot&) = delete;

      private:
        int64_t m_windowId;
    };

    // The payload of [payload, true]; [text, false] raises BridgeError(kSyncErrorCode, text).
    static WireValue syncPayload(const WireValue& value);
    // The failure of a call whose window closed before the core answered.
    static std::exception_ptr closedBeforeAnswer();

    int64_t m_windowId;
    WindowSlot m_slot;
    std::shared_ptr<QuillmarPlatform<QuillmarWire>> m_platform;
};

}  // namespace quillmar::bridge
