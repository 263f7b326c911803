#include "ui/utils/multi_window_manager.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/options.h"
#include "ui/common/window_names.h"

namespace quillmar::utils {

namespace {

constexpr int kNewWindowWidth = 1280;
constexpr int kNewWindowHeight = 720;
constexpr int kNewWindowStep = 20;
constexpr const char* kLogTarget = "ui::multi_window";

constexpr WindowType kAllWindowTypes[] = {WindowType::Main,       WindowType::RemoteDesktop, WindowType::FileTransfer,
                                          WindowType::ViewCamera, WindowType::PortForward,   WindowType::Unknown};

}  // namespace

QString sessionJson(WindowType type, const SessionRequest& request) {
    nlohmann::ordered_json json;
    json["type"] = windowTypeIndex(type);
    json["id"] = request.id.toStdString();
    json["password"] = request.password ? nlohmann::ordered_json(request.password->toStdString()) : nullptr;
    json["forceRelay"] = request.forceRelay ? nlohmann::ordered_json(*request.forceRelay) : nullptr;
    if (request.switchUuid) {
        json["switch_uuid"] = request.switchUuid->toStdString();
    }
    if (request.isRDP) {
        json["isRDP"] = *request.isRDP;
    }
    if (request.isSharedPassword) {
        json["isSharedPassword"] = *request.isSharedPassword;
    }
    if (request.connToken) {
        json["connToken"] = request.connToken->toStdString();
    }
    return QString::fromStdString(json.dump());
}

QuillmarMultiWindowManager::QuillmarMultiWindowManager(common::ShellCore& core, WindowService& windows,
                                                       RestoreFrame restoreFrame, SaveFrame saveFrame, Timers& timers)
    : m_core(core),
      m_windows(windows),
      m_restoreFrame(std::move(restoreFrame)),
      m_saveFrame(std::move(saveFrame)),
      m_timers(timers) {}

QCoro::Task<MultiWindowCallResult> QuillmarMultiWindowManager::newRemoteDesktop(QString id,
                                                                                std::optional<bool> forceRelay,
                                                                                std::optional<QString> password,
                                                                                std::optional<bool> isSharedPassword,
                                                                                std::optional<QString> switchUuid) {
    return newSession(WindowType::RemoteDesktop, QStringLiteral("new_remote_desktop"),
                      {id, forceRelay, password, isSharedPassword, switchUuid, {}, {}});
}

QCoro::Task<MultiWindowCallResult> QuillmarMultiWindowManager::newFileTransfer(QString id,
                                                                               std::optional<bool> forceRelay,
                                                                               std::optional<QString> password,
                                                                               std::optional<bool> isSharedPassword,
                                                                               std::optional<QString> connToken) {
    return newSession(WindowType::FileTransfer, QStringLiteral("new_file_transfer"),
                      {id, forceRelay, password, isSharedPassword, {}, {}, connToken});
}

QCoro::Task<MultiWindowCallResult> QuillmarMultiWindowManager::newViewCamera(QString id, std::optional<bool> forceRelay,
                                                                             std::optional<QString> password,
                                                                             std::optional<bool> isSharedPassword,
                                                                             std::optional<QString> connToken) {
    return newSession(WindowType::ViewCamera, QStringLiteral("new_view_camera"),
                      {id, forceRelay, password, isSharedPassword, {}, {}, connToken});
}

QCoro::Task<MultiWindowCallResult> QuillmarMultiWindowManager::newPortForward(QString id, std::optional<bool> isRDP,
                                                                              std::optional<bool> forceRelay,
                                                                              std::optional<QString> password,
                                                                              std::optional<bool> isSharedPassword,
                                                                              std::optional<QString> connToken) {
    return newSession(WindowType::PortForward, QStringLiteral("new_port_forward"),
                      {id, forceRelay, password, isSharedPassword, {}, isRDP, connToken});
}

// Arguments of a co_await are named locals in this file: GCC 12 mishandles temporaries inside
// co_await expressions (destroyed twice, or the frame leaked).
QCoro::Task<MultiWindowCallResult> QuillmarMultiWindowManager::newSession(WindowType type, QString methodName,
                                                                          SessionRequest request) {
    const QString json = sessionJson(type, request);
    const bool openInTabs =
        type != WindowType::RemoteDesktop ||
        common::mainGetLocalBoolOptionSync(m_core, QStringLiteral("enable-open-new-connections-in-tabs"));
    const std::vector<int> windows = windowList(type);
    if (windows.size() > 1 || !openInTabs) {
        const QString method = QStringLiteral("active_session");
        const QJsonValue peerId = request.id;
        for (int windowId : windows) {
            const QJsonValue reply = co_await m_windows.invokeMethod(windowId, method, peerId);
            if (reply.toBool()) {
                co_return MultiWindowCallResult{};
            }
        }
    }
    co_return co_await placeSession(openInTabs, type, methodName, request.id, json);
}

QCoro::Task<MultiWindowCallResult> QuillmarMultiWindowManager::placeSession(bool openInTabs, WindowType type,
                                                                            QString methodName, QString peerId,
                                                                            QString json,
                                                                            std::optional<QRectF> screenRect) {
    std::vector<int>& windows = windowList(type);
    const QJsonValue argument = json;
    if (openInTabs) {
        if (!windows.empty()) {
            co_return co_await call(type, methodName, argument);
        }
        co_await newSessionWindow(type, peerId, json, false);
        co_return MultiWindowCallResult{};
    }
    auto reusable =
        std::find_if(windows.begin(), windows.end(), [this](int id) { return m_inactiveWindows.count(id); });
    if (reusable == windows.end()) {
        co_await newSessionWindow(type, peerId, json, screenRect.has_value());
        co_return MultiWindowCallResult{};
    }
    const int windowId = *reusable;
    if (!screenRect && m_restoreFrame) {
        m_restoreFrame(type, windowId, peerId);
    }
    co_await m_windows.invokeMethod(windowId, methodName, argument);
    // A remote-desktop window frames and shows itself when it receives a session.
    if (methodName != QLatin1String("new_remote_desktop")) {
        m_windows.show(windowId);
    }
    co_await registerActiveWindow(windowId);
    co_return MultiWindowCallResult{};
}

QCoro::Task<int> QuillmarMultiWindowManager::newSessionWindow(WindowType type, QString peerId, QString json,
                                                              bool hasScreenRect) {
    const int windowId = m_windows.createWindow(json);
    if (!hasScreenRect) {
        m_windows.setFrame(windowId, QRectF(0, 0, kNewWindowWidth + kNewWindowStep * windowId,
                                            kNewWindowHeight + kNewWindowStep * windowId));
        m_windows.center(windowId);
    }
    m_windows.setTitle(windowId, common::getWindowNameWithId(m_core, peerId, WindowType::Main, type));
    WindowService* windows = &m_windows;
    m_timers.singleShot(0, [windows, windowId] { windows->show(windowId); });
    co_await registerActiveWindow(windowId);
    windowList(type).push_back(windowId);
    co_return windowId;
}

QCoro::Task<MultiWindowCallResult> QuillmarMultiWindowManager::call(WindowType type, QString methodName,
                                                                    QJsonValue argument) {
    const std::vector<int> windows = findWindowsByType(type);
    if (windows.empty()) {
        co_return MultiWindowCallResult{};
    }
    auto active = std::find_if(windows.begin(), windows.end(), [this](int id) { return m_activeWindows.count(id); });
    const int target = active != windows.end() ? *active : windows.front();
    const QJsonValue reply = co_await m_windows.invokeMethod(target, methodName, argument);
    co_return MultiWindowCallResult{reply};
}

std::vector<int> QuillmarMultiWindowManager::findWindowsByType(WindowType type) const {
    switch (type) {
        case WindowType::Main:
            return {0};
        case WindowType::RemoteDesktop:
            return m_remoteDesktopWindows;
        case WindowType::FileTransfer:
            return m_fileTransferWindows;
        case WindowType::ViewCamera:
            return m_viewCameraWindows;
        case WindowType::PortForward:
            return m_portForwardWindows;
        case WindowType::Unknown:
            break;
    }
    return {};
}

std::vector<int>& QuillmarMultiWindowManager::windowList(WindowType type) {
    switch (type) {
        case WindowType::FileTransfer:
            return m_fileTransferWindows;
        case WindowType::ViewCamera:
            return m_viewCameraWindows;
        case WindowType::PortForward:
            return m_portForwardWindows;
        case WindowType::RemoteDesktop:
        case WindowType::Main:
        case WindowType::Unknown:
            break;
    }
    return m_remoteDesktopWindows;
}

QCoro::Task<> QuillmarMultiWindowManager::registerActiveWindow(int windowId) {
    m_activeWindows.insert(windowId);
    m_inactiveWindows.erase(windowId);
    co_await notifyActiveWindow();
}

QCoro::Task<> QuillmarMultiWindowManager::unregisterActiveWindow(int windowId) {
    m_activeWindows.erase(windowId);
    if (windowId != 0) {
        m_inactiveWindows.insert(windowId);
    }
    co_await notifyActiveWindow();
}

void QuillmarMultiWindowManager::registerActiveWindowListener(Listener listener) {
    m_activeWindowListeners.push_back(std::move(listener));
}

QCoro::Task<> QuillmarMultiWindowManager::notifyActiveWindow() {
    // A copy: a listener may register another one.
    const std::vector<Listener> listeners = m_activeWindowListeners;
    for (const Listener& listener : listeners) {
        co_await listener();
    }
}

QCoro::Task<QStringList> QuillmarMultiWindowManager::getOtherRemoteWindowCoords(int windowId) {
    QStringList coords;
    const QString method = QStringLiteral("remote_window_coords");
    const QJsonValue noArgument = QString();
    const std::vector<int> windows = m_remoteDesktopWindows;
    for (int id : windows) {
        if (id == windowId || !m_activeWindows.count(id)) {
            continue;
        }
        const QJsonValue reply = co_await m_windows.invokeMethod(id, method, noArgument);
        if (reply.isString()) {
            coords.append(reply.toString());
        }
    }
    co_return coords;
}

QCoro::Task<> QuillmarMultiWindowManager::closeAllSubWindows() {
    std::vector<QCoro::Task<>> kinds;
    for (WindowType type : kAllWindowTypes) {
        kinds.push_back(closeWindows(type));
    }
    for (QCoro::Task<>& kind : kinds) {
        co_await kind;
    }
}

QCoro::Task<> QuillmarMultiWindowManager::closeWindows(WindowType type) {
    if (type == WindowType::Main) {
        co_return;
    }
    const std::vector<int> ids = findWindowsByType(type);
    for (int id : ids) {
        VORN_DEBUG(kLogTarget, "closing multi window, type: WindowType.{} id: {}", windowTypeName(type).toStdString(),
                   id);
        // A frame that cannot be saved is no reason to keep the window open.
        try {
            if (m_saveFrame) {
                co_await m_saveFrame(type, id);
            }
        } catch (const std::exception& e) {
            VORN_DEBUG(kLogTarget, "Failed to save the frame of window {} of WindowType.{}: {}", id,
                       windowTypeName(type).toStdString(), e.what());
        }
        try {
            m_windows.setPreventClose(id, false);
            m_windows.close(id);
        } catch (const std::exception& e) {
            VORN_DEBUG(kLogTarget, "Failed to close window {} of WindowType.{}: {}", id,
                       windowTypeName(type).toStdString(), e.what());
            co_return;
        }
        m_activeWindows.erase(id);
    }
    clearWindowType(type);
}

void QuillmarMultiWindowManager::clearWindowType(WindowType type) {
    switch (type) {
        case WindowType::RemoteDesktop:
        case WindowType::FileTransfer:
        case WindowType::ViewCamera:
        case WindowType::PortForward:
            windowList(type).clear();
            break;
        case WindowType::Main:
        case WindowType::Unknown:
            break;
    }
}

QCoro::Task<> QuillmarMultiWindowManager::moveTabToNewWindow(int windowId, QString peerId, QString sessionId,
                                                             WindowType type) {
    if (type != WindowType::RemoteDesktop && type != WindowType::ViewCamera) {
        co_return;
    }
    nlohmann::ordered_json json;
    json["type"] = windowTypeIndex(type);
    json["id"] = peerId.toStdString();
    json["tab_window_id"] = windowId;
    json["session_id"] = sessionId.toStdString();
    const QString text = QString::fromStdString(json.dump());
    const QString method =
        type == WindowType::RemoteDesktop ? QStringLiteral("new_remote_desktop") : QStringLiteral("new_view_camera");
    co_await placeSession(false, type, method, peerId, text);
}

QCoro::Task<> QuillmarMultiWindowManager::openMonitorSession(int windowId, QString peerId, int display,
                                                             int displayCount, std::optional<QRectF> screenRect,
                                                             int windowType) {
    const WindowType kind =
        windowType == windowTypeIndex(WindowType::ViewCamera) ? WindowType::ViewCamera : WindowType::RemoteDesktop;
    const std::vector<int> windows = findWindowsByType(kind);
    if (windows.size() > 1) {
        const QString method = QStringLiteral("active_display_session");
        nlohmann::ordered_json ask;
        ask["id"] = peerId.toStdString();
        ask["display"] = display;
        const QJsonValue argument = QString::fromStdString(ask.dump());
        for (int id : windows) {
            const QJsonValue reply = co_await m_windows.invokeMethod(id, method, argument);
            if (reply.toBool()) {
                co_return;
            }
        }
    }
    nlohmann::ordered_json displays = nlohmann::ordered_json::array();
    if (display == -1) {
        for (int i = 0; i < displayCount; ++i) {
            displays.push_back(i);
        }
    } else {
        displays.push_back(display);
    }
    nlohmann::ordered_json json;
    json["type"] = windowType;
    json["id"] = peerId.toStdString();
    json["tab_window_id"] = windowId;
    json["display"] = display;
    json["displays"] = displays;
    if (screenRect) {
        json["screen_rect"] = {{"l", screenRect->left()},
                               {"t", screenRect->top()},
                               {"r", screenRect->right()},
                               {"b", screenRect->bottom()}};
    }
    const QString text = QString::fromStdString(json.dump());
    const WindowType type = windowTypeFromIndex(windowType);
    const QString method =
        kind == WindowType::ViewCamera ? QStringLiteral("new_view_camera") : QStringLiteral("new_remote_desktop");
    co_await placeSession(false, type, method, peerId, text, screenRect);
}

QCoro::Task<QStringList> QuillmarMultiWindowManager::getOtherRemoteWindowCoordsFromMain(int ownWindowId) {
    const QString method = QStringLiteral("remote_window_coords");
    const QJsonValue argument = QString::number(ownWindowId);
    const MultiWindowCallResult result = co_await call(WindowType::Main, method, argument);
    const QString text = result.reply ? result.reply->toString() : QString();
    const QJsonDocument list = QJsonDocument::fromJson(text.toUtf8());
    if (!list.isArray()) {
        throw std::runtime_error("remote_window_coords: the reply is not a JSON list");
    }
    // The texts themselves: the coordinates' reader tells numbers with a fraction from integers.
    QStringList coords;
    for (const QJsonValue& item : list.array()) {
        if (!item.isString() || !QJsonDocument::fromJson(item.toString().toUtf8()).isObject()) {
            throw std::runtime_error("remote_window_coords: an item is not the JSON text of an object");
        }
        coords.append(item.toString());
    }
    co_return coords;
}

}  // namespace quillmar::utils
