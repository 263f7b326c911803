/*
 * Keeps a toolbar's pin and expansion in observables and passes changes on to options behind the
 * native bridge. The pin is read from a JSON option at construction and written back by switchPin.
 * The expansion is loaded by initShow and flipped by switchShow.
 */
#include "ui/desktop/widgets/remote_toolbar_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <exception>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::toolbar {

namespace {

const QString kStateOption = QStringLiteral("remoteMenubarState");
const QString kCollapseOption = QStringLiteral("collapse_toolbar");

bridge::QuillmarImpl& bridgeOf(UiInstance& instance) { return native_model::PlatformFFI::of(instance).ffiBind(); }

// The stored pin; false when there is none or it cannot be read.
bool readPin(const QString& text) {
    if (text.isEmpty()) return false;
    try {
        const nlohmann::json state = nlohmann::json::parse(text.toStdString());
        if (state.is_null()) return false;
        // A missing key counts as unpinned. A pin of another type, as in {"pin": 1}, makes get
        // throw and ends as false in the handler below.
        if (!state.contains("pin")) return false;
        return state.at("pin").get<bool>();
    } catch (const std::exception& e) {
        VORN_DEBUG("ui::toolbar", "Failed to decode toolbar state {}", e.what());
        return false;
    }
}

}  // namespace

ToolbarState::ToolbarState(UiInstance& instance) : m_instance(instance) {
    m_pin.set(readPin(bridgeOf(instance).getLocalUiOption(kStateOption)));
}

ToolbarState::~ToolbarState() = default;

QCoro::Task<> ToolbarState::initShow(QUuid sessionId) {
    if (showLoaded) co_return;
    std::weak_ptr<int> alive = m_lifetime;
    InstanceGuard guard(m_instance);
    const std::optional<bool> collapsed =
        co_await bridgeOf(m_instance).sessionGetToggleOption(sessionId, kCollapseOption);
    // The state may be destroyed during the wait, so the local checks come before any member is
    // read. An overlapping call may also have finished first.
    if (alive.expired() || !guard || showLoaded) co_return;
    // An unset option counts as not collapsed, so the bar expands.
    show.set(!collapsed.value_or(false));
    showLoaded = true;
}

QCoro::Task<> ToolbarState::switchShow(QUuid sessionId) {
    (void)bridgeOf(m_instance).sessionToggleOption(sessionId, kCollapseOption);
    show.set(!show.value());
    co_return;
}

QCoro::Task<> ToolbarState::switchPin() {
    m_pin.set(!m_pin.value());
    const QString text = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("pin"), m_pin.value()}}).toJson(QJsonDocument::Compact));
    co_await bridgeOf(m_instance).setLocalUiOption(kStateOption, text);
}

}  // namespace quillmar::toolbar
