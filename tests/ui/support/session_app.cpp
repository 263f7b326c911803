// The App for tests of sessions (libApp.so of a test installation): the App's own entry, and in
// every remote-desktop or camera window a TestSessionView per session, since the session pages
// come later. The main window answers the shell's window methods and the tab moves and monitor
// sessions its home page will answer; a session window answers for its views.

#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>

#include "host/api/app_entry.h"
#include "tests/ui/support/test_session_view.h"
#include "ui/common/connect.h"
#include "ui/common/shell_window.h"
#include "ui/generated_bridge/symbol.h"
#include "ui/main/app_entry.h"
#include "ui/main/ui_instance.h"
#include "ui/models/platform_model/platform_info.h"
#include "ui/utils/window_type.h"

#define QUILLMAR_APP_EXPORT __attribute__((visibility("default")))

namespace {

using namespace quillmar;
using testing::TestSessionView;

const platform_model::PlatformInfo& processPlatform() {
    static const platform_model::SystemPlatformInfo platform;
    return platform;
}

QJsonObject objectOf(const QJsonValue& value) {
    return value.isString() ? QJsonDocument::fromJson(value.toString().toUtf8()).object() : value.toObject();
}

TestSessionView* viewOf(UiInstance& instance, const QString& peerId) {
    QWidget* root = instance.root();
    if (!root) return nullptr;
    for (auto* view : root->findChildren<TestSessionView*>(QStringLiteral("testSessionView")))
        if (view->peerId() == peerId) return view;
    return nullptr;
}

void addView(UiInstance& instance, const QJsonObject& start) {
    QWidget* root = instance.root();
    if (!root) return;
    if (!root->layout()) new QVBoxLayout(root);
    root->layout()->setContentsMargins(0, 0, 0, 0);
    root->layout()->addWidget(new TestSessionView(instance, start, root));
}

QCoro::Task<QJsonValue> sessionWindowMethod(UiInstance* instance, QString method, QJsonValue arguments) {
    const QJsonObject map = objectOf(arguments);
    if (method == QLatin1String("new_remote_desktop") || method == QLatin1String("new_view_camera")) {
        addView(*instance, map);
        co_return QJsonValue();
    }
    TestSessionView* view = viewOf(*instance, map.value(QStringLiteral("id")).toString());
    if (!view) co_return QJsonValue();
    if (method == QLatin1String("get_cached_session_data"))
        co_return view->cachedSessionData(map.value(QStringLiteral("close")).toBool());
    if (method == QLatin1String("test_state")) co_return view->state();
    if (method == QLatin1String("test_close")) {
        co_await view->closeTab(map.value(QStringLiteral("closeSession")).toBool(true));
        co_return true;
    }
    co_return QJsonValue();
}

// The main window's methods: the shell's, and the tab moves and monitor sessions.
QCoro::Task<QJsonValue> mainWindowMethod(UiInstance* instance, host_api::MethodHandler shell, host_api::WindowId from,
                                         QString method, QJsonValue arguments) {
    utils::QuillmarMultiWindowManager& manager = common::ShellWindow::of(*instance).windowManager();
    if (method == QLatin1String("move_tab_to_new_window")) {
        const QStringList parts = arguments.toString().split(u',');
        if (parts.size() == 4)
            co_await manager.moveTabToNewWindow(parts[0].toInt(), parts[1], parts[2],
                                                parts[3] == QLatin1String("ViewCamera")
                                                    ? utils::WindowType::ViewCamera
                                                    : utils::WindowType::RemoteDesktop);
        co_return QJsonValue();
    }
    if (method == QLatin1String("open_monitor_session")) {
        const QJsonObject map = objectOf(arguments);
        co_await manager.openMonitorSession(map.value("window_id").toInt(), map.value("peer_id").toString(),
                                            map.value("display").toInt(), map.value("display_count").toInt(),
                                            std::nullopt, map.value("window_type").toInt(1));
        co_return QJsonValue();
    }
    co_return co_await shell(from, std::move(method), std::move(arguments));
}

}  // namespace

extern "C" QUILLMAR_APP_EXPORT UiInstance* quillmar_app_create_instance(host_api::HostServices* host, int64_t windowId,
                                                                        QWidget* root) {
    UiInstance::Environment environment{host, bridge::processSymbols(), &processPlatform()};
    auto* instance = new UiInstance(std::move(environment), windowId);
    instance->attachTo(root);
    return instance;
}

extern "C" QUILLMAR_APP_EXPORT void quillmar_app_run(UiInstance* instance, const QStringList* arguments) {
    app::run(*instance, *arguments);
    host_api::WindowService& windows = instance->host().windows();
    const host_api::WindowId id = instance->windowId();
    if (id == 0) {
        host_api::MethodHandler shell = common::mainWindowMethodHandler(*instance);
        windows.setMethodHandler(0, [instance, shell](host_api::WindowId from, QString method, QJsonValue args) {
            return mainWindowMethod(instance, shell, from, std::move(method), std::move(args));
        });
        return;
    }
    if (arguments->value(0) != QLatin1String("multi_window")) return;
    const QJsonObject start = QJsonDocument::fromJson(arguments->value(2).toUtf8()).object();
    const int type = start.value(QStringLiteral("type")).toInt();
    if (type != 1 && type != 3) return;
    addView(*instance, start);
    windows.setMethodHandler(id, [instance](host_api::WindowId, QString method, QJsonValue args) {
        return sessionWindowMethod(instance, std::move(method), std::move(args));
    });
}

extern "C" QUILLMAR_APP_EXPORT void quillmar_app_shutdown_instance(UiInstance* instance) {
    if (instance) instance->shutdown();
}

extern "C" QUILLMAR_APP_EXPORT void quillmar_app_destroy_instance(UiInstance* instance) { delete instance; }
