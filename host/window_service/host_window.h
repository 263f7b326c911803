#pragma once

#include <QString>
#include <QWidget>
#include <QWindow>

#include <functional>

#include "host/api/host_services.h"

namespace quillmar::host {

// The close, minimise and zoom controls a window draws at the start of the App's title bar
// while the system's own title bar is hidden: they act as the window system's controls would,
// so they raise exactly the window's own events.
class WindowControls : public QWidget {
  public:
    // The gap the App leaves for them at the left of its 28-px bar.
    static constexpr int kGapWidth = 78;
    static constexpr int kBarHeight = 28;
    static constexpr int kButtonSize = 22;

    enum class Control { close, minimize, zoom };

    // The glyphs follow the window's palette: light ones on a dark window, dark ones otherwise.
    WindowControls(QWidget* window, std::function<void(Control)> onControl);
    QWidget* button(Control control) const;

  private:
    std::function<void(Control)> m_onControl;
};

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
    void setTitleBarTheme(const QString& theme);
    const QString& titleBarTheme() const { return m_titleBarTheme; }

    // Sets the geometry, keeping a fixed size in step while the window is not resizable.
    void setFrame(const QRect& frame);
    // Hands the pointer's drag to the system. It does so whether or not the window is movable:
    // that flag is about drags of the window's background, which the system would start itself.
    void startDragging();
    // The controls drawn while the title bar is hidden (not in full screen).
    WindowControls* controls() const { return m_controls; }

  protected:
    // Asks the window system to move the window with the pointer.
    virtual void startSystemMove(QWindow& handle);

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

    void resizeEvent(QResizeEvent* event) override;

  private:
    void setFlag(Qt::WindowType flag, bool on);
    void onControl(WindowControls::Control control);
    void placeControls();

    host_api::WindowId m_id;
    EventSink m_events;
    CloseRequest m_closeRequest;
    bool m_resizable = true;
    bool m_movable = true;
    bool m_preventClose = false;
    QString m_titleBarTheme;
    WindowControls* m_controls = nullptr;
};

}  // namespace quillmar::host
