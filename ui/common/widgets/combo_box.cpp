/*
 * A drop-down that shows values and reports the key belonging to the one chosen. Keys and values
 * are parallel lists, cut to equal length at the start, so that one index serves both. The box is
 * drawn by the toolkit, but its popup is replaced by a menu on the navigator overlay. Picks from
 * that menu and the toolkit's own activated signal both end in chosen(), which updates the box and
 * then calls the handler.
 */
#include "ui/common/widgets/combo_box.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"

namespace quillmar::widgets {

namespace {

constexpr quint32 kDisabledBorder = 0xFFCCCCCC;
constexpr int kMarginBelow = 5;

}  // namespace

ComboBox::ComboBox(common::ShellContext& context, QStringList keys, QStringList values, const QString& initialKey,
                   std::function<void(const QString& key)> onChanged, bool enabled, QWidget* parent)
    : QComboBox(parent),
      m_context(context),
      m_keys(std::move(keys)),
      m_values(std::move(values)),
      m_onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("comboBox"));
    if (m_keys.size() != m_values.size()) {
        VORN_WARN("ui::widgets", "ComboBox: {} keys but {} values; only the first {} are shown", m_keys.size(),
                  m_values.size(), std::min(m_keys.size(), m_values.size()));
    }
    const qsizetype count = std::min(m_keys.size(), m_values.size());
    m_keys.resize(count);
    m_values.resize(count);
    addItems(m_values);
    // An unknown initial key gives -1 and falls back to the first entry. This preselection does
    // not reach the handler: setCurrentIndex() does not emit activated, the signal connected
    // below.
    const qsizetype initial = std::max<qsizetype>(m_keys.indexOf(initialKey), 0);
    if (count > 0) {
        setCurrentIndex(static_cast<int>(initial));
        m_current = m_values[initial];
    }
    const theme::ThemeData& t = context.themeData();
    const quint32 border = enabled ? t.colors.border : kDisabledBorder;
    m_textColor = disabledTextColor(context, enabled).value_or(theme::toColor(t.textColor));
    // The toolkit's arrow gives way to the expand-more icon drawn over the box; the text stops
    // 15 short of the icon.
    setStyleSheet(
        QStringLiteral("QComboBox { min-height: 40px; max-height: 40px; margin-bottom: %1px; border: 1px "
                       "solid %2; border-radius: 8px; padding-left: %3px; padding-right: 0px; background: transparent; "
                       "font-size: %4px; color: %5; }\n"
                       "QComboBox::drop-down { border: none; width: %6px; }\n"
                       "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }")
            .arg(kMarginBelow)
            .arg(theme::cssColor(border))
            .arg(kTextInset)
            .arg(kFontSize)
            .arg(theme::cssColor(m_textColor.rgba()))
            .arg(kIconSize + 2 * kIconRight));
    // The width asked for follows a fixed minimum of characters, not the longest value, so long
    // values must be elided.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setEnabled(enabled);
    connect(this, &QComboBox::activated, this, [this](int index) { chosen(index); });
}

ComboBox::~ComboBox() { hidePopup(); }

QRect ComboBox::iconRect() const {
    // The style sheet's bottom margin is part of the widget's height but not of the visible box.
    // At a height of 47 the box is 42, and the icon is centred on 21 instead of 23.
    const int boxHeight = height() - kMarginBelow;
    return QRect(width() - kIconRight - kIconSize, (boxHeight - kIconSize) / 2, kIconSize, kIconSize);
}

QString ComboBox::elided(const QString& text, int width) const {
    QFont sized = font();
    sized.setPixelSize(kFontSize);
    return QFontMetrics(sized).elidedText(text, Qt::ElideRight, width);
}

void ComboBox::initStyleOption(QStyleOptionComboBox* option) const {
    QComboBox::initStyleOption(option);
    // The field's rectangle depends on the option, so the base class has to fill it first.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, option, QStyle::SC_ComboBoxEditField, this);
    option->currentText = elided(option->currentText, field.width());
}

void ComboBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(iconRect().topLeft(), iconPixmap(Icon::expandMore, kIconSize, m_textColor, devicePixelRatioF()));
}

void ComboBox::showPopup() {
    QWidget* overlay = m_context.navigatorOverlay;
    // Without an overlay there is nowhere to place the menu, so the call does nothing; the
    // toolkit's popup is not used instead.
    if (!isEnabled() || m_values.isEmpty() || overlay == nullptr) {
        return;
    }
    hidePopup();
    const int width = this->width();
    QList<QWidget*> items;
    // The entries' callbacks belong to the menu and may outlive the box, so they hold a pointer
    // that turns null with it.
    QPointer<ComboBox> guard(this);
    for (int i = 0; i < m_values.size(); ++i) {
        auto* text = new QLabel(elided(m_values[i], width - 2 * kTextInset));
        text->setStyleSheet(QStringLiteral("font-size: %1px;").arg(kFontSize));
        auto* item = new desktop::PopupMenuItem(
            text,
            [guard, i] {
                if (guard) {
                    guard->chosen(i);
                }
            },
            kBoxHeight, QMargins(kTextInset, 0, kTextInset, 0));
        item->setMinimumWidth(width);
        items << item;
    }
    m_menu = std::make_shared<desktop::MenuRoute>();
    const QRectF box(overlay->mapFromGlobal(mapToGlobal(QPoint(0, 0))), QSizeF(width, kBoxHeight));
    // The menu keeps its route alive until it closes.
    (void)desktop::anchored_popup_menu::showMenu(m_context, m_menu, items, box, kMenuElevation);
}

void ComboBox::hidePopup() {
    // The member is emptied before pop(), so a call that comes back here during the closing finds
    // nothing left to close.
    if (auto menu = std::exchange(m_menu, nullptr)) {
        menu->pop();
    }
}

void ComboBox::chosen(int index) {
    // Compares values, not indexes, so picking the value already shown calls no handler, even from
    // another row.
    if (index < 0 || index >= m_values.size() || m_values[index] == m_current) {
        return;
    }
    m_current = m_values[index];
    // Equal values count as one, and the first stands for them: with keys x, y, z and values A, B,
    // A, picking the last row while B is shown selects row 0 and reports x.
    const int first = static_cast<int>(m_values.indexOf(m_current));
    setCurrentIndex(first);
    if (m_onChanged) {
        // Called last, so the handler finds the box already showing the new value.
        m_onChanged(m_keys[first]);
    }
}

}  // namespace quillmar::widgets
