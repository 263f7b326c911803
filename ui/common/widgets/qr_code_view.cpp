/*
 * Encodes the text once, in the constructor, into a matrix of modules that paintEvent scales to
 * the widget.
 */
#include "ui/common/widgets/qr_code_view.h"

#include <QPainter>

#include <qrencode.h>

namespace quillmar::widgets {

QrCodeView::QrCodeView(const QString& text, int size, QWidget* parent) : QWidget(parent), m_text(text) {
    setObjectName(QStringLiteral("qrCode"));
    setFixedSize(size, size);
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that fits. A null result leaves the
    // matrix empty, and paintEvent then draws just the white square.
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (code == nullptr) {
        return;
    }
    m_modules.resize(code->width);
    for (int y = 0; y < code->width; ++y) {
        m_modules[y].resize(code->width);
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each byte is the module's colour; the other bits describe the
            // symbol's structure.
            m_modules[y][x] = (code->data[y * code->width + x] & 1) != 0;
        }
    }
    QRcode_free(code);
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_modules.isEmpty()) {
        return;
    }
    // One module of quiet zone on each side.
    const int count = m_modules.size() + 2;
    // A 21-module code gives count 23, so a 230-pixel widget gets 10-pixel cells, the first one at
    // (10, 10).
    const double cell = static_cast<double>(std::min(width(), height())) / count;
    for (int y = 0; y < m_modules.size(); ++y) {
        for (int x = 0; x < m_modules.size(); ++x) {
            if (m_modules[y][x]) {
                painter.fillRect(QRectF((x + 1) * cell, (y + 1) * cell, cell, cell), Qt::black);
            }
        }
    }
}

}  // namespace quillmar::widgets
