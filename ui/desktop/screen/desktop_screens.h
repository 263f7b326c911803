#pragma once

#include <QJsonObject>
#include <QWidget>

#include "ui/utils/window_type.h"

namespace quillmar {
class UiInstance;
}

// The roots of the session windows: each holds its start object and shows the tab page of its
// kind (remote desktop, file transfer, camera, port forward) inside a page scaffold.
namespace quillmar::desktop {

class DesktopSessionScreen : public QWidget {
  public:
    const QJsonObject& params() const { return m_params; }

  protected:
    DesktopSessionScreen(QJsonObject params, const QString& name);

  private:
    QJsonObject m_params;
};

// Remote-desktop and camera roots first have the core set up the input source and read it anew,
// then show their tab window.
class DesktopRemoteScreen : public DesktopSessionScreen {
  public:
    DesktopRemoteScreen(UiInstance& instance, QJsonObject params);
};

class DesktopViewCameraScreen : public DesktopSessionScreen {
  public:
    DesktopViewCameraScreen(UiInstance& instance, QJsonObject params);
};

class DesktopFileTransferScreen : public DesktopSessionScreen {
  public:
    DesktopFileTransferScreen(UiInstance& instance, QJsonObject params);
};

class DesktopPortForwardScreen : public DesktopSessionScreen {
  public:
    DesktopPortForwardScreen(UiInstance& instance, QJsonObject params);
};

// The root of a session window of `type`.
QWidget* makeDesktopScreen(UiInstance& instance, utils::WindowType type, QJsonObject params);

}  // namespace quillmar::desktop
