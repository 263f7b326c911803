/*
 * Hands out plain text through a replaceable reader, which at first reads the process's clipboard
 * afresh on each call.
 */
#include "ui/models/local_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillmar::model {

namespace {

QString processClipboardText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Not QMimeData::hasText, which links count for.
    if (data == nullptr || !data->hasFormat(QStringLiteral("text/plain"))) return {};
    return data->text();
}

}  // namespace

LocalClipboard::LocalClipboard(UiInstance&) : m_reader(processClipboardText) {}

// An empty reader would throw std::bad_function_call here.
QString LocalClipboard::plainText() const { return m_reader(); }

}  // namespace quillmar::model
