/*
 * Shows the head of one client's card and keeps it current without holding the client: each use
 * looks it up by ID in the server model. The widgets are made once in the constructor, and refresh
 * rewrites their contents in place. It runs on server model notifications, on brightness changes
 * and when the seconds counter changes, which the periodic timer drives through tick. When the
 * client is no longer found, refresh leaves the last shown contents standing.
 */
#include "ui/desktop/pages/cm_header.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/common/common_utils.h"
#include "ui/common/name_colors.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/pages/cm_click_guard.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop::cm_detail {

namespace {

constexpr int kAvatarSize = 70;
constexpr int kSidePageIconSize = 18;

// One line of plain text cut with an ellipsis at the end when it does not fit; text() keeps
// the whole text.
class ElidedLabel : public QLabel {
  public:
    using QLabel::QLabel;

    // A minimum width of 0 lets the layout make the label narrower than its text; with QLabel's
    // own hint a long name would keep the card wide instead of being cut.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

  protected:
    // The cut is worked out from the current width at each paint, so a resize needs no further
    // handling and the stored text is never shortened.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

QLabel* plainLabel(const QString& objectName, QLabel* label) {
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

}  // namespace

QString avatarLetter(const QString& name) {
    if (name.isEmpty()) {
        return QString();
    }
    // QString holds UTF-16, where a character beyond the basic plane takes two units. A name that
    // starts with an emoji gives 2 units, "Anna" gives 1; taking one unit of a pair would leave an
    // unprintable half.
    return name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1);
}

CmHeader::CmHeader(const CmScope& scope, int clientId, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_clientId(clientId), m_headerClock(scope.context.timers) {
    setObjectName(QStringLiteral("cmHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);

    m_avatar = plainLabel(QStringLiteral("cmHeaderAvatar"), new QLabel);
    m_avatar->setFixedSize(kAvatarSize, kAvatarSize);
    m_avatar->setAlignment(Qt::AlignCenter);
    row->addWidget(m_avatar, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_name = plainLabel(QStringLiteral("cmHeaderName"), new ElidedLabel);
    QFont bold = m_name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_name->setFont(bold);
    m_peerId = plainLabel(QStringLiteral("cmHeaderPeerId"), new ElidedLabel);
    m_state = plainLabel(QStringLiteral("cmHeaderState"), new QLabel);
    m_state->setWordWrap(true);
    column->addWidget(m_name);
    column->addWidget(m_peerId);
    column->addWidget(m_state);
    column->addStretch(1);
    row->addLayout(column, 1);

    auto* sidePage = new QToolButton;
    sidePage->setObjectName(QStringLiteral("cmSidePageButton"));
    sidePage->setAutoRaise(true);
    sidePage->setFocusPolicy(Qt::NoFocus);
    m_sidePageButton = sidePage;
    row->addWidget(sidePage, 0, Qt::AlignTop);
    connect(sidePage, &QToolButton::clicked, this, [this] {
        const std::shared_ptr<model::Client> client = m_scope.server().clientById(m_clientId);
        if (!client) {
            return;
        }
        // A press can wait in the click guard, so the action captures the chat model's pointer,
        // the page kind and the key by value, and not the header.
        model::ChatModel* chat = &m_scope.chat();
        const bool filePage = client->type() == model::ClientType::file;
        const model::MessageKey key{.peerId = client->peerId, .connId = client->id};
        server_page::guarded(m_scope, m_clientId, [chat, filePage, key] {
            if (filePage) {
                // The coroutine gets the model as a parameter because parameters are copied into
                // its frame. A capture would live in the temporary lambda object, which is gone
                // once this statement ends, while the coroutine may still be suspended.
                utils::spawn([](model::ChatModel* c) -> QCoro::Task<> { co_await c->toggleCMFilePage(); }(chat),
                             "toggle cm file page");
            } else {
                utils::spawn([](model::ChatModel* c,
                                model::MessageKey k) -> QCoro::Task<> { co_await c->toggleCMChatPage(k); }(chat, key),
                             "toggle cm chat page");
            }
        });
    });

    m_serverChanges = scope.server().addListener([this] { refresh(); });
    m_secondsConnected.bind(this, [this](int) { refresh(); });
    scope.context.brightness.bind(this, [this](theme::Brightness) { refresh(); });
    m_headerClock.startPeriodic(kClockMs, [this] { tick(); });
    // Queued, so the selection is reported from the event loop and not from within the
    // constructor. With `this` as context the call is dropped if the header is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            desktop::DesktopTabController& tabs = m_scope.server().tabController;
            if (tabs.onSelected) {
                tabs.onSelected(QString::number(m_clientId));
            }
        },
        Qt::QueuedConnection);
    // Has to come after all the widgets are made, since refresh uses them without a null check.
    refresh();
}

void CmHeader::tick() {
    const std::shared_ptr<model::Client> client = m_scope.server().clientById(m_clientId);
    // A waiting client stays at 0 and a disconnected one keeps its last count, so the state line
    // goes on showing how long the connection lasted.
    if (client && client->authorized && !client->disconnected) {
        m_secondsConnected.set(m_secondsConnected.value() + 1);
    }
}

void CmHeader::refresh() {
    const std::shared_ptr<model::Client> client = m_scope.server().clientById(m_clientId);
    if (!client) {
        return;
    }
    const theme::ThemeData& theme = m_scope.context.themeData();
    const QColor colour = theme::toColor(common::str2color(client->name));
    m_avatar->setStyleSheet(QStringLiteral("QLabel#cmHeaderAvatar { background: %1; color: white; border-radius: 15px;"
                                           " font-size: 40px; }")
                                .arg(colour.name(QColor::HexArgb)));
    m_avatar->setText(avatarLetter(client->name));
    m_name->setText(client->name);
    m_peerId->setText(QStringLiteral("(") + client->peerId + QStringLiteral(")"));
    QString state;
    // Approval is tested first: a client that was never approved keeps the request text even when
    // it is marked disconnected.
    if (client->authorized) {
        state = m_scope.tr(client->disconnected ? QStringLiteral("Disconnected") : QStringLiteral("Connected")) +
                QStringLiteral(" ") + common::formatDurationToTime(m_secondsConnected.value());
    } else {
        state = m_scope.tr(QStringLiteral("Request access to your device")) + QStringLiteral("...");
    }
    m_state->setText(state);
    const model::ClientType type = client->type();
    // Disconnection is not tested here, so an approved client's chat or transfer log can still be
    // opened after it has left.
    const bool sidePage = client->authorized && (type == model::ClientType::remote || type == model::ClientType::file ||
                                                 type == model::ClientType::camera);
    const QString icon = type == model::ClientType::file ? QStringLiteral(":/assets/file_transfer.svg")
                                                         : QStringLiteral(":/assets/chat2.svg");
    m_sidePageButton->setIcon(QIcon(widgets::svgPixmap(icon, kSidePageIconSize * 2, theme::toColor(theme.textColor))));
    m_sidePageButton->setIconSize(QSize(kSidePageIconSize, kSidePageIconSize));
    m_sidePageButton->setVisible(sidePage);
}

}  // namespace quillmar::desktop::cm_detail
