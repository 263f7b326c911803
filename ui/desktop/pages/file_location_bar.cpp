#include "ui/desktop/pages/file_location_bar.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_context.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/icons.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/models/ffi.h"
#include "ui/models/file_model.h"
#include "ui/models/path_util.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kTarget = "ui::file_location_bar";
constexpr int kBarHeight = 30;
constexpr int kIconSize = 18;
constexpr int kMenuItemHeight = 30;

// Starts fast and ends slowly.
double easeOut(double t) { return 1 - std::pow(1 - std::clamp(t, 0.0, 1.0), 3); }

// A flat button of one crumb: its text as it stands (a directory name is no markup and no
// mnemonic), an icon before it when given.
class CrumbButton : public QAbstractButton {
  public:
    CrumbButton(const QString& label, std::optional<widgets::Icon> icon, const QColor& color) {
        setObjectName(QStringLiteral("crumb"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 4, 0);
        row->setSpacing(4);
        if (icon) {
            auto* image = new widgets::IconView(*icon, kIconSize, color);
            image->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(image);
        }
        auto* name = new QLabel(label);
        name->setObjectName(QStringLiteral("crumbLabel"));
        name->setTextFormat(Qt::PlainText);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(name);
        setText(label);
    }

  protected:
    void paintEvent(QPaintEvent*) override {}
};

QWidget* menuLabel(const QString& label, std::optional<widgets::Icon> icon, const QColor& color) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (icon) row->addWidget(new widgets::IconView(*icon, kIconSize, color));
    auto* name = new QLabel(label);
    name->setTextFormat(Qt::PlainText);
    row->addWidget(name);
    return content;
}

}  // namespace

FileLocationBar::FileLocationBar(common::ShellContext& context, std::shared_ptr<model::FFI> ffi,
                                 model::FileController& controller, utils::Observable<LocationStatus>& mode,
                                 utils::Observable<QString>& searchText, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_ffi(std::move(ffi)),
      m_controller(controller),
      m_mode(mode),
      m_searchText(searchText),
      m_scrollDelay(context.timers),
      m_scroll(context.timers) {
    setObjectName(QStringLiteral("locationBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);

    m_bread = new QWidget;
    m_bread->setObjectName(QStringLiteral("breadcrumb"));
    auto* breadRow = new QHBoxLayout(m_bread);
    breadRow->setContentsMargins(0, 0, 0, 0);
    breadRow->setSpacing(0);
    m_crumbArea = new QScrollArea;
    m_crumbArea->setObjectName(QStringLiteral("crumbArea"));
    m_crumbArea->setFrameShape(QFrame::NoFrame);
    m_crumbArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_crumbArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_crumbArea->setWidgetResizable(false);
    m_crumbArea->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_crumbArea->viewport()->setAutoFillBackground(false);
    m_crumbArea->viewport()->installEventFilter(this);
    m_crumbs = new QWidget;
    m_crumbs->setObjectName(QStringLiteral("crumbs"));
    m_crumbRow = new QHBoxLayout(m_crumbs);
    m_crumbRow->setContentsMargins(0, 0, 0, 0);
    m_crumbRow->setSpacing(0);
    m_crumbRow->setSizeConstraint(QLayout::SetFixedSize);
    m_crumbArea->setWidget(m_crumbs);
    m_dropDown = new QToolButton;
    m_dropDown->setObjectName(QStringLiteral("breadDropDown"));
    m_dropDown->setAutoRaise(true);
    connect(m_dropDown, &QToolButton::clicked, this, [this] { openDropDown(); });
    breadRow->addWidget(m_crumbArea, 1);
    breadRow->addWidget(m_dropDown);
    row->addWidget(m_bread, 1);

    m_text = new QWidget;
    m_text->setObjectName(QStringLiteral("locationText"));
    auto* textRow = new QHBoxLayout(m_text);
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->setSpacing(6);
    m_fieldIcon = new QLabel;
    m_fieldIcon->setObjectName(QStringLiteral("locationFieldIcon"));
    m_fieldIcon->setFixedSize(kIconSize, kIconSize);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("locationField"));
    m_field->setFrame(false);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& typed) {
        if (m_mode.value() != LocationStatus::fileSearchBar) return;
        m_searchText.set(typed);
        m_controller.selectedItems.clear();
    });
    connect(m_field, &QLineEdit::returnPressed, this,
            [this] { utils::spawn(m_controller.openDirectory(m_field->text()), "location bar open"); });
    textRow->addWidget(m_fieldIcon);
    textRow->addWidget(m_field, 1);
    row->addWidget(m_text, 1);

    m_directorySubscription = m_controller.directory.subscribe([this](const model::FileDirectory&) {
        rebuildCrumbs();
        if (m_mode.value() == LocationStatus::pathLocation) m_field->setText(m_controller.directory.value().path);
        scrollToEndSoon();
    });
    m_modeSubscription = m_mode.subscribe([this](const LocationStatus& next) { showMode(next); });
    context.brightness.bind(this, [this](theme::Brightness) { applyTheme(); });
    rebuildCrumbs();
    showMode(m_mode.value());
    applyTheme();
}

FileLocationBar::~FileLocationBar() = default;

void FileLocationBar::focusFieldSoon() {
    QPointer<QLineEdit> field(m_field);
    QMetaObject::invokeMethod(
        this,
        [field] {
            if (field) field->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

int FileLocationBar::crumbScroll() const { return m_crumbArea->horizontalScrollBar()->value(); }

int FileLocationBar::crumbScrollEnd() const { return m_crumbArea->horizontalScrollBar()->maximum(); }

void FileLocationBar::mousePressEvent(QMouseEvent* event) {
    // What reaches the bar was not taken by a crumb, the drop-down or the field.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const LocationStatus next =
        m_mode.value() == LocationStatus::bread ? LocationStatus::pathLocation : LocationStatus::bread;
    m_mode.set(next);
    if (next == LocationStatus::pathLocation) focusFieldSoon();
}

bool FileLocationBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        VORN_INFO(kTarget, "focus changed on local");
        if (event->type() == QEvent::FocusOut && m_mode.value() != LocationStatus::fileSearchBar)
            m_mode.set(LocationStatus::bread);
    } else if (watched == m_crumbArea->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = m_crumbArea->horizontalScrollBar();
        bar->setValue(bar->value() - wheel->angleDelta().y() / 4);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FileLocationBar::showMode(LocationStatus mode) {
    const bool bread = mode == LocationStatus::bread;
    m_bread->setVisible(bread);
    m_text->setVisible(!bread);
    if (bread) return;
    const theme::ThemeData& theme = m_context.themeData();
    const bool search = mode == LocationStatus::fileSearchBar;
    m_fieldIcon->setPixmap(widgets::iconPixmap(search ? widgets::Icon::search : widgets::Icon::folder, kIconSize,
                                               theme::toColor(theme.textColor), devicePixelRatioF()));
    m_field->setText(search ? m_searchText.value() : m_controller.directory.value().path);
    m_field->setCursorPosition(static_cast<int>(m_field->text().size()));
}

void FileLocationBar::rebuildCrumbs() {
    while (QLayoutItem* item = m_crumbRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const theme::ThemeData& theme = m_context.themeData();
    const QColor color = theme::toColor(theme.textColor);
    const QString path = m_controller.directory.value().path;
    const bool isWindows = m_controller.options.value().isWindows;
    model::FileController* controller = &m_controller;
    if (isWindows && path == QLatin1String("/")) {
        auto* pc =
            new CrumbButton(m_context.translate(QStringLiteral("This PC")), widgets::Icon::desktopOutlined, color);
        connect(pc, &QAbstractButton::clicked, this,
                [controller] { utils::spawn(controller->openDirectory(QStringLiteral("/")), "crumb open"); });
        m_crumbRow->addWidget(pc);
        m_dropDown->setVisible(true);
        return;
    }
    const QStringList parts = model::PathUtil::split(path, isWindows);
    m_dropDown->setVisible(!parts.isEmpty());
    QString upTo;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            auto* arrow = new widgets::IconView(widgets::Icon::chevronRight, kIconSize - 4, color);
            arrow->setObjectName(QStringLiteral("crumbArrow"));
            m_crumbRow->addWidget(arrow);
        }
        upTo = model::PathUtil::join(upTo, parts[i], isWindows);
        auto* crumb = new CrumbButton(parts[i], std::nullopt, color);
        connect(crumb, &QAbstractButton::clicked, this,
                [controller, target = upTo] { utils::spawn(controller->openDirectory(target), "crumb open"); });
        m_crumbRow->addWidget(crumb);
    }
}

void FileLocationBar::scrollToEndSoon() {
    m_scrollDelay.startOnce(kScrollDelayMs, [this] {
        if (!m_crumbArea->isVisible()) return;
        m_crumbs->adjustSize();
        QScrollBar* bar = m_crumbArea->horizontalScrollBar();
        QPointer<QScrollBar> target(bar);
        m_scroll.animate(
            bar->value(), bar->maximum(), kScrollMs,
            [target](double value) {
                if (target) target->setValue(static_cast<int>(std::lround(value)));
            },
            easeOut);
    });
}

void FileLocationBar::openDropDown() { utils::spawn(showDropDown(), "location bar drop-down"); }

QCoro::Task<> FileLocationBar::showDropDown() {
    std::weak_ptr<int> alive = m_alive;
    QPointer<FileLocationBar> self(this);
    const bool isWindows = m_controller.options.value().isWindows;
    const theme::ThemeData& theme = m_context.themeData();
    const QColor color = theme::toColor(theme.textColor);
    model::FileController* controller = &m_controller;
    auto open = [controller](QString path) {
        return [controller, path] { utils::spawn(controller->openDirectory(path), "drop-down open"); };
    };
    QList<QWidget*> items;
    items << new PopupMenuItem(
        isWindows ? menuLabel(m_context.translate(QStringLiteral("This PC")), widgets::Icon::desktopOutlined, color)
                  : menuLabel(QStringLiteral("/"), std::nullopt, color),
        open(QStringLiteral("/")), kMenuItemHeight);
    items << new PopupMenuDivider(3);
    if (isWindows) {
        const bool remote = !m_controller.isLocal;
        std::shared_ptr<model::FFI> ffi = m_ffi;
        if (remote) ffi->shell().showLoading(QStringLiteral("Waiting"), {});
        QList<model::Entry> drives;
        try {
            const model::FileDirectory listing = co_await ffi->fileModel->fileFetcher.fetchDirectory(
                QStringLiteral("/"), m_controller.isLocal, m_controller.options.value().showHidden);
            drives = listing.entries;
        } catch (const std::exception& e) {
            VORN_INFO(kTarget, "buildBread fetchDirectory err={}", e.what());
        }
        if (!self || alive.expired()) {
            qDeleteAll(items);
            co_return;
        }
        if (remote && ffi->instanceAlive()) ffi->shell().dismissAll();
        for (const model::Entry& drive : drives)
            items << new PopupMenuItem(menuLabel(drive.name, widgets::Icon::hardDrive, color),
                                       open(drive.name + QLatin1Char('\\')), kMenuItemHeight);
        if (!drives.isEmpty()) items << new PopupMenuDivider(3);
    }
    QWidget* overlay = m_context.navigatorOverlay;
    if (overlay == nullptr) {
        qDeleteAll(items);
        co_return;
    }
    for (QWidget* item : items) item->setMinimumWidth(width());
    const QPointF at = overlay->mapFromGlobal(mapToGlobal(QPoint(0, height() + 1)));
    auto route = std::make_shared<MenuRoute>();
    // The menu keeps its route alive until it closes.
    (void)anchored_popup_menu::showMenu(m_context, route, items, QRectF(at, QSizeF(width(), 0)));
}

void FileLocationBar::applyTheme() {
    const theme::ThemeData& theme = m_context.themeData();
    setStyleSheet(QStringLiteral("#locationBar { border: 1px solid %1; border-radius: 4px; }"
                                 "#locationBar QLabel { color: %2; }"
                                 "#crumbArea, #crumbs { background: transparent; }")
                      .arg(theme::cssColor(theme.colors.border), theme::cssColor(theme.textColor)));
    m_dropDown->setIcon(QIcon(widgets::iconPixmap(widgets::Icon::arrowDropDown, kIconSize,
                                                  theme::toColor(theme.textColor), devicePixelRatioF())));
    rebuildCrumbs();
    showMode(m_mode.value());
}

}  // namespace quillmar::desktop
