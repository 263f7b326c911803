#pragma once

// The floating toolbar of a remote-desktop or camera tab: expanded, a row of icon buttons and
// submenus with a handle hanging below it; collapsed, the handle alone at the top edge. The handle
// is dragged sideways (its place stored per peer as a fraction of the free width), switches
// fullscreen and expands or collapses the bar. Unless pinned, an expanded bar collapses by itself
// once the pointer has rested on the session image for five seconds.

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class FFI;
}

namespace quillmar::toolbar {
class ToolbarState;
}

namespace quillmar::remote_toolbar {

class IconMenuButton;

// The arithmetic of the handle's place.
namespace handle_drag {

// A stored fraction or limit: a finite real number, else none (unreadable).
std::optional<double> parseFraction(const QString& text);
// The shortest text that reads back as `value`, whole numbers with ".0" ("0.5", "1.0").
QString fractionText(double value);
// The fraction after a drag of `dx` logical pixels in a window `windowWidth` wide with a handle
// `grabWidth` wide, held between the limits (the right one wins when they cross). None when the
// window leaves the handle no room to move or the result is not a finite number: the drag then
// changes nothing.
std::optional<double> draggedFraction(double fraction, double dx, double windowWidth, double grabWidth,
                                      double minFraction, double maxFraction);

}  // namespace handle_drag

// The page's slot for the pointer-over-image listener: one listener at a time, under a key.
struct ImageHoverSlot {
    std::function<void(int key, std::function<void(bool onImage)> listener)> set;
    std::function<void(int key)> clear;
};

class RemoteToolbar;

// The handle: a drag grip, a fullscreen button and a show/hide button. It reads its limits
// ("remote-menubar-drag-left" and "-right", replaced by "0.0" and "1.0" when unreadable) each time
// the bar expands or collapses.
class DraggableShowHide : public QFrame {
  public:
    DraggableShowHide(RemoteToolbar& toolbar, QWidget* parent);

    void readLimits();
    double minFraction() const { return m_minFraction; }
    double maxFraction() const { return m_maxFraction; }
    QWidget* grip() const { return m_grip; }

    // A drag of the grip: begins, follows the pointer by `dx` and ends there.
    void dragStarted();
    void dragMoved(double dx);
    void dragEnded(double dx);

  private:
    void restyle();

    RemoteToolbar& m_toolbar;
    QWidget* m_grip;
    QToolButton* m_fullscreen;
    QToolButton* m_showHide;
    double m_minFraction = 0.0;
    double m_maxFraction = 1.0;
    QPoint m_dragOrigin;
    QSize m_grabSize;
    QPointer<QWidget> m_dragCopy;
};

class RemoteToolbar : public QWidget {
  public:
    static constexpr int kAutoHideMs = 5000;

    RemoteToolbar(UiInstance& instance, QString peerId, std::shared_ptr<model::FFI> ffi, toolbar::ToolbarState& state,
                  ImageHoverSlot hover, QWidget* parent = nullptr);
    ~RemoteToolbar() override;

    // Builds the row of buttons anew from the session's current state (its peer, permissions and
    // displays), keeping the handle, the pin state and whether the bar is shown.
    void rebuild();

    // Restarts the five seconds after which an expanded, unpinned bar collapses when the pointer is
    // on the image.
    void triggerAutoHide();
    void setFullscreen(bool value);

    utils::Observable<double> handleFraction{0.5};
    utils::Observable<bool> dragActive{false};

    UiInstance& instance() const { return m_instance; }
    const std::shared_ptr<model::FFI>& ffi() const { return m_ffi; }
    toolbar::ToolbarState& state() const { return m_state; }
    QWidget* bar() const { return m_bar; }
    DraggableShowHide* handle() const { return m_handle; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildBar();
    void rebuildPin();
    void rebuildMonitors();
    void onShowChanged();
    void placeHandle();
    void relayout();
    void hideProc();
    void readStoredPosition();

    UiInstance& m_instance;
    QString m_peerId;
    std::shared_ptr<model::FFI> m_ffi;
    toolbar::ToolbarState& m_state;
    ImageHoverSlot m_hover;
    int m_hoverKey;
    bool m_pointerOnImage = false;
    utils::ScopedTimer m_hideTimer;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_bar = nullptr;
    QHBoxLayout* m_row = nullptr;
    QPointer<QWidget> m_pin;
    QPointer<QWidget> m_monitors;
    QWidget* m_monitorSlot = nullptr;
    DraggableShowHide* m_handle = nullptr;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

}  // namespace quillmar::remote_toolbar
