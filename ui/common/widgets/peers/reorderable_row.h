#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

// A horizontal row of items that the user reorders by dragging one: the drag starts as soon as
// a pressed item moves past the platform's drag distance, without handles. A press released
// without such a move is a click on the item. Items are keyed; the row owns their widgets.
namespace quillmar::widgets {

class ReorderableRow : public QWidget {
  public:
    // Both positions count the items before the dragged one is taken out, so moving the first
    // of n items behind the last reports (0, n).
    using ReorderHandler = std::function<void(int oldIndex, int newIndex)>;
    using ClickHandler = std::function<void(int key)>;

    explicit ReorderableRow(QWidget* parent = nullptr);

    // Replaces the items; each widget becomes a child of the row, with its tooltip shown above it
    // and its "hovered" property true while the pointer is over it.
    void setItems(const QList<std::pair<int, QWidget*>>& items);
    void onReorder(ReorderHandler handler) { m_reorder = std::move(handler); }
    void onClick(ClickHandler handler) { m_click = std::move(handler); }
    // The item's widget; null for an unknown key.
    QWidget* item(int key) const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    int indexAt(const QPoint& pos) const;
    // Sets the "hovered" property of the item at `index` and clears it on the others.
    void setHovered(int index);
    // Where the dragged item lands when released at `x`, counted before its removal.
    int dropIndex(int x) const;

    QList<std::pair<int, QWidget*>> m_items;
    ReorderHandler m_reorder;
    ClickHandler m_click;
    int m_pressed = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
};

}  // namespace quillmar::widgets
