#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace quillmar::peer_card {

// One line of text that never reads markup, cut with an ellipsis at the right when it does not fit.
// Its size in pixels holds whatever font size the window's style sheet gives other widgets.
class ElidedText : public QWidget {
  public:
    ElidedText(QString text, int pixelSize, QColor color, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    // The text as drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    QColor m_color;
};

}  // namespace quillmar::peer_card
