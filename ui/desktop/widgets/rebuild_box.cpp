/*
 * Keeps one child in a margin-free column and swaps it by calling the stored builder, first from
 * the constructor.
 */
#include "ui/desktop/widgets/rebuild_box.h"

#include <QVBoxLayout>

namespace quillmar::desktop {

RebuildBox::RebuildBox(std::function<QWidget*()> builder, QWidget* parent)
    : QWidget(parent), m_builder(std::move(builder)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rebuild();
}

void RebuildBox::rebuild() {
    if (m_content != nullptr) {
        layout()->removeWidget(m_content);
        // Hidden at once, because deleteLater leaves it a child of the box until the event loop
        // runs.
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    m_content = m_builder ? m_builder() : nullptr;
    if (m_content != nullptr) {
        layout()->addWidget(m_content);
    }
}

}  // namespace quillmar::desktop
