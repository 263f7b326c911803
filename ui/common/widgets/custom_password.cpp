#include "ui/common/widgets/custom_password.h"

#include <QHBoxLayout>

#include "ui/common/theme/my_theme.h"

namespace quillmar::widgets {

namespace {

constexpr quint32 kGrey = 0xFF9E9E9E;
constexpr quint32 kYellow = 0xFFFFEB3B;
constexpr quint32 kBlue = 0xFF2196F3;
constexpr quint32 kGreen = 0xFF4CAF50;
constexpr int kBarHeight = 8;
constexpr int kLabelSpace = 8;
constexpr int kBarGap = 4;

}  // namespace

PasswordStrengthIndicator::PasswordStrengthIndicator(common::ShellContext& context,
                                                     const utils::Observable<QString>& password, double weakMedium,
                                                     double mediumStrong, QWidget* parent)
    : QWidget(parent), m_context(context), m_weakMedium(weakMedium), m_mediumStrong(mediumStrong), m_label(new QLabel) {
    setObjectName(QStringLiteral("passwordStrengthIndicator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kBarGap);
    for (QWidget*& bar : m_bars) {
        bar = new QWidget;
        bar->setFixedHeight(kBarHeight);
        bar->setAttribute(Qt::WA_StyledBackground, true);
        row->addWidget(bar, 1);
    }
    m_label->setObjectName(QStringLiteral("strengthLabel"));
    row->addWidget(m_label);
    password.bind(this, [this](const QString& text) { refresh(text); });
    refresh(password.value());
}

std::array<quint32, 3> PasswordStrengthIndicator::barColors() const {
    switch (m_level) {
        case common::StrengthLevel::none:
            break;
        case common::StrengthLevel::weak:
            return {kYellow, kGrey, kGrey};
        case common::StrengthLevel::medium:
            return {kBlue, kBlue, kGrey};
        case common::StrengthLevel::strong:
            return {kGreen, kGreen, kGreen};
    }
    return {kGrey, kGrey, kGrey};
}

void PasswordStrengthIndicator::refresh(const QString& password) {
    m_level = common::strengthLevel(password, m_weakMedium, m_mediumStrong);
    const std::array<quint32, 3> colors = barColors();
    for (size_t i = 0; i < colors.size(); ++i) {
        m_bars[i]->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(theme::cssColor(colors[i])));
    }
    QString text;
    switch (m_level) {
        case common::StrengthLevel::none:
            break;
        case common::StrengthLevel::weak:
            text = m_context.translate(QStringLiteral("Weak"));
            break;
        case common::StrengthLevel::medium:
            text = m_context.translate(QStringLiteral("Medium"));
            break;
        case common::StrengthLevel::strong:
            text = m_context.translate(QStringLiteral("Strong"));
            break;
    }
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
    m_label->setContentsMargins(kLabelSpace - kBarGap, 0, 0, 0);
}

}  // namespace quillmar::widgets
