#pragma once

#include <QLayout>
#include <QList>

namespace quillmar::address_book {

// Lays its items out in rows that wrap at the available width, without spacing, each at its
// size hint (cut to the width when one is wider).
class ChipFlow : public QLayout {
  public:
    explicit ChipFlow(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~ChipFlow() override;

    void addItem(QLayoutItem* item) override { m_items << item; }
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Places (or only measures) the items in `rect`; the height they take.
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
};

}  // namespace quillmar::address_book
