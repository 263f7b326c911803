#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "host/api/host_services.h"
#include "ui/generated_bridge/symbol.h"

namespace quillmar {

// One window's run of the user interface. Every window of a `quillmar` process is a UiInstance;
// all of them share the GUI thread and the one native core, and nothing else that is per window.
//
// How code reaches its instance — there is no "current instance", because coroutines of
// different windows interleave on the one thread:
// - models get a `UiInstance&` at construction and keep it;
// - views find it from their window root: `UiInstance::of(widget)` walks up the parents to the
//   root the instance was attached to (popups and dialogs parented in the window work too);
// - free functions that read per-window state take the instance or a widget.
// Per-window objects of other modules (the platform FFI, StateGlobal, the global FFI, the keyed
// instance registry, the overlay and toast layer, DraggablePositions, the multi-window manager,
// the window's kind, cached flags ...) are components: `instance.component<T>()` creates a
// T(UiInstance&) on first use; a component that needs more than the instance is added by whoever
// makes it (`addComponent`). Components are destroyed with the instance, in reverse order of
// creation, after it shut down.
//
// The instance knows nothing of the layers above it: its root is an object (the window's widget),
// and what the session models keep per window are their own components.
//
// What the process shares lives outside: the core, the port registry, the host services (window
// service, host channel, link listener), the platform information, texture and cursor
// registries, the clipboard and immutable theme data.
class UiInstance {
  public:
    struct Environment {
        host_api::HostServices* host = nullptr;
        bridge::SymbolLookup library;  // the symbols of the native core
    };

    UiInstance(Environment environment, host_api::WindowId windowId);
    ~UiInstance();
    UiInstance(const UiInstance&) = delete;
    UiInstance& operator=(const UiInstance&) = delete;

    // The instance whose window holds `object` (a widget of the window), or null.
    static UiInstance* of(const QObject* object);
    // Marks `root` (the window's top-level widget) as this instance's window root.
    void attachTo(QObject* root);
    QObject* root() const { return m_root; }

    host_api::WindowId windowId() const { return m_windowId; }
    host_api::HostServices& host() { return *m_environment.host; }
    const bridge::SymbolLookup& library() const { return m_environment.library; }

    // The arguments the instance was started with.
    const QStringList& bootArgs() const { return m_bootArgs; }
    void setBootArgs(QStringList args) { m_bootArgs = std::move(args); }

    // The component of type T, made on first use from the instance. A type that cannot be made
    // from the instance alone exists only once added; asking for it before is a logic error.
    template <class T>
    T& component() {
        if (T* existing = findComponent<T>()) return *existing;
        if constexpr (std::is_constructible_v<T, UiInstance&>) {
            return store(std::make_shared<T>(*this));
        } else {
            throw std::logic_error(std::string("no component of this instance is a ") + typeid(T).name());
        }
    }

    // Makes the component of type T from `arguments`; one of the type must not exist yet.
    template <class T, class... Args>
    T& addComponent(Args&&... arguments) {
        if (findComponent<T>()) throw std::logic_error(std::string("the instance has a ") + typeid(T).name());
        return store(std::make_shared<T>(std::forward<Args>(arguments)...));
    }

    template <class T>
    T* findComponent() const {
        for (const auto& [type, object] : m_components)
            if (type == std::type_index(typeid(T))) return static_cast<T*>(object.get());
        return nullptr;
    }

    // A step of the shutdown, run after the instance's ports are closed, in the order added.
    void atShutdown(std::function<void()> step) { m_shutdownSteps.push_back(std::move(step)); }
    // A step run as the shutdown begins, before the ports close, while the bridge still reaches
    // the core (a session page's last call to the core goes here), in the order added.
    void beforeShutdown(std::function<void()> step) { m_closingSteps.push_back(std::move(step)); }
    // The window is closing: the instance's ports are closed (pending calls fail, its streams
    // end) and the shutdown steps run (the bridge is released). Idempotent; the destructor
    // calls it too.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }
    // Expires when the instance is destroyed: a timer or a coroutine that may outlive the
    // window checks it before it touches the instance again.
    std::weak_ptr<void> lifetime() const { return m_lifetime; }

  private:
    template <class T>
    T& store(std::shared_ptr<T> created) {
        T* raw = created.get();
        m_components.emplace_back(std::type_index(typeid(T)), std::move(created));
        return *raw;
    }

    Environment m_environment;
    host_api::WindowId m_windowId;
    QStringList m_bootArgs;
    QPointer<QObject> m_root;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> m_components;
    std::vector<std::function<void()>> m_closingSteps;
    std::vector<std::function<void()>> m_shutdownSteps;
    bool m_shutDown = false;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

// Taken before a wait (a coroutine's co_await, a timer): afterwards it tells whether the instance
// is still there and not shutting down, before anything touches it again.
class InstanceGuard {
  public:
    explicit InstanceGuard(UiInstance& instance) : m_instance(&instance), m_token(instance.lifetime()) {}
    bool alive() const { return !m_token.expired() && !m_instance->isShutDown(); }
    explicit operator bool() const { return alive(); }

  private:
    UiInstance* m_instance;
    std::weak_ptr<void> m_token;
};

}  // namespace quillmar
