#pragma once

#include <QAbstractButton>

#include "ui/plugin/plugin_ui_manager.h"

namespace quillmar::plugin {

// A plugin's entry on the home page: its title filling the width, then a small chevron; 25 high.
// A tap calls the entry's handle in the core.
class PluginEntryView : public QAbstractButton {
  public:
    static constexpr int kHeight = 25;

    PluginEntryView(UiInstance& instance, PluginUiEntry entry, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PluginUiEntry m_entry;
};

}  // namespace quillmar::plugin
