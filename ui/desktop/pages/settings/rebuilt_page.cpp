/*
 * Holds a scroll area whose content is made by a build function and replaced as a whole on each
 * rebuild. The constructor leaves it empty, so the owner has to call rebuild once.
 * writeThenRebuild waits for a write first, so the new content can read its result.
 */
#include "ui/desktop/pages/settings/rebuilt_page.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::desktop::settings {

RebuiltPage::RebuiltPage(const QString& objectName, std::function<QWidget*()> build, QWidget* parent)
    : QWidget(parent), m_build(std::move(build)), m_scroll(new QScrollArea) {
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page's own background shows through, in the window's theme.
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
}

void RebuiltPage::rebuild() {
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (QWidget* old = m_scroll->takeWidget()) {
        // A widget inside the old content may have started this rebuild, so deletion waits for the
        // event loop. Until then the page owns it.
        old->setParent(this);
        old->hide();
        old->deleteLater();
    }
    QWidget* content = m_build();
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    content->adjustSize();
    // The bar limits the value to its range, so shorter content ends up at its new maximum.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

QCoro::Task<> RebuiltPage::writeThenRebuild(QPointer<RebuiltPage> page, std::weak_ptr<const int> alive,
                                            QCoro::Task<> write, QString what) {
    try {
        co_await write;
    } catch (const std::exception& e) {
        // A failed write still leads to a rebuild, which puts the widgets back to what the core
        // holds.
        VORN_WARN("ui::settings", "{}: {}", what.toStdString(), e.what());
    }
    if (!alive.expired() && page) {
        page->rebuild();
    }
}

}  // namespace quillmar::desktop::settings
