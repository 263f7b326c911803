#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "libs/quillmar_wire/wire_abi.h"
#include "ui/generated_bridge/wire_value.h"

namespace quillmar::bridge {

// The receive ports of the process. A port number carries the window that owns it:
// (windowId << 40) | serial, serials unique in the process, window IDs never reused, so the core
// can tell from a port which window called. Posting (from any thread) copies the message at once
// and queues its delivery to the GUI thread; deliveries of one port keep their posting order and
// never happen inside the call that posted. A closed window's ports are closed and no new ones
// are opened for it.
class PortRegistry {
  public:
    using MessageHandler = std::function<void(const WireValue&)>;
    using ClosedHandler = std::function<void()>;

    static constexpr int kWindowShift = 40;
    static int64_t windowOf(int64_t port) { return port >> kWindowShift; }

    // The registry of this process (never destroyed, so core threads may post until the end).
    static PortRegistry& process();
    // The posting function handed to the core: posts to the process's registry.
    static bool postFunction(int64_t port, const QuillmarValue* message);

    // Opens a port of `windowId`. A single-use port is closed before its first message is handled.
    // `onWindowClosed` runs when the port is closed because its window closed (not on close()).
    // Throws std::runtime_error for a closed window.
    int64_t open(int64_t windowId, QString debugName, bool singleUse, MessageHandler onMessage,
                 ClosedHandler onWindowClosed = {});
    // Closes a port; no message is delivered to it afterwards, even one already queued.
    void close(int64_t port);
    // Closes every port of the window and refuses new ones; runs their `onWindowClosed` on this thread.
    void closeWindow(int64_t windowId);
    // Forgets every port and every closed window, as the registry of a new process would start.
    // For test programs whose tests each stand for a process of their own (window IDs start at 0
    // again in each); the App never calls it. Runs no handler.
    void reset();

    bool post(int64_t port, const QuillmarValue* message);

    bool isOpen(int64_t port) const;
    bool isWindowClosed(int64_t windowId) const;
    // A port of the window that is never open (serials start at 1): the core's answers to it are
    // dropped.
    static int64_t unreachablePort(int64_t windowId) { return windowId << kWindowShift; }
    int openPortCount(int64_t windowId) const;
    QString debugName(int64_t port) const;

  private:
    struct Entry {
        int64_t windowId;
        QString debugName;
        bool singleUse;
        MessageHandler onMessage;
        ClosedHandler onWindowClosed;
    };

    void deliver(int64_t port, const WireValue& message);

    mutable std::mutex m_mutex;
    int64_t m_nextSerial = 1;
    std::unordered_map<int64_t, std::shared_ptr<Entry>> m_ports;
    std::unordered_set<int64_t> m_closedWindows;
};

}  // namespace quillmar::bridge
