/*
 * Reads a switch option and a value option once, when the row is made, and lets safety::valueRow
 * decide from four flags what is shown and enabled. Typing runs through edited, which filters the
 * text and marks the row as edited; a click runs through store, which clears the mark and hands
 * the text to the core without waiting for the write. Both finish their flag change with
 * refreshApply, so the button follows the flags.
 */
#include "ui/desktop/pages/settings/option_value_row.h"

#include <QHBoxLayout>

#include "ui/common/options.h"
#include "ui/desktop/pages/desktop_setting_page.h"
#include "ui/desktop/pages/settings/safety_rules.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop::settings {

namespace {

constexpr int kFieldWidth = 95;

}  // namespace

OptionValueRow::OptionValueRow(common::ShellContext& context, OptionValueRowSpec spec, bool editable, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_spec(std::move(spec)),
      m_editable(editable),
      m_field(new QLineEdit),
      m_apply(new QPushButton(context.translate(QStringLiteral("Apply")))) {
    setObjectName(QStringLiteral("optionValueRow:") + m_spec.valueOption);
    common::ShellCore& core = context.core;
    m_switchOn = common::option2bool(m_spec.switchOption, core.mainGetOptionSync(m_spec.switchOption));
    m_fixed = common::isOptionFixed(core, m_spec.valueOption);
    // Nothing has been edited yet, so this state settles the row's visibility and whether the
    // field is enabled. Neither is computed again later; only the button is.
    const safety::ValueRowState state =
        safety::valueRow({.switchOn = m_switchOn, .editable = m_editable, .valueFixed = m_fixed, .edited = false});

    m_field->setObjectName(QStringLiteral("optionValueField"));
    m_field->setFixedWidth(kFieldWidth);
    m_field->setPlaceholderText(m_spec.hint);
    m_field->setText(core.mainGetOptionSync(m_spec.valueOption));
    m_field->setEnabled(state.fieldEnabled);
    // textEdited, not a validator: a validator refuses a keystroke, while the rule is that text which
    // does not match as a whole becomes empty.
    connect(m_field, &QLineEdit::textEdited, this, &OptionValueRow::edited);

    m_apply->setObjectName(QStringLiteral("optionValueApply"));
    m_apply->setAutoDefault(false);
    connect(m_apply, &QPushButton::clicked, this, &OptionValueRow::store);

    auto* field = new QWidget;
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->addWidget(m_field);
    fieldRow->addWidget(m_apply);
    fieldRow->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SubLabeledWidget(context, m_spec.label, field, state.fieldEnabled));
    setVisible(state.shown);
    refreshApply();
}

void OptionValueRow::edited(const QString& text) {
    // With 6553 in the field, a typed 0 gives 65530 and stays, while a typed 8 gives 65538, which
    // is above 65535 and empties the field. setText does not emit textEdited, so writing the
    // filtered text back does not enter this slot again.
    const QString kept = safety::filterPortText(text);
    if (kept != text) {
        m_field->setText(kept);
    }
    m_edited = true;
    refreshApply();
}

void OptionValueRow::store() {
    if (!m_apply->isEnabled()) {
        return;
    }
    // Cleared before the write starts, so the button stays disabled until the next edit, even if
    // the write fails.
    m_edited = false;
    refreshApply();
    QCoro::Task<> write = m_context.core.mainSetOption(m_spec.valueOption, m_field->text());
    utils::spawn(std::move(write), "store " + m_spec.valueOption.toStdString());
}

void OptionValueRow::refreshApply() {
    m_apply->setEnabled(
        safety::valueRow({.switchOn = m_switchOn, .editable = m_editable, .valueFixed = m_fixed, .edited = m_edited})
            .applyEnabled);
}

}  // namespace quillmar::desktop::settings
