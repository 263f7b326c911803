/*
 * Builds small widgets and pixmaps that follow state owned elsewhere. Views with live state
 * register callbacks on shared observables and then set their first state themselves, so a view is
 * right before the first change arrives. Work that has to wait runs as a spawned coroutine that
 * fills a placeholder box later, and it must cope with the box being gone by then. Functions that
 * return a widget create it without a parent, so the caller places it in a layout or owns it. The
 * context passed in is kept by reference or pointer in several of these views and has to outlive
 * them.
 */
#include "ui/common/widgets/small_views.h"

#include <QEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethod>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/url_launcher.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/icons.h"
#include "ui/utils/spawn.h"

namespace quillmar::widgets {

namespace {

constexpr quint32 kBannerIconColor = 0xFFF95151;
// Shared by the constructor, which fixes the width, and by fontSize(), which measures against it;
// the two must agree or the text is sized for the wrong room.
constexpr int kFixedButtonWidth = 150;

// Replaces the waiting bar in `box` with an error, a warning or nothing. The box comes as a
// QPointer because the page may be destroyed while the core is being asked; `context` is a plain
// reference and must still exist when the answer arrives.
QCoro::Task<> askPresetPassword(common::ShellContext& context, QPointer<QWidget> box) {
    QString failure;
    bool preset = false;
    try {
        preset = co_await context.core.isPresetPassword();
    } catch (const std::exception& e) {
        // The message is carried out of the handler so that success and failure both pass the
        // check below before the box is touched.
        failure = QString::fromUtf8(e.what());
    }
    // The first point after the wait: from here to the end nothing suspends, so one check is
    // enough.
    if (!box) {
        co_return;
    }
    auto* layout = box->layout();
    // takeAt() hands over the layout item but not its widget, and deleting the item leaves the
    // widget alive. Both are deleted here, otherwise the waiting bar would stay visible under the
    // new content.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!failure.isEmpty()) {
        auto* error = new QLabel(QStringLiteral("Error: ") + failure);
        error->setObjectName(QStringLiteral("presetPasswordError"));
        layout->addWidget(error);
        box->show();
        co_return;
    }
    // The option is read only once the password is known to be preset. Just the exact text "N"
    // shows the warning; an empty or any other value falls through to hiding the box.
    if (preset &&
        context.core.mainGetBuildinOption(QStringLiteral("remove-preset-password-warning")) == QLatin1String("N")) {
        auto* warning = new QWidget;
        warning->setObjectName(QStringLiteral("presetPasswordWarning"));
        warning->setStyleSheet(QStringLiteral("background: #FFEB3B;"));
        auto* column = new QVBoxLayout(warning);
        auto* title = new QLabel(context.translate(QStringLiteral("Security Alert")));
        title->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        auto* text = new QLabel(context.translate(QStringLiteral("preset_password_warning")));
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: red;"));
        column->addWidget(title);
        column->addWidget(text);
        layout->addWidget(warning);
        box->show();
        co_return;
    }
    // The box is empty by now; hiding it also removes it from the surrounding layout's spacing.
    box->hide();
}

}  // namespace

ErrorBanner::ErrorBanner(common::ShellContext& context, std::function<void()> close,
                         std::shared_ptr<utils::Observable<QString>> error,
                         std::shared_ptr<utils::Observable<bool>> loading)
    : m_context(context), m_error(std::move(error)), m_loading(std::move(loading)), m_text(new QLabel) {
    setObjectName(QStringLiteral("errorBanner"));
    const theme::ThemeData& t = context.themeData();
    // A QWidget subclass does not paint a style sheet background without this attribute. The
    // selector names the object so that the colour is not inherited by the label and the buttons
    // inside.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(
        QStringLiteral("QWidget#errorBanner { background: %1; }").arg(theme::cssColor(t.colors.errorBannerBackground)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 14);
    auto* row = new QHBoxLayout;
    row->addWidget(new IconView(Icon::info, 20, theme::toColor(kBannerIconColor)));
    m_text->setObjectName(QStringLiteral("errorBannerText"));
    // The error may be the account server's own text: shown as it is, never as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    auto* closeButton = new QToolButton;
    closeButton->setObjectName(QStringLiteral("errorBannerClose"));
    closeButton->setAutoRaise(true);
    closeButton->setIcon(QIcon(iconPixmap(Icon::close, 16, theme::toColor(t.textColor))));
    // The click does not hide the banner. It disappears when the callback's owner empties the
    // error or starts loading, which reaches refresh() through the bindings below.
    connect(closeButton, &QToolButton::clicked, this, [close] {
        if (close) {
            close();
        }
    });
    row->addWidget(closeButton);
    outer->addLayout(row);
    m_error->bind(this, [this](const QString&) { refresh(); });
    m_loading->bind(this, [this](bool) { refresh(); });
    refresh();
}

// Both observables lead here, so visibility depends on their current values and not on which
// changed last. With an error set and loading true the banner is hidden; once loading turns false
// the same error shows again.
void ErrorBanner::refresh() {
    const bool shown = !m_loading->value() && !m_error->value().isEmpty();
    const QString text = m_context.translate(m_error->value());
    m_text->setText(text);
    // A tooltip has no text format to set as the label has, so tags in the error are escaped to
    // keep them from being rendered.
    m_text->setToolTip(text.toHtmlEscaped());
    setVisible(shown);
}

// The label takes the error's present text when built and later texts through the binding. Unlike
// the banner, it shows the error untranslated and stays in place when the text is empty.
QWidget* netWorkErrorWidget(common::ShellContext& context, std::function<void()> retry,
                            std::shared_ptr<utils::Observable<QString>> networkError) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("networkError"));
    auto* column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    auto* tip = new QLabel(context.translate(QStringLiteral("network_error_tip")));
    tip->setAlignment(Qt::AlignCenter);
    column->addWidget(tip);
    column->addSpacing(16);
    column->addWidget(dialogButton(context, QStringLiteral("Retry"), std::move(retry)), 0, Qt::AlignCenter);
    column->addSpacing(16);
    auto* error = new QLabel(networkError->value());
    error->setObjectName(QStringLiteral("networkErrorText"));
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error->setStyleSheet(QStringLiteral("color: red; font-size: 11px;"));
    networkError->bind(error, [error](const QString& text) { error->setText(text); });
    column->addWidget(error, 0, Qt::AlignCenter);
    return box;
}

QWidget* buildPresetPasswordWarning(common::ShellContext& context) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("presetPassword"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // The bar has to be in the layout before the coroutine is spawned: a QCoro task starts running
    // at once, and askPresetPassword clears whatever the layout holds.
    layout->addWidget(busyBar(QStringLiteral("presetPasswordWaiting"), 4));
    utils::spawn(askPresetPassword(context, box), "preset password");
    return box;
}

// Reads the file before returning, so a large image delays the caller. Scaling keeps the
// proportions and works in both directions: 1200 × 120 becomes 300 × 30, and 60 × 30 grows to 120
// × 60.
QWidget* loadLogo(const QString& path) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("logo"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 0);
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        // Without the fixed zero size the layout's margins alone would still take up space.
        box->setFixedSize(0, 0);
        return box;
    }
    auto* view = new QLabel;
    view->setPixmap(QPixmap::fromImage(image.scaled(300, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    layout->addWidget(view);
    return box;
}

QWidget* loadPowered(common::ShellContext& context, const QUrl& site) {
    auto* label = new QLabel(context.translate(QStringLiteral("powered_by_me")));
    label->setObjectName(QStringLiteral("poweredBy"));
    label->setCursor(Qt::PointingHandCursor);
    // Keeps the low three bytes of the text colour and replaces the alpha byte with 0x80, about
    // half opacity: 0xFF202020 becomes 0x80202020.
    label->setStyleSheet(QStringLiteral("font-size: 9px; text-decoration: underline; margin-top: 6px; color: %1;")
                             .arg(theme::cssColor((context.themeData().textColor & 0x00FFFFFF) | 0x80000000)));
    common::ShellContext* ctx = &context;
    // Opens the site on a click anywhere on the line.
    struct Opener : QObject {
        common::ShellContext* ctx;
        QUrl site;
        Opener(QObject* parent, common::ShellContext* c, QUrl s) : QObject(parent), ctx(c), site(std::move(s)) {}
        // QLabel has no clicked signal, so the release is caught here and consumed; other events
        // go on to the label.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonRelease) {
                common::UrlLauncher(*ctx).open(site);
                return true;
            }
            return false;
        }
    };
    // The label is the filter's parent, so the filter is deleted together with it.
    label->installEventFilter(new Opener(label, ctx, site));
    return label;
}

// The attribute covers the pointer for the child and its descendants, and disabling covers the
// keyboard. Unblocking enables the child whatever its state was before, so a child that is
// disabled for its own reasons needs that set again.
void preventMouseKey(QWidget* child, bool block) {
    child->setAttribute(Qt::WA_TransparentForMouseEvents, block);
    child->setEnabled(!block);
}

RemoteBlock::RemoteBlock(common::ShellContext& context, std::shared_ptr<utils::Observable<bool>> block, QWidget* child,
                         bool mask, common::BlockPredicate use)
    : m_context(context), m_block(std::move(block)), m_child(child), m_use(std::move(use)) {
    setObjectName(QStringLiteral("remoteBlock"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    if (mask) {
        // The mask is a child outside the layout so that it can lie over the content;
        // resizeEvent() gives it its geometry.
        m_mask = new QWidget(this);
        m_mask->setObjectName(QStringLiteral("remoteBlockMask"));
        m_mask->setAttribute(Qt::WA_StyledBackground, true);
        m_mask->setStyleSheet(QStringLiteral("background: rgba(0,0,0,128);"));
        m_mask->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    // Runs for each change of the flag and once below for its present value. The mask is raised
    // because it must stay above its sibling, the child.
    auto apply = [this](bool blocked) {
        preventMouseKey(m_child, blocked);
        if (m_mask != nullptr) {
            m_mask->setVisible(blocked);
            m_mask->raise();
        }
    };
    m_block->bind(this, apply);
    apply(m_block->value());
}

// The check is spawned, so entering does not wait for it. It receives the shared flag itself, and
// a change of that flag reaches the child through the binding made in the constructor.
void RemoteBlock::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    utils::spawn(common::shouldBeBlocked(m_context.core, m_context.alive, m_block, m_use, m_context.timers),
                 "remote-use check");
}

// Clearing the flag runs the same binding, which enables the child again and hides the mask.
void RemoteBlock::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_block->set(false);
}

void RemoteBlock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_mask != nullptr) {
        m_mask->setGeometry(rect());
    }
}

namespace detail {

QWidget* makeFutureBox() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("futureBox"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    return box;
}

// A builder may return null, which leaves the box empty. Otherwise the layout makes the box the
// parent of the content.
void fillFutureBox(QWidget* box, QWidget* content) {
    if (content != nullptr) {
        box->layout()->addWidget(content);
    }
}

void logFutureFailure(const std::exception& error) { VORN_DEBUG("ui::widgets", "{}", error.what()); }

}  // namespace detail

std::optional<QColor> disabledTextColor(common::ShellContext& context, bool enabled) {
    if (enabled) {
        return std::nullopt;
    }
    QColor color = theme::toColor(context.themeData().textColor);
    // Multiplies the alpha the colour already has instead of replacing it: an opaque colour ends
    // at 0.6, one at 0.5 ends at 0.3.
    color.setAlphaF(color.alphaF() * 0.6);
    return color;
}

QWidget* getRadio(QWidget* title, bool selected, std::function<void()> onChange) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("radioRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title, 1);
    auto* radio = new QRadioButton;
    radio->setChecked(selected);
    // clicked fires for user clicks and not for setChecked(), so building a selected row does not
    // call onChange. Clicking a radio that is already selected does call it. Each radio sits in
    // its own row widget, so Qt's automatic exclusion does not reach across rows.
    QObject::connect(radio, &QRadioButton::clicked, radio, [onChange] {
        if (onChange) {
            onChange();
        }
    });
    layout->addWidget(radio);
    return row;
}

QPixmap svgPixmap(const QString& path, int size, std::optional<QColor> color) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it is cleared first; an unreadable SVG then yields a
    // fully transparent picture of the requested size.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return pixmap;
    }
    QPainter painter(&pixmap);
    renderer.render(&painter);
    if (color) {
        // SourceIn keeps the alpha of what was drawn and takes the colour from the fill, so edges
        // stay smooth and the background stays transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), *color);
    }
    return pixmap;
}

// The comparison is exact and case-sensitive: "Linux" gives "linux", while "linux" or an unknown
// name gives "win". An empty name would too, which is why getPlatformImage() tests for it first.
QString platformImageName(const QString& platform) {
    if (platform == QLatin1String("Mac OS")) {
        return QStringLiteral("mac");
    }
    if (platform == QLatin1String("Linux") || platform == QLatin1String("Android")) {
        return platform.toLower();
    }
    return QStringLiteral("win");
}

QWidget* getPlatformImage(const QString& assetsDir, const QString& platform, int size) {
    auto* view = new QLabel;
    view->setObjectName(QStringLiteral("platformImage"));
    view->setFixedSize(size, size);
    if (!platform.isEmpty()) {
        const QString name = platformImageName(platform);
        view->setProperty("asset", name);
        view->setPixmap(svgPixmap(assetsDir + QStringLiteral("/assets/") + name + QStringLiteral(".svg"), size));
    }
    return view;
}

AnimatedRotationWidget::AnimatedRotationWidget(QPixmap icon, std::function<void()> onPressed,
                                               std::function<void(bool)> onHover, QWidget* parent)
    : QAbstractButton(parent),
      m_icon(std::move(icon)),
      m_onPressed(std::move(onPressed)),
      m_onHover(std::move(onHover)) {
    setObjectName(QStringLiteral("animatedRotation"));
    setFocusPolicy(Qt::NoFocus);
    // Dividing by the pixel ratio turns device pixels into widget units: a 40-pixel icon at ratio
    // 2 makes a 20-unit button.
    setFixedSize(m_icon.size() / m_icon.devicePixelRatio());
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { turn(); });
}

// The animation in turn() writes the property through this setter for each frame, so it has to
// request the repaint.
void AnimatedRotationWidget::setAngle(double angle) {
    m_angle = angle;
    update();
}

void AnimatedRotationWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the origin to the centre, rotates, and moves it back, so the icon turns about its
    // middle and not its top left corner.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_angle);
    painter.translate(-width() / 2.0, -height() / 2.0);
    painter.drawPixmap(0, 0, m_icon);
}

// The target is the click count times 360, so the icon always comes to rest upright. Starting from
// the present angle avoids a jump: a second click at 180° runs from 180 to 720. `onPressed` is
// called as soon as the animation has started, not when it ends.
void AnimatedRotationWidget::turn() {
    m_turns += 1;
    auto* animation = new QPropertyAnimation(this, "angle", this);
    animation->setDuration(200);
    animation->setStartValue(m_angle);
    animation->setEndValue(m_turns * 360.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    if (m_onPressed) {
        m_onPressed();
    }
}

void AnimatedRotationWidget::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (m_onHover) {
        m_onHover(true);
    }
}

void AnimatedRotationWidget::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (m_onHover) {
        m_onHover(false);
    }
}

FixedWidthButton::FixedWidthButton(common::ShellContext& context, const QString& text, std::function<void()> onTap,
                                   QWidget* parent)
    : QPushButton(context.translate(text), parent) {
    setObjectName(QStringLiteral("fixedWidthButton"));
    setFixedWidth(kFixedButtonWidth);
    connect(this, &QPushButton::clicked, this, [onTap] {
        if (onTap) {
            onTap();
        }
    });
    // The toolkit keeps the press: down on a press, up again when it is released or dragged away.
    connect(this, &QPushButton::pressed, this, [this] { restyle(); });
    connect(this, &QPushButton::released, this, [this] { restyle(); });
    restyle();
}

// The room is 150 − 16 − 24 = 110. Sizes 20 down to 13 are measured; 12 is returned unmeasured as
// the floor, even for a text that is still wider. The 8 + 12 taken off per side equals the 20 px
// horizontal padding in restyle(), so change them together.
int FixedWidthButton::fontSize() const {
    // One line at 20 px, a pixel smaller at a time down to 12 px until it fits inside the
    // button's padding and the text's own 12 px on both sides.
    const int room = kFixedButtonWidth - 2 * 8 - 2 * 12;
    // Measures a copy of the button's font with its own pixel size, so the size set by an earlier
    // style sheet does not influence the result.
    QFont sized = font();
    int size = 20;
    for (; size > 12; --size) {
        sized.setPixelSize(size);
        if (QFontMetrics(sized).horizontalAdvance(text()) <= room) {
            break;
        }
    }
    return size;
}

// Rebuilds the whole style from the current state, with pressed taking precedence over hovered. It
// must run after every change of either, hence the calls from the signals and the enter and leave
// events.
void FixedWidthButton::restyle() {
    const bool pressed = isDown();
    const QString fill = pressed ? QStringLiteral("#0071FF") : QStringLiteral("transparent");
    const QString border =
        pressed ? QStringLiteral("#0071FF") : (hovered() ? QStringLiteral("#999999") : QStringLiteral("white"));
    setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; padding: 8px 20px;"
                       " color: white; font-size: %3px; }")
            .arg(fill, border)
            .arg(fontSize()));
}

void FixedWidthButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    restyle();
}

void FixedWidthButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    restyle();
}

// `window` becomes the parent, so positions are relative to it. `position` is kept by reference
// and must outlive the panel. Without a valid stored place the panel is not moved here.
Draggable::Draggable(common::DraggableKeyPosition& position, QSizeF size, QWidget* content, QWidget* window,
                     std::function<void(QPointF)> onMoved)
    : QWidget(window), m_position(position), m_size(size), m_onMoved(std::move(onMoved)) {
    setObjectName(QStringLiteral("draggable"));
    resize(size.toSize());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content != nullptr) {
        layout->addWidget(content);
    }
    if (!m_position.isInvalid()) {
        move(m_position.position().toPoint());
    }
}

// Adds to the layout and does not replace: content given earlier stays beside the new one.
void Draggable::setContent(QWidget* content) { layout()->addWidget(content); }

void Draggable::followKeyboard() {
    QInputMethod* input = QGuiApplication::inputMethod();
    // A hidden keyboard counts as inset 0, whatever rectangle is still reported. Every call adds
    // another connection, so call this once per panel.
    connect(input, &QInputMethod::keyboardRectangleChanged, this,
            [this, input] { keyboardInsetChanged(input->isVisible() ? input->keyboardRectangle().height() : 0.0); });
}

void Draggable::keyboardInsetChanged(double inset) {
    // Only the view moves: the stored place stays where the user put the panel.
    const double y = m_keyboard.follow(inset, pos().y(), m_size.height(), parentWidget()->height());
    move(pos().x(), qRound(y));
}

void Draggable::drag(QPointF delta) {
    // Starts from the widget's actual place, which may have been shifted for the keyboard, and
    // limits the result using the panel's and the parent's sizes. The place is stored before the
    // callback runs, so a callback that reads it sees the new one.
    const QPointF next = common::dragFrame(pos(), delta, m_size, parentWidget()->size());
    move(next.toPoint());
    m_position.update(next);
    if (m_onMoved) {
        m_onMoved(next);
    }
}

// Global coordinates are needed because the panel moves under the pointer; local ones would shift
// along with it.
void Draggable::mousePressEvent(QMouseEvent* event) { m_last = event->globalPosition(); }

void Draggable::mouseMoveEvent(QMouseEvent* event) {
    const QPointF now = event->globalPosition();
    drag(now - m_last);
    // Moving the anchor makes each delta a single step: a pointer going from 100 to 104 to 110
    // drags by 4, then by 6.
    m_last = now;
}

}  // namespace quillmar::widgets
