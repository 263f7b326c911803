#pragma once

#include <QWidget>

namespace quillmar {
class UiInstance;
}

namespace quillmar::peer_tab_page {

// The bar that replaces the tab row while peers are multi-selected: the actions on the selected
// peers on the left, the count, "Select All" and the close button on the right. Built anew on
// every change of the tab model.
QWidget* buildSelectionBar(UiInstance& instance, QWidget* parent);

}  // namespace quillmar::peer_tab_page
