/*
 * Carries messages posted on any thread to handlers on the GUI thread. post() copies the message
 * and queues deliver(), which looks the port up again, so a port closed in between drops what was
 * queued for it. One mutex guards the ports, the serial counter and the closed windows. Handlers
 * are called after it is released, so they may call back into the registry.
 */
#include "ui/generated_bridge/port_registry.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <stdexcept>
#include <vector>

namespace quillmar::bridge {
namespace {

// The low 40 bits, which keep a serial from reaching into the window's part of the port number.
constexpr int64_t kSerialMask = (int64_t{1} << PortRegistry::kWindowShift) - 1;

}  // namespace

PortRegistry& PortRegistry::process() {
    static auto* registry = new PortRegistry();
    return *registry;
}

bool PortRegistry::postFunction(int64_t port, const QuillmarValue* message) { return process().post(port, message); }

int64_t PortRegistry::open(int64_t windowId, QString debugName, bool singleUse, MessageHandler onMessage,
                           ClosedHandler onWindowClosed) {
    std::lock_guard lock(m_mutex);
    if (windowId < 0 || m_closedWindows.contains(windowId))
        throw std::runtime_error("no port can be opened for window " + std::to_string(windowId));
    int64_t serial = m_nextSerial++ & kSerialMask;
    // Window 3 with serial 5 gives 3 * 2^40 + 5 = 3298534883333, and windowOf() shifts that back
    // to 3.
    int64_t port = (windowId << kWindowShift) | serial;
    m_ports[port] = std::make_shared<Entry>(
        Entry{windowId, std::move(debugName), singleUse, std::move(onMessage), std::move(onWindowClosed)});
    return port;
}

void PortRegistry::close(int64_t port) {
    std::lock_guard lock(m_mutex);
    m_ports.erase(port);
}

void PortRegistry::closeWindow(int64_t windowId) {
    std::vector<std::shared_ptr<Entry>> closed;
    {
        std::lock_guard lock(m_mutex);
        // Marked under the same lock that collects the ports, so no open() can slip a new port in
        // between.
        m_closedWindows.insert(windowId);
        for (auto it = m_ports.begin(); it != m_ports.end();) {
            if (it->second->windowId == windowId) {
                closed.push_back(it->second);
                it = m_ports.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& entry : closed)
        if (entry->onWindowClosed) entry->onWindowClosed();
}

void PortRegistry::reset() {
    std::unordered_map<int64_t, std::shared_ptr<Entry>> forgotten;
    {
        std::lock_guard lock(m_mutex);
        forgotten.swap(m_ports);
        m_closedWindows.clear();
    }
    // Destroyed outside the lock: a handler's captures may close ports of their own.
}

bool PortRegistry::post(int64_t port, const QuillmarValue* message) {
    WireValue copy = WireValue::copyFrom(message);
    auto* app = QCoreApplication::instance();
    std::lock_guard lock(m_mutex);
    if (!app || !m_ports.contains(port)) return false;
    // Queued while the lock is held, so deliveries follow the order in which posts were accepted.
    QMetaObject::invokeMethod(
        app, [this, port, copy = std::move(copy)] { deliver(port, copy); }, Qt::QueuedConnection);
    // True means queued, not handled: the port can still close before deliver() runs.
    return true;
}

void PortRegistry::deliver(int64_t port, const WireValue& message) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_ports.find(port);
        if (it == m_ports.end()) return;
        entry = it->second;
        // Removed before the handler runs, so a second queued message is dropped and a later
        // closeWindow() cannot also report this port as closed. The local shared pointer keeps the
        // entry alive for the call.
        if (entry->singleUse) m_ports.erase(it);
    }
    entry->onMessage(message);
}

bool PortRegistry::isOpen(int64_t port) const {
    std::lock_guard lock(m_mutex);
    return m_ports.contains(port);
}

bool PortRegistry::isWindowClosed(int64_t windowId) const {
    std::lock_guard lock(m_mutex);
    return m_closedWindows.contains(windowId);
}

int PortRegistry::openPortCount(int64_t windowId) const {
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto& [port, entry] : m_ports)
        if (entry->windowId == windowId) ++count;
    return count;
}

QString PortRegistry::debugName(int64_t port) const {
    std::lock_guard lock(m_mutex);
    auto it = m_ports.find(port);
    return it == m_ports.end() ? QString() : it->second->debugName;
}

}  // namespace quillmar::bridge
