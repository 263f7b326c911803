/*
 * Links a window's object tree to its UiInstance and takes the instance down in a fixed order. The
 * link is a raw pointer in a dynamic property of the root, which the destructor clears so that a
 * root outliving the instance no longer leads to it.
 */
#include "ui/utils/ui_instance.h"

#include <QVariant>

#include "ui/generated_bridge/port_registry.h"

namespace quillmar {
namespace {

constexpr const char* kInstanceProperty = "quillmarUiInstance";

}  // namespace

UiInstance::UiInstance(Environment environment, host_api::WindowId windowId)
    : m_environment(std::move(environment)), m_windowId(windowId) {}

UiInstance::~UiInstance() {
    // Expires the guards first, so code run by the steps or component destructors below already
    // sees the instance as gone.
    m_lifetime.reset();
    shutdown();
    while (!m_components.empty()) m_components.pop_back();
    if (m_root) m_root->setProperty(kInstanceProperty, QVariant());
}

UiInstance* UiInstance::of(const QObject* object) {
    for (const QObject* o = object; o; o = o->parent()) {
        QVariant value = o->property(kInstanceProperty);
        if (value.isValid()) return static_cast<UiInstance*>(value.value<void*>());
    }
    return nullptr;
}

void UiInstance::attachTo(QObject* root) {
    if (m_root) m_root->setProperty(kInstanceProperty, QVariant());
    m_root = root;
    if (root) root->setProperty(kInstanceProperty, QVariant::fromValue(static_cast<void*>(this)));
}

void UiInstance::shutdown() {
    if (m_shutDown) return;
    // Set before the steps run, so a step that calls shutdown() again returns at once.
    m_shutDown = true;
    for (const auto& step : m_closingSteps) step();
    bridge::PortRegistry::process().closeWindow(m_windowId);
    for (const auto& step : m_shutdownSteps) step();
}

}  // namespace quillmar
