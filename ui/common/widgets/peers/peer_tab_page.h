#pragma once

#include <QWidget>

#include <memory>
#include <optional>

class QStackedLayout;

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::model {
class FFI;
class PeerTabModel;
}  // namespace quillmar::model

namespace quillmar::widgets {
class ReorderableRow;
}

namespace quillmar::peer_tab_page {

class RefreshButton;

// The peer area: a 32-pixel bar (the reorderable tab row with its actions, or the selection bar
// while peers are multi-selected) above the current tab's view. Every lasting value is in the
// window's `PeerTabModel` and the shared peer-area observables, so a re-created page shows the
// same tab, order, visibility and selection; the page keeps only the search bar's open flag and
// the refresh buttons' turns.
class PeerTabPage : public QWidget {
  public:
    explicit PeerTabPage(UiInstance& instance, QWidget* parent = nullptr);

    // A click on tab `tab`: a tab other than the current one forgets its cached peers, becomes
    // current, and loads without force. Nothing for an index past the last tab.
    void handleTabSelection(int tab);
    // The tab's load action: the book tab pulls its books, the group tab its groups; a `hint`
    // (given by tab clicks) pulls without force, none (the refresh buttons) forces the pull.
    void load(int tab, std::optional<bool> hint);

  protected:
    // The window's background, which the bar and the views show through.
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    model::PeerTabModel* tabs() const;
    void rebuild();
    void rebuildTabRow();
    void rebuildActions();
    void rebuildSelectionBar();
    void rebuildView();
    // The current book's pulling flag drives the book refresh button; it follows the book that
    // is current now.
    void followCurrentBook();
    void showVisibilityMenu(const QPoint& globalPos);
    void toggleTagsPanel();

    UiInstance& m_instance;
    common::ShellContext& m_context;
    std::weak_ptr<model::FFI> m_ffi;
    bool m_visibilityFixed = false;
    bool m_searchOpen = false;
    QStackedLayout* m_bar = nullptr;
    QWidget* m_tabBar = nullptr;
    widgets::ReorderableRow* m_tabRow = nullptr;
    QWidget* m_actions = nullptr;
    QWidget* m_selectionBar = nullptr;
    RefreshButton* m_refreshBook = nullptr;
    RefreshButton* m_refreshGroups = nullptr;
    QWidget* m_viewArea = nullptr;
    QWidget* m_view = nullptr;
    // The tab whose view is shown; -1 for the empty area.
    std::optional<int> m_shownTab;
    std::shared_ptr<void> m_bookLoading;
};

}  // namespace quillmar::peer_tab_page
