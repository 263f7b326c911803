#pragma once

#include <QJsonValue>

#include <cstdint>
#include <functional>

#include "host/api/host_services.h"
#include "ui/common/window_frame.h"
#include "ui/models/state_model.h"
#include "ui/utils/multi_window_manager.h"

namespace quillmar::utils {

// The host's multi-window service as one window's manager sees it: calls go out with this
// window's id, and a call that fails (no such window, no handler) raises its error.
class HostWindowService final : public WindowService {
  public:
    HostWindowService(host_api::WindowService& windows, host_api::WindowId ownId);

    int createWindow(const QString& argument) override;
    void setFrame(int windowId, const QRectF& frame) override;
    void center(int windowId) override;
    void setTitle(int windowId, const QString& title) override;
    void show(int windowId) override;
    void setPreventClose(int windowId, bool prevent) override;
    void close(int windowId) override;
    QCoro::Task<QJsonValue> invokeMethod(int windowId, QString method, QJsonValue argument) override;

  private:
    void requireWindow(int windowId) const;

    host_api::WindowService& m_windows;
    host_api::WindowId m_ownId;
};

// The window frames as the frame store reads and changes them: the main window is window 0 of
// the host's service, this window's fullscreen flag is its StateGlobal.
class HostFrameControl final : public common::WindowFrameControl {
  public:
    HostFrameControl(host_api::WindowService& windows, host_api::WindowId ownId, state_model::StateGlobal& state);

    QList<QRectF> screenVisibleFrames() override;
    std::optional<int> ownWindowId() override;
    bool ownFullscreen() override;
    void setOwnFullscreen() override;
    void mainCentre() override;
    void mainMoveTo(QPointF corner) override;
    void mainSetSize(QSizeF size) override;
    void mainMaximize() override;
    bool mainIsMaximized() override;
    QRectF mainBounds() override;
    void windowCentre(int windowId) override;
    void windowSetFrame(int windowId, QRectF frame) override;
    void windowMaximize(int windowId) override;
    void sendSetFullscreen(int windowId) override;
    QCoro::Task<bool> windowIsMaximized(int windowId) override;
    QCoro::Task<std::optional<QRectF>> windowFrame(int windowId) override;
    QCoro::Task<std::optional<QString>> remoteList(int windowId) override;

  private:
    host_api::WindowService& m_windows;
    host_api::WindowId m_ownId;
    state_model::StateGlobal& m_state;
};

}  // namespace quillmar::utils
