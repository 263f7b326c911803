#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/common/draggable_position.h"
#include "ui/common/options.h"
#include "ui/common/shell_context.h"
#include "ui/utils/observable.h"
#include "ui/utils/spawn.h"

// Small views that several pages share.
namespace quillmar::widgets {

// A bar with the translated error and a close icon; hidden, taking no space, while loading or
// without an error.
class ErrorBanner : public QWidget {
  public:
    ErrorBanner(common::ShellContext& context, std::function<void()> close,
                std::shared_ptr<utils::Observable<QString>> error, std::shared_ptr<utils::Observable<bool>> loading);

  private:
    void refresh();
    common::ShellContext& m_context;
    std::shared_ptr<utils::Observable<QString>> m_error;
    std::shared_ptr<utils::Observable<bool>> m_loading;
    QLabel* m_text;
};

// "network_error_tip", a "Retry" button and the account model's network error in red.
QWidget* netWorkErrorWidget(common::ShellContext& context, std::function<void()> retry,
                            std::shared_ptr<utils::Observable<QString>> networkError);

// The warning of a preset password: shown only when the core says the password is preset and the
// build-in option "remove-preset-password-warning" is "N"; a progress spinner while asking.
QWidget* buildPresetPasswordWarning(common::ShellContext& context);

// The logo image scaled inside 300 × 60 with 12 units around (not below); nothing until it has
// loaded, or when it cannot be read or decoded.
QWidget* loadLogo(const QString& path);

// The underlined "powered_by_me" line that opens the product's site.
QWidget* loadPowered(common::ShellContext& context, const QUrl& site);

// While `block` is set the child takes no pointer input and no keyboard focus.
void preventMouseKey(QWidget* child, bool block);

// `child` under a remote-use guard: entering with the pointer checks whether the local interface
// should be blocked, leaving clears the flag; with `mask` a half-black layer covers it while blocked.
class RemoteBlock : public QWidget {
  public:
    RemoteBlock(common::ShellContext& context, std::shared_ptr<utils::Observable<bool>> block, QWidget* child,
                bool mask, common::BlockPredicate use = {});

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    common::ShellContext& m_context;
    std::shared_ptr<utils::Observable<bool>> m_block;
    QWidget* m_child;
    QWidget* m_mask = nullptr;
    common::BlockPredicate m_use;
};

namespace detail {
// The box of futureBuilder: empty, with a layout for the view that comes later.
QWidget* makeFutureBox();
void fillFutureBox(QWidget* box, QWidget* content);
void logFutureFailure(const std::exception& error);

// The task and the builder are parameters, not captures, so the coroutine frame owns them.
template <class T>
QCoro::Task<> buildWhenReady(QCoro::Task<std::optional<T>> future, std::function<QWidget*(const T&)> builder,
                             QPointer<QWidget> box) {
    std::optional<T> data;
    try {
        data = co_await future;
    } catch (const std::exception& error) {
        logFutureFailure(error);
        co_return;
    }
    if (box && data) {
        fillFutureBox(box, builder(*data));
    }
}
}  // namespace detail

// A view of what a future produces: an empty box until the future has data, then `builder`'s
// view of the data. A future that fails (its error goes to the debug log) or completes without
// data leaves the empty box for good; so does a box destroyed before the future completes.
template <class T>
QWidget* futureBuilder(QCoro::Task<std::optional<T>> future, std::function<QWidget*(const T&)> builder) {
    QWidget* box = detail::makeFutureBox();
    utils::spawn(detail::buildWhenReady(std::move(future), std::move(builder), QPointer<QWidget>(box)),
                 "futureBuilder");
    return box;
}

// Text colour of a disabled control: the title colour at 60 % opacity; none while enabled.
std::optional<QColor> disabledTextColor(common::ShellContext& context, bool enabled);

// A compact row with its title and the radio button at the end.
QWidget* getRadio(QWidget* title, bool selected, std::function<void()> onChange);

// An SVG drawn at `size`, its shapes painted in `color` when given (source-in).
QPixmap svgPixmap(const QString& path, int size, std::optional<QColor> color = std::nullopt);

// The asset name of a platform's icon: "mac" for "Mac OS", "linux", "android", else "win".
QString platformImageName(const QString& platform);
// The platform's icon ("assets/<name>.svg" under `assetsDir`); an empty platform gives an empty box.
QWidget* getPlatformImage(const QString& assetsDir, const QString& platform, int size = 50);

// An icon that turns one full turn (200 ms) when clicked, then runs `onPressed`; entering and
// leaving it run `onHover`. It never takes the keyboard focus.
class AnimatedRotationWidget : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(double angle READ angle WRITE setAngle)

  public:
    AnimatedRotationWidget(QPixmap icon, std::function<void()> onPressed, std::function<void(bool)> onHover = {},
                           QWidget* parent = nullptr);
    double turns() const { return m_turns; }
    double angle() const { return m_angle; }
    void setAngle(double angle);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void turn();

    QPixmap m_icon;
    std::function<void()> m_onPressed;
    std::function<void(bool)> m_onHover;
    double m_turns = 0;
    double m_angle = 0;
};

// A 150-unit wide outlined button of one line of translated white text (20 px, smaller down to
// 12 px when it does not fit): white border, grey while hovered, filled blue while pressed. A
// press dragged off the button is no longer pressed and its release does not tap.
class FixedWidthButton : public QPushButton {
  public:
    FixedWidthButton(common::ShellContext& context, const QString& text, std::function<void()> onTap,
                     QWidget* parent = nullptr);
    bool hovered() const { return underMouse(); }
    bool pressedDown() const { return isDown(); }
    int fontSize() const;

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    // The style sheet of the state the button is in now.
    void restyle();
};

// A frame the user drags around the window by its content (where the content does not take the
// pointer itself); it stays inside the window and stores its position.
class Draggable : public QWidget {
  public:
    // Without `content` now, `setContent` gives it later (content that needs `drag`).
    Draggable(common::DraggableKeyPosition& position, QSizeF size, QWidget* content, QWidget* window,
              std::function<void(QPointF)> onMoved = {});
    void drag(QPointF delta);
    void setContent(QWidget* content);
    // Moves up while an on-screen keyboard would cover it, and back when the keyboard goes.
    void followKeyboard();
    // The window's bottom inset became `inset` (0 without a keyboard).
    void keyboardInsetChanged(double inset);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    common::DraggableKeyPosition& m_position;
    QSizeF m_size;
    QPointF m_last;
    std::function<void(QPointF)> m_onMoved;
    common::KeyboardAvoidance m_keyboard;
};

}  // namespace quillmar::widgets
