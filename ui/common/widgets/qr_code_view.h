#pragma once

#include <QByteArray>
#include <QWidget>

namespace quillmar::widgets {

// A QR code of a text, drawn black on white to fill its square.
class QrCodeView : public QWidget {
  public:
    QrCodeView(const QString& text, int size, QWidget* parent = nullptr);

    // The module matrix (true = dark), row by row; empty when the text cannot be encoded.
    const QVector<QVector<bool>>& modules() const { return m_modules; }
    QString text() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    QVector<QVector<bool>> m_modules;
};

}  // namespace quillmar::widgets
