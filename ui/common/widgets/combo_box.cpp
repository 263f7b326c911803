#include "ui/common/widgets/combo_box.h"

#include "ui/common/theme/my_theme.h"

namespace quillmar::widgets {

namespace {

constexpr quint32 kDisabledBorder = 0xFFCCCCCC;

}  // namespace

ComboBox::ComboBox(common::ShellContext& context, QStringList keys, QStringList values, const QString& initialKey,
                   std::function<void(const QString& key)> onChanged, bool enabled, QWidget* parent)
    : QComboBox(parent), m_keys(std::move(keys)), m_values(std::move(values)), m_onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("comboBox"));
    // Every text needs its key; extra keys without a text are never shown.
    const qsizetype count = std::min(m_keys.size(), m_values.size());
    m_keys.resize(count);
    m_values.resize(count);
    addItems(m_values);
    const qsizetype initial = std::max<qsizetype>(m_keys.indexOf(initialKey), 0);
    if (count > 0) {
        setCurrentIndex(static_cast<int>(initial));
        m_current = m_values[initial];
    }
    const theme::ThemeData& t = context.themeData();
    const quint32 border = enabled ? t.colors.border : kDisabledBorder;
    setStyleSheet(QStringLiteral("QComboBox { min-height: 40px; max-height: 40px; margin-bottom: 5px; border: 1px "
                                 "solid %1; border-radius: 8px; padding-left: 15px; padding-right: 15px; "
                                 "font-size: 15px; }")
                      .arg(theme::cssColor(border)));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setEnabled(enabled);
    connect(this, &QComboBox::activated, this, [this](int index) { chosen(index); });
}

void ComboBox::chosen(int index) {
    if (index < 0 || index >= m_values.size() || m_values[index] == m_current) {
        return;
    }
    m_current = m_values[index];
    if (m_onChanged) {
        m_onChanged(m_keys[m_values.indexOf(m_current)]);
    }
}

}  // namespace quillmar::widgets
