#pragma once

#include <QWidget>

#include <functional>

namespace quillmar::desktop {

// A box that shows what its builder makes and makes it again on `rebuild`. The old content is
// hidden and deleted on a later turn, so that a view may rebuild the box from its own handler.
// A builder that makes nothing leaves the box empty.
class RebuildBox : public QWidget {
  public:
    explicit RebuildBox(std::function<QWidget*()> builder, QWidget* parent = nullptr);

    void rebuild();
    QWidget* content() const { return m_content; }

  private:
    std::function<QWidget*()> m_builder;
    QWidget* m_content = nullptr;
};

}  // namespace quillmar::desktop
