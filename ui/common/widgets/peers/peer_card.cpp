#include "ui/common/widgets/peers/peer_card.h"

#include <QColor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/connect.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/peers/tag_painter.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::peer_card {

namespace {

constexpr const char* kLogTarget = "ui::peer_card";
constexpr int kTooltipDelayMs = 1000;
constexpr int kBlockWidth = 42;
constexpr int kBigCardRadius = 14;
constexpr int kMoreRadius = 14;

QColor argb(quint32 value) { return QColor::fromRgba(value); }

QColor withOpacity(quint32 value, double opacity) {
    QColor color = argb(value);
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// The current book of the main window's address-book model is personal; no book is not.
bool currentBookPersonal(const std::shared_ptr<model::FFI>& global) {
    if (!global || !global->abModel) return false;
    const std::shared_ptr<model::BaseAb> current = global->abModel->current();
    return current && current->isPersonal();
}

enum class Rounded { all, left, right, top, bottom };

// A filled rectangle whose corners on one side (or all) are rounded.
class Fill : public QWidget {
  public:
    Fill(QColor color, double radius, Rounded rounded, QWidget* parent = nullptr)
        : QWidget(parent), m_color(color), m_radius(radius), m_rounded(rounded) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        QPainterPath path;
        path.addRoundedRect(box, m_radius, m_radius);
        const double w = box.width(), h = box.height(), r = m_radius;
        QPainterPath square;
        switch (m_rounded) {
            case Rounded::all:
                break;
            case Rounded::left:
                square.addRect(QRectF(w / 2, 0, w / 2, h));
                break;
            case Rounded::right:
                square.addRect(QRectF(0, 0, std::min(w / 2, r + 1), h));
                break;
            case Rounded::top:
                square.addRect(QRectF(0, h / 2, w, h / 2));
                break;
            case Rounded::bottom:
                square.addRect(QRectF(0, 0, w, h / 2));
                break;
        }
        painter.fillPath(path.united(square), m_color);
    }

  private:
    QColor m_color;
    double m_radius;
    Rounded m_rounded;
};

class OnlineDot : public QWidget {
  public:
    OnlineDot(common::ShellContext& context, bool online, int space, QWidget* parent)
        : QWidget(parent), m_online(online) {
        setObjectName(QStringLiteral("peerCardOnline"));
        setFixedSize(6 + space, 6);
        const QString tip = context.translate(online ? QStringLiteral("Online") : QStringLiteral("Offline"));
        new desktop::DelayedTooltip(this, context.timers, kTooltipDelayMs, [tip] { return tip; });
        setProperty("online", online);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(argb(m_online ? kOnlineColor : kOfflineColor));
        painter.drawEllipse(QRectF(0, 0, 6, 6));
    }

  private:
    bool m_online;
};

// The small white key of a peer that brings a shared password.
class KeyIcon : public QWidget {
  public:
    KeyIcon(int size, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("peerCardKey"));
        setFixedSize(size * 2, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double s = height();
        painter.setPen(QPen(Qt::white, std::max(1.0, s / 6)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
        painter.drawLine(QPointF(s * 0.9, s / 2), QPointF(2 * s - 1, s / 2));
        painter.drawLine(QPointF(2 * s - 2, s / 2), QPointF(2 * s - 2, s * 0.9));
    }
};

// The tag dots over a card's top-right corner.
class TagDots : public QWidget {
  public:
    TagDots(const QList<quint32>& colors, double radius, QWidget* parent) : QWidget(parent), m_painter(colors, radius) {
        setObjectName(QStringLiteral("peerCardTags"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(static_cast<int>(std::ceil(m_painter.width())) + 1, static_cast<int>(2 * radius) + 2);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_painter.paint(painter, QPointF(width(), 0));
    }

  private:
    TagPainter m_painter;
};

// The check box of the multi-selection, with the frame that marks the start of a Shift range.
class SelectionBox : public QWidget {
  public:
    SelectionBox(bool selected, bool rangeStart, QWidget* parent)
        : QWidget(parent), m_selected(selected), m_rangeStart(rangeStart) {
        setObjectName(QStringLiteral("peerCardCheck"));
        setProperty("selected", selected);
        setProperty("rangeStart", rangeStart);
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_rangeStart) {
            painter.setPen(QPen(argb(kSelectionColor), 1));
            painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
        }
        const QRectF box(5, 5, 14, 14);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(argb(kSelectionColor));
            painter.drawRoundedRect(box, 2, 2);
            painter.setPen(QPen(Qt::white, 2));
            painter.drawPolyline(QPolygonF({QPointF(8, 12), QPointF(11, 15), QPointF(16, 9)}));
        } else {
            painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, 2, 2);
        }
    }

  private:
    bool m_selected;
    bool m_rangeStart;
};

// A label that cuts its text with an ellipsis to its width.
class ElidedLabel : public QLabel {
  public:
    ElidedLabel(const QString& text, const QString& objectName, QWidget* parent) : QLabel(parent), m_full(text) {
        setObjectName(objectName);
        setTextFormat(Qt::PlainText);
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }
    const QString& fullText() const { return m_full; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

  private:
    QString m_full;
};

QFont sized(QFont font, double pixels, int weight = QFont::Normal) {
    font.setPixelSize(static_cast<int>(pixels));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void setTextColor(QWidget* widget, QColor color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

}  // namespace

// The hover frame, drawn over the card's content.
class PeerCard::Frame : public QWidget {
  public:
    explicit Frame(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void set(std::optional<QColor> color, double radius) {
        m_color = color;
        m_radius = radius;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_color) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(*m_color, kFrameWidth));
        painter.setBrush(Qt::NoBrush);
        const double half = kFrameWidth / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_radius, m_radius);
    }

  private:
    std::optional<QColor> m_color;
    double m_radius = kCardRadius;
};

bool PeerCardSettings::hideUsername() {
    if (!m_hideUsername) {
        m_hideUsername =
            common::ShellWindow::of(m_instance).core().mainGetBuildinOption(QStringLiteral("hide-username-on-card")) ==
            QLatin1String("Y");
    }
    return *m_hideUsername;
}

utils::Observable<PeerUiType>& peerCardUiType(UiInstance& instance) {
    return instance.component<PeerCardSettings>().peerCardUiType;
}

QCoro::Task<> connectInPeerTab(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab, ConnectKind kind) {
    InstanceGuard guard(instance);
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(instance);
    if (tab == model::PeerTabIndex::ab && global && !peer.alias.isEmpty()) {
        const QString aliasKey = QStringLiteral("alias");
        const QString stored = co_await global->bridge().mainGetPeerOption(peer.id, aliasKey);
        if (!guard) co_return;
        if (stored.isEmpty()) {
            co_await global->bridge().mainSetPeerAlias(peer.id, peer.alias);
            if (!guard) co_return;
        }
    }
    const common::ConnectOptions options = connectOptions(tab, peer, currentBookPersonal(global), kind);
    co_await common::connect(instance, peer.id, options);
}

QWidget* getOnline(common::ShellContext& context, bool online, int space, QWidget* parent) {
    return new OnlineDot(context, online, space, parent);
}

MoreButton::MoreButton(common::ShellContext& context, bool invert, QWidget* parent)
    : QAbstractButton(parent), m_context(context), m_invert(invert) {
    setObjectName(QStringLiteral("peerCardMore"));
    setFixedSize(2 * kMoreRadius, 2 * kMoreRadius);
    setFocusPolicy(Qt::NoFocus);
}

void MoreButton::paintEvent(QPaintEvent*) {
    const theme::ThemeData& theme = m_context.themeData();
    const quint32 window = theme.scaffoldBackground;
    const quint32 themed = theme.background;
    const quint32 circle = m_hovered ? (m_invert ? themed : window) : (m_invert ? window : themed);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(circle));
    painter.drawEllipse(rect());
    painter.setBrush(m_hovered ? argb(theme.textColor) : withOpacity(theme.textColor, 0.5));
    // Vertical dots in an 18-unit box.
    const QPointF centre = QRectF(rect()).center();
    for (int i = -1; i <= 1; ++i) painter.drawEllipse(QPointF(centre.x(), centre.y() + i * 5), 1.8, 1.8);
}

void MoreButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MoreButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

MoreButton* build_more(common::ShellContext& context, bool invert, QWidget* parent) {
    return new MoreButton(context, invert, parent);
}

PeerCard::PeerCard(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab, MenuBuilder menuBuilder,
                   QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_context(common::ShellWindow::of(instance).context()),
      m_peer(std::move(peer)),
      m_tab(tab),
      m_menuBuilder(std::move(menuBuilder)) {
    setObjectName(QStringLiteral("peerCard:") + m_peer.id);
    setAttribute(Qt::WA_Hover);
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(instance);
    if (global && global->abModel) {
        const model::AbModel& book = *global->abModel;
        m_tagColors = tagColors(m_peer, [&book](const QString& tag) { return book.getCurrentAbTagColor(tag); });
    }
    if (global && global->peerTabModel) {
        m_subscriptions.push_back(global->peerTabModel->addListener([this] { refreshSelection(); }));
    }
    m_typeSubscription = peerCardUiType(instance).subscribe([this](const PeerUiType&) { rebuild(); });
    rebuild();
}

PeerCard::~PeerCard() = default;

void PeerCard::rebuild() {
    delete m_content;
    delete m_frame;
    m_frame = nullptr;
    m_uiType = peerCardUiType(m_instance).value();
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
    m_multiSelection = global && global->peerTabModel && global->peerTabModel->multiSelectionMode();
    m_content = m_uiType == PeerUiType::grid ? buildBigCard() : buildTile();
    m_content->show();
    placeLayers();
    const QString tip = tagTooltip(m_peer, [this](const QString& key) { return m_context.translate(key); });
    setToolTip(tip.isEmpty() ? QString() : desktop::plainTooltip(tip));
    m_frame = new Frame(this);
    m_frame->set(m_hovered ? std::optional<QColor>(argb(m_context.themeData().primary)) : std::nullopt,
                 m_uiType == PeerUiType::grid ? kCardRadius : kTileRadius);
    m_frame->show();
    placeLayers();
}

void PeerCard::placeLayers() {
    if (m_content) {
        m_content->setGeometry(rect());
        for (QWidget* dots :
             m_content->findChildren<QWidget*>(QStringLiteral("peerCardTags"), Qt::FindDirectChildrenOnly)) {
            const int inset = m_uiType == PeerUiType::grid ? 10 : 4;
            dots->move(m_content->width() - dots->width() - inset, inset);
            dots->raise();
        }
    }
    if (m_frame) {
        m_frame->setGeometry(rect());
        m_frame->raise();
    }
}

QWidget* PeerCard::buildSelectionOrMore() {
    auto* slot = new QWidget;
    slot->setObjectName(QStringLiteral("peerCardControl"));
    auto* layout = new QHBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    m_selectionSlot = slot;
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
    if (m_multiSelection && global && global->peerTabModel) {
        const model::PeerTabModel& tabs = *global->peerTabModel;
        const bool rangeStart = tabs.shiftDown() && tabs.lastSelectedId() == m_peer.id;
        layout->addWidget(new SelectionBox(tabs.isPeerSelected(m_peer.id), rangeStart, slot));
        return slot;
    }
    MoreButton* more = build_more(m_context, false, slot);
    more->installEventFilter(this);
    QObject::connect(more, &QAbstractButton::pressed, this, [this] { m_menuPosition = QCursor::pos(); });
    QObject::connect(more, &QAbstractButton::clicked, this, [this] { utils::spawn(showPeerMenu(), "peer card menu"); });
    layout->addWidget(more);
    return slot;
}

void PeerCard::refreshSelection() {
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
    const bool multi = global && global->peerTabModel && global->peerTabModel->multiSelectionMode();
    if (!m_selectionSlot) return;
    QWidget* holder = m_selectionSlot->parentWidget();
    auto* layout = holder ? qobject_cast<QBoxLayout*>(holder->layout()) : nullptr;
    if (!layout) return;
    m_multiSelection = multi;
    const int index = layout->indexOf(m_selectionSlot);
    QWidget* old = m_selectionSlot;
    QWidget* fresh = buildSelectionOrMore();
    layout->insertWidget(index, fresh);
    old->deleteLater();
    old->hide();
}

QWidget* PeerCard::buildTile() {
    const theme::ThemeData& theme = m_context.themeData();
    auto* tile = new QWidget(this);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* block = new Fill(argb(blockColor(m_peer)), kTileRadius, Rounded::left, tile);
    block->setObjectName(QStringLiteral("peerCardBlock"));
    block->setFixedWidth(kBlockWidth);
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->addWidget(widgets::getPlatformImage(QStringLiteral(":"), m_peer.platform, 30), 0, Qt::AlignCenter);
    row->addWidget(block);

    auto* panel = new Fill(argb(theme.background), kTileRadius, Rounded::right, tile);
    auto* panelRow = new QHBoxLayout(panel);
    panelRow->setContentsMargins(8, 2, 4, 2);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(0);
    nameRow->addWidget(getOnline(m_context, m_peer.online, 8, panel), 0, Qt::AlignVCenter);
    auto* name = new ElidedLabel(cardName(m_peer), QStringLiteral("peerCardName"), panel);
    name->setFont(sized(name->font(), theme.titleSmall));
    setTextColor(name, argb(theme.textColor));
    nameRow->addWidget(name, 1);
    lines->addLayout(nameRow);
    const bool hide = m_instance.component<PeerCardSettings>().hideUsername();
    auto* user = new ElidedLabel(userLine(m_peer, hide), QStringLiteral("peerCardUser"), panel);
    user->setFont(sized(user->font(), 11));
    setTextColor(user, withOpacity(theme.textColor, 0.6));
    lines->addWidget(user);
    panelRow->addLayout(lines, 1);
    panelRow->addWidget(buildSelectionOrMore(), 0, Qt::AlignVCenter);
    row->addWidget(panel, 1);

    std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
    const int currentTab = global && global->peerTabModel ? global->peerTabModel->currentTab() : -1;
    if (shouldBuildPasswordIcon(currentTab, currentBookPersonal(global), m_peer)) {
        (new KeyIcon(6, tile))->move(2, 2);
    }
    if (!m_tagColors.isEmpty()) {
        new TagDots(m_tagColors, 3, tile);
    }
    return tile;
}

QWidget* PeerCard::buildBigCard() {
    const theme::ThemeData& theme = m_context.themeData();
    auto* card = new QWidget(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* upper = new Fill(argb(blockColor(m_peer)), kBigCardRadius, Rounded::top, card);
    upper->setObjectName(QStringLiteral("peerCardBlock"));
    auto* upperColumn = new QVBoxLayout(upper);
    upperColumn->setContentsMargins(8, 8, 8, 4);
    upperColumn->addStretch(1);
    upperColumn->addWidget(widgets::getPlatformImage(QStringLiteral(":"), m_peer.platform, 60), 0, Qt::AlignCenter);
    const bool hide = m_instance.component<PeerCardSettings>().hideUsername();
    const QString line = userLine(m_peer, hide);
    auto* user = new ElidedLabel(line, QStringLiteral("peerCardUser"), upper);
    user->setAlignment(Qt::AlignCenter);
    user->setFont(sized(user->font(), 12));
    setTextColor(user, QColor(255, 255, 255, 178));
    new desktop::DelayedTooltip(user, m_context.timers, kTooltipDelayMs, [line] { return line; });
    upperColumn->addWidget(user);
    upperColumn->addStretch(1);
    column->addWidget(upper, 1);

    auto* bar = new Fill(argb(theme.background), kBigCardRadius, Rounded::bottom, card);
    bar->setFixedHeight(36);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(10, 2, 4, 2);
    barRow->setSpacing(0);
    barRow->addWidget(getOnline(m_context, m_peer.online, 8, bar), 0, Qt::AlignVCenter);
    auto* name = new ElidedLabel(cardName(m_peer), QStringLiteral("peerCardName"), bar);
    name->setFont(sized(name->font(), theme.titleSmall));
    setTextColor(name, argb(theme.textColor));
    barRow->addWidget(name, 1);
    barRow->addWidget(buildSelectionOrMore(), 0, Qt::AlignVCenter);
    column->addWidget(bar);

    std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
    const int currentTab = global && global->peerTabModel ? global->peerTabModel->currentTab() : -1;
    if (shouldBuildPasswordIcon(currentTab, currentBookPersonal(global), m_peer)) {
        (new KeyIcon(12, card))->move(6, 6);
    }
    if (!m_tagColors.isEmpty()) {
        new TagDots(m_tagColors, 4, card);
    }
    return card;
}

QCoro::Task<> PeerCard::showPeerMenu() {
    if (!m_menuBuilder) co_return;
    QPointer<PeerCard> self(this);
    QCoro::Task<MenuEntries> building = m_menuBuilder();
    const MenuEntries entries = co_await building;
    if (!self) co_return;
    common::ShellContext& context = m_context;
    QWidget* overlay = context.navigatorOverlay;
    if (!overlay) {
        VORN_WARN(kLogTarget, "no overlay to show the peer menu over");
        co_return;
    }
    auto route = std::make_shared<desktop::MenuRoute>();
    const QList<QWidget*> items = desktop::buildMenuItems(context, entries, desktop::MenuConfig{}, route);
    const QPointF at = overlay->mapFromGlobal(m_menuPosition);
    (void)desktop::anchored_popup_menu::showMenu(context, route, items, QRectF(at, QSizeF(0, 0)), 8);
}

void PeerCard::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    if (m_frame)
        m_frame->set(argb(m_context.themeData().primary), m_uiType == PeerUiType::grid ? kCardRadius : kTileRadius);
    QWidget::enterEvent(event);
}

void PeerCard::leaveEvent(QEvent* event) {
    m_hovered = false;
    if (m_frame) m_frame->set(std::nullopt, m_uiType == PeerUiType::grid ? kCardRadius : kTileRadius);
    QWidget::leaveEvent(event);
}

void PeerCard::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
    if (global && global->peerTabModel) global->peerTabModel->select(m_peer);
}

void PeerCard::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
    if (global && global->peerTabModel && global->peerTabModel->multiSelectionMode()) return;
    utils::spawn(connectInPeerTab(m_instance, m_peer, m_tab), "peer card connect");
}

void PeerCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLayers();
}

}  // namespace quillmar::peer_card
