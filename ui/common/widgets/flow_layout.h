#pragma once

#include <QLayout>
#include <QList>

namespace quillmar::widgets {

// Lays its items out in rows at their preferred sizes, starting a new row where the next item does
// not fit; `spacing` apart within a row and `rowSpacing` between rows.
class FlowLayout : public QLayout {
  public:
    FlowLayout(QWidget* parent, int spacing, int rowSpacing);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

  private:
    // The height the items take in `rect`; places them there when `apply`.
    int place(const QRect& rect, bool apply) const;

    int m_spacing;
    int m_rowSpacing;
    QList<QLayoutItem*> m_items;
};

}  // namespace quillmar::widgets
