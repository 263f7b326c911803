#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "ui/common/widgets/peers/my_group_rules.h"

class QLineEdit;
class QScrollArea;

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::model {
class FFI;
class GroupModel;
class UserModel;
}  // namespace quillmar::model

namespace quillmar::my_group {

// The group tab: the searchable list of the account's device groups and users beside the cards
// of its accessible devices, narrowed to the chosen group or user. Every value shown and the
// selection live in the window's group model; the view follows each change of them. The search
// field's text is the window's, so it survives rebuilds and tab switches.
class MyGroup : public QWidget {
  public:
    explicit MyGroup(UiInstance& instance, QWidget* parent = nullptr);

    QString selectedAccessibleItemName() const;
    bool isSelectedDeviceGroup() const;
    QString searchAccessibleItemNameText() const;

  protected:
    // The window's background, which the list and the cards show through.
    void paintEvent(QPaintEvent* event) override;

  private:
    model::GroupModel* groups() const;
    model::UserModel* user() const;
    // Shows the content the model's values call for; builds it anew only when it changes.
    void refresh();
    QWidget* buildLogin();
    QWidget* buildNetworkError();
    QWidget* buildProgress();
    QWidget* buildLists();
    QWidget* buildLeftHeader();
    void rebuildList();
    void rebuildPeers();
    void searchChanged(const QString& text);
    void tapped(const AccessibleItem& item);
    void selectionChanged();

    UiInstance& m_instance;
    common::ShellContext& m_context;
    std::weak_ptr<model::FFI> m_ffi;
    std::optional<GroupTabContent> m_shown;
    QWidget* m_content = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_peers = nullptr;
    // Set while the view writes several model values for one user action; the view follows
    // them once afterwards.
    bool m_writing = false;
};

}  // namespace quillmar::my_group
