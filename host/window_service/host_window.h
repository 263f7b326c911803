#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "host/api/host_services.h"

namespace quillmar::host {

// The top-level widget of one window. The App fills it with its views; the window service
// controls it. It turns the window system's changes into WindowEvents and keeps the flags that
// Qt has no property for (resizable, movable, prevent-close, title-bar theme).
class HostWindow : public QWidget {
  public:
    using EventSink = std::function<void(host_api::WindowEvent)>;
    // Asked when the user closes the window while prevent-close is off.
    using CloseRequest = std::function<void()>;

    HostWindow(host_api::WindowId id, EventSink events, CloseRequest closeRequest);

    host_api::WindowId id() const { return m_id; }

    void setResizable(bool resizable);
    bool isResizable() const { return m_resizable; }
    void setMovable(bool movable) { m_movable = movable; }
    bool isMovable() const { return m_movable; }
    void setPreventClose(bool prevent) { m_preventClose = prevent; }
    bool isPreventClose() const { return m_preventClose; }
    void setAlwaysOnTop(bool onTop);
    bool isAlwaysOnTop() const;
    void setTitleBarHidden(bool hidden);
    bool isTitleBarHidden() const;
    void setTitleBarTheme(const QString& theme) { m_titleBarTheme = theme; }
    const QString& titleBarTheme() const { return m_titleBarTheme; }

    // Sets the geometry, keeping a fixed size in step while the window is not resizable.
    void setFrame(const QRect& frame);
    void startDragging();

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void setFlag(Qt::WindowType flag, bool on);

    host_api::WindowId m_id;
    EventSink m_events;
    CloseRequest m_closeRequest;
    bool m_resizable = true;
    bool m_movable = true;
    bool m_preventClose = false;
    QString m_titleBarTheme;
};

}  // namespace quillmar::host
