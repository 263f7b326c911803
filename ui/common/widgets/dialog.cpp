#include "ui/common/widgets/dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/common/msgbox_rules.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/theme/theme_colors.h"
#include "ui/common/url_launcher.h"
#include "ui/common/widgets/overlay.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"

namespace quillmar::widgets {

namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

std::optional<Icon> iconOf(common::MsgBoxIcon icon) {
    switch (icon) {
        case common::MsgBoxIcon::Cancel:
            return Icon::cancel;
        case common::MsgBoxIcon::HourglassTop:
            return Icon::hourglassTop;
        case common::MsgBoxIcon::CheckCircle:
            return Icon::checkCircle;
        case common::MsgBoxIcon::AdminPanelSettings:
            return Icon::adminPanelSettings;
        case common::MsgBoxIcon::Info:
            return Icon::info;
        case common::MsgBoxIcon::None:
            break;
    }
    return std::nullopt;
}

}  // namespace

CustomAlertDialog::CustomAlertDialog(common::ShellContext& context, QWidget* title, QWidget* content,
                                     std::vector<QWidget*> actions, std::function<void()> onSubmit,
                                     std::function<void()> onCancel, int contentMaxWidth)
    : m_onSubmit(std::move(onSubmit)), m_onCancel(std::move(onCancel)) {
    setObjectName(QStringLiteral("customAlertDialog"));
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget;
    m_body = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (title != nullptr) {
        auto* titleBox = new QWidget;
        auto* titleLayout = new QHBoxLayout(titleBox);
        titleLayout->setContentsMargins(theme::dialogTitlePadding());
        title->setStyleSheet(QStringLiteral("font-size: %1px;").arg(context.themeData().titleLarge));
        titleLayout->addWidget(title);
        column->addWidget(titleBox);
    }
    auto* contentBox = new QWidget;
    auto* contentLayout = new QVBoxLayout(contentBox);
    contentLayout->setContentsMargins(theme::dialogContentPadding(!actions.empty()));
    content->setMaximumWidth(contentMaxWidth);
    contentLayout->addWidget(content);
    column->addWidget(contentBox);
    if (!actions.empty()) {
        auto* actionBox = new QWidget;
        actionBox->setObjectName(QStringLiteral("dialogActions"));
        auto* row = new QHBoxLayout(actionBox);
        row->setContentsMargins(theme::dialogActionsPadding());
        row->setSpacing(theme::dialogButtonPadding().left() / 2);
        row->addStretch(1);
        for (QWidget* action : actions) {
            row->addWidget(action);
        }
        column->addWidget(actionBox);
    }
    scroll->setWidget(body);
    outer->addWidget(scroll);
    qApp->installEventFilter(this);
}

CustomAlertDialog::~CustomAlertDialog() { qApp->removeEventFilter(this); }

QSize CustomAlertDialog::sizeHint() const {
    constexpr int kPreferredWidth = 400;
    // The body's own hint: a scroll area would cap it at a few hundred units, and the dialog
    // should be as tall as its content until the window is too small for it.
    const QSize body = m_body->sizeHint();
    // The frame's border, drawn inside the dialog.
    const QSize border = rect().size() - contentsRect().size();
    const int width = std::min(maximumWidth(), std::max(body.width() + border.width(), kPreferredWidth));
    const int inner = width - border.width();
    const int height = m_body->hasHeightForWidth() ? m_body->heightForWidth(inner) : body.height();
    return QSize(width, height + border.height());
}

void CustomAlertDialog::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (m_focusRequested) {
        return;
    }
    m_focusRequested = true;
    // Once, right after the first build: take the focus unless something inside has it.
    QPointer<CustomAlertDialog> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && !self->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != self) {
                self->setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

bool CustomAlertDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_body && event->type() == QEvent::LayoutRequest) {
        // The scroll area keeps a change of the content's size to itself: the dialog grows or
        // shrinks with it (an error line shown, a row removed).
        updateGeometry();
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    auto* target = qobject_cast<QWidget*>(watched);
    if (target == nullptr || (target != this && !isAncestorOf(target))) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        if (event->type() == QEvent::KeyPress && m_onCancel) {
            auto cancel = m_onCancel;  // the dialog may be gone after it
            cancel();
        }
        return true;
    }
    const bool down = event->type() == QEvent::KeyPress;
    if (isEnter(key->key())) {
        if (!m_onSubmit || m_tabTapped) {
            return false;
        }
        if (down) {
            auto submit = m_onSubmit;
            submit();
        }
        return true;
    }
    if (key->key() != Qt::Key_Tab) {
        return false;
    }
    if (down) {
        m_tabTapped = true;
        QWidget* focus = QApplication::focusWidget();
        QWidget* next = focus != nullptr ? focus->nextInFocusChain() : nextInFocusChain();
        while (next != nullptr && next != focus &&
               !(isAncestorOf(next) && next->focusPolicy() & Qt::TabFocus && next->isVisible() && next->isEnabled())) {
            next = next->nextInFocusChain();
        }
        if (next != nullptr) {
            next->setFocus(Qt::TabFocusReason);
        }
    }
    return true;
}

QPushButton* dialogButton(common::ShellContext& context, const QString& text, std::function<void()> onPressed,
                          std::optional<Icon> icon, bool isOutline) {
    auto* button = new QPushButton(context.translate(text));
    button->setObjectName(QStringLiteral("dialogButton:") + text);
    button->setProperty("kind", isOutline ? QStringLiteral("outlined") : QStringLiteral("filled"));
    // Enter that the dialog leaves alone (after Tab, or without a submit action) presses the
    // button that has the focus.
    button->setAutoDefault(true);
    if (icon) {
        const theme::ThemeData& t = context.themeData();
        const quint32 color = isOutline ? t.outlinedButtonForeground : t.filledButtonForeground.value_or(0xFFFFFFFF);
        button->setIcon(QIcon(iconPixmap(*icon, 16, theme::toColor(color))));
    }
    if (onPressed) {
        QObject::connect(button, &QPushButton::clicked, button, [onPressed] { onPressed(); });
    } else {
        button->setEnabled(false);
    }
    return button;
}

CountDownButton::CountDownButton(common::ShellContext& context, const QString& text, int submitTimeout,
                                 bool submitOnTimeout, std::function<void()> onPressed)
    : m_text(context.translate(text)), m_countdown(submitTimeout, submitOnTimeout, onPressed, context.timers) {
    setObjectName(QStringLiteral("countDownButton:") + text);
    setProperty("kind", QStringLiteral("outlined"));
    setAutoDefault(true);
    setText(common::Countdown::label(m_text, submitTimeout));
    m_label =
        m_countdown.seconds().subscribe([this](int seconds) { setText(common::Countdown::label(m_text, seconds)); });
    if (onPressed) {
        connect(this, &QPushButton::clicked, this, [onPressed] { onPressed(); });
    } else {
        setEnabled(false);
    }
}

void CountDownButton::showEvent(QShowEvent* event) {
    QPushButton::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_countdown.start();
    }
}

QLabel* createDialogContent(common::ShellContext& context, const QString& text) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("dialogContent"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: 15px;"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    const QList<common::DialogTextPiece> pieces = common::dialogTextPieces(text);
    const bool hasLinks = std::any_of(pieces.begin(), pieces.end(), [](const auto& p) { return p.isLink; });
    if (!hasLinks) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        return label;
    }
    QString html;
    for (const common::DialogTextPiece& piece : pieces) {
        if (piece.isLink) {
            html += QStringLiteral("<a href=\"%1\" style=\"color:#2196F3; text-decoration: underline;\">%2</a>")
                        .arg(piece.url.toString(QUrl::FullyEncoded).toHtmlEscaped(), piece.text.toHtmlEscaped());
        } else {
            html += piece.text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
        }
    }
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setOpenExternalLinks(false);
    common::ShellContext* ctx = &context;
    QObject::connect(label, &QLabel::linkActivated, label,
                     [ctx](const QString& link) { common::UrlLauncher(*ctx).open(QUrl(link)); });
    return label;
}

QWidget* msgboxContent(common::ShellContext& context, const QString& type, const QString& title, const QString& text) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("msgboxContent"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(0);
    if (const auto icon = iconOf(common::msgboxIcon(type))) {
        auto* view = new IconView(*icon, 50, theme::toColor(common::msgboxColor(type)));
        view->setObjectName(QStringLiteral("msgboxIcon"));
        row->addWidget(view, 0, Qt::AlignTop);
        row->addSpacing(16);
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* titleLabel = new QLabel;
    // A title may come from the peer: never read as markup.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setText(context.translate(title));
    titleLabel->setObjectName(QStringLiteral("msgboxTitle"));
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 21px;"));
    column->addWidget(titleLabel);
    column->addSpacing(10);
    const QString translated =
        common::translateMsgBoxText(text, [&context](const QString& key) { return context.translate(key); });
    column->addWidget(createDialogContent(context, translated));
    row->addLayout(column, 1);
    return box;
}

void msgBoxCommon(OverlayDialogManager& dialogManager, const QString& title, QWidget* content,
                  std::vector<QWidget*> buttons) {
    bool built = false;
    (void)dialogManager.show<bool>([&](DialogScope<bool>& scope) -> QWidget* {
        built = true;
        auto* titleBox = new QWidget;
        auto* row = new QHBoxLayout(titleBox);
        row->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(scope.context.translate(title));
        label->setObjectName(QStringLiteral("msgBoxCommonTitle"));
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("font-size: 21px;"));
        row->addWidget(label);
        auto close = scope.close;
        return new CustomAlertDialog(scope.context, titleBox, content, buttons, {}, [close] { close(std::nullopt); });
    });
    if (!built) {
        delete content;
        for (QWidget* button : buttons) {
            delete button;
        }
    }
}

QWidget* iconTitle(common::ShellContext& context, Icon icon, quint32 color, const QString& text) {
    auto* title = new QWidget;
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(new IconView(icon, 24, theme::toColor(color)));
    row->addSpacing(8);
    row->addWidget(new QLabel(context.translate(text)));
    row->addStretch(1);
    return title;
}

QProgressBar* busyBar(const QString& name, int height, bool visible) {
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    // Without a parent yet, showing the bar would open it as a window of its own (which takes the
    // activation from the window it is meant for); it shows with the dialog that takes it.
    if (!visible) bar->hide();
    return bar;
}

void closeConnection(common::ShellContext& context, const std::optional<QString>& id) {
    if (context.tabController != nullptr) {
        context.tabController->closeBy(id);
    }
}

void msgBox(const QUuid& sessionId, const QString& type, const QString& title, const QString& text, const QString& link,
            OverlayDialogManager& dialogManager, MsgBoxActions actions) {
    dialogManager.dismissAll();
    common::ShellContext& context = dialogManager.context();
    const common::MsgBoxLayout layout = common::msgBoxLayout(
        type, title, link,
        {actions.hasCancel, static_cast<bool>(actions.reconnect), actions.reconnectTimeout, actions.submitTimeout});

    OverlayDialogManager* manager = &dialogManager;
    common::ShellContext* ctx = &context;
    auto submit = [manager, ctx, type, onSubmit = actions.onSubmit] {
        manager->dismissAll();
        if (onSubmit) {
            onSubmit();
        } else if (common::msgBoxSubmitClosesSession(type, ctx->desktopType == common::DesktopType::portForward)) {
            closeConnection(*ctx);
        }
    };
    auto cancel = [manager] { manager->dismissAll(); };
    auto jumplink = [ctx, link] { common::UrlLauncher(*ctx).open(QUrl(link)); };

    const QString tag = common::msgBoxTag(sessionId.toString(QUuid::WithoutBraces), type, title, text, link);
    (void)dialogManager.show<bool>(
        [=](DialogScope<bool>&) -> QWidget* {
            std::vector<QWidget*> buttons;
            for (common::MsgBoxButton kind : layout.buttons) {
                switch (kind) {
                    case common::MsgBoxButton::OK:
                        if (layout.okCountsDown) {
                            buttons.push_back(
                                new CountDownButton(*ctx, QStringLiteral("OK"), *actions.submitTimeout, true, submit));
                        } else {
                            buttons.push_back(dialogButton(*ctx, QStringLiteral("OK"), submit));
                        }
                        break;
                    case common::MsgBoxButton::Cancel:
                        buttons.push_back(dialogButton(*ctx, QStringLiteral("Cancel"), cancel, std::nullopt, true));
                        break;
                    case common::MsgBoxButton::Close:
                        buttons.push_back(dialogButton(*ctx, QStringLiteral("Close"), cancel));
                        break;
                    case common::MsgBoxButton::Reconnect: {
                        auto* button = new CountDownButton(*ctx, QStringLiteral("Reconnect"), *actions.reconnectTimeout,
                                                           false, {});
                        button->setEnabled(true);
                        QPointer<CountDownButton> guard(button);
                        QObject::connect(button, &QPushButton::clicked, button,
                                         [guard, manager, sessionId, reconnect = actions.reconnect] {
                                             guard->setEnabled(false);
                                             reconnect(*manager, sessionId, false);
                                         });
                        buttons.push_back(button);
                        break;
                    }
                    case common::MsgBoxButton::JumpLink:
                        buttons.push_back(dialogButton(*ctx, QStringLiteral("JumpLink"), jumplink));
                        break;
                }
            }
            return new CustomAlertDialog(
                *ctx, nullptr, msgboxContent(*ctx, type, title, text), buttons,
                layout.enterSubmits ? std::function<void()>(submit) : std::function<void()>(),
                layout.escapeCancels ? std::function<void()>(cancel) : std::function<void()>());
        },
        tag);
}

}  // namespace quillmar::widgets
