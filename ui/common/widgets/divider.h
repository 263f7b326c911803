#pragma once

#include <QString>
#include <QWidget>

namespace quillmar::common {
class ShellContext;
}

namespace quillmar::widgets {

// A 1-px horizontal line in the theme's divider colour, repainted when the brightness changes.
class Divider : public QWidget {
  public:
    Divider(common::ShellContext& context, const QString& objectName);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    common::ShellContext& m_context;
};

}  // namespace quillmar::widgets
