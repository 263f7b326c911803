/*
 * Ties a window's bridge, components and root widget to one instance, which widgets find again
 * through a property on the root.
 */
#include "ui/main/ui_instance.h"

#include <QVariant>

#include "ui/generated_bridge/port_registry.h"

namespace quillmar {
namespace {

constexpr const char* kInstanceProperty = "quillmarUiInstance";

}  // namespace

// m_platformFFI reads m_environment, so it must be declared after it.
UiInstance::UiInstance(Environment environment, host_api::WindowId windowId)
    : m_environment(std::move(environment)),
      m_windowId(windowId),
      m_platformFFI(
          std::make_unique<native_model::PlatformFFI>(windowId, m_environment.library, *m_environment.platform)) {}

// Components go last added first, while m_platformFFI still exists.
UiInstance::~UiInstance() {
    m_lifetime.reset();
    shutdown();
    while (!m_components.empty()) m_components.pop_back();
    m_platformFFI.reset();
    if (m_root) m_root->setProperty(kInstanceProperty, QVariant());
}

// Walks up the parents; the nearest attached root wins, null if there is none.
UiInstance* UiInstance::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant value = w->property(kInstanceProperty);
        if (value.isValid()) return static_cast<UiInstance*>(value.value<void*>());
    }
    return nullptr;
}

void UiInstance::attachTo(QWidget* root) {
    if (m_root) m_root->setProperty(kInstanceProperty, QVariant());
    m_root = root;
    if (root) root->setProperty(kInstanceProperty, QVariant::fromValue(static_cast<void*>(this)));
}

// Runs once; the destructor calls it again after an earlier explicit call.
void UiInstance::shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    bridge::PortRegistry::process().closeWindow(m_windowId);
    m_platformFFI->release();
}

}  // namespace quillmar
