#pragma once

#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "ui/utils/observable.h"

class QComboBox;

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::model {
class AbModel;
class BaseAb;
class FFI;
class UserModel;
}  // namespace quillmar::model

namespace quillmar::address_book {

// The window's "tags panel hidden" flag, false at start; the peer tab page loads and toggles it.
utils::Observable<bool>& hideAbTagsPanel(UiInstance& instance);

// The address-book tab: the login button while signed out, the network error of the current
// user, else the current book's errors, the panel of the book drop-down and its tag chips, and
// the book's peer cards. Every value shown lives in the window's book model and its books; the
// view builds itself anew whenever one of them changes and never pulls by itself.
class AddressBook : public QWidget {
  public:
    explicit AddressBook(UiInstance& instance, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    model::AbModel* books() const;
    model::UserModel* user() const;
    // Follows the observables of the book that is current now, letting go of the previous one's.
    void followCurrentBook();
    // Rebuilds once after the changes that arrive together.
    void scheduleRebuild();
    void rebuild();
    QWidget* buildLogin();
    QWidget* buildNetworkError();
    QWidget* buildBook();
    // The shared error banner of one of the book's errors; its close button empties the error.
    QWidget* buildErrorBanner(const QString& objectName, const std::shared_ptr<model::BaseAb>& book,
                              utils::Observable<QString>& error);
    QWidget* buildPanel(QWidget* parent);
    QWidget* buildTagHeader(QWidget* parent);
    QComboBox* buildDropdown(QWidget* parent);
    QWidget* buildTags(QWidget* parent);
    QWidget* buildPermission(QWidget* parent);
    void chooseBook(const QString& name);
    bool currentWritable() const;
    // The book menu at the point where the pointer last went down on its button.
    void showMenu();

    UiInstance& m_instance;
    common::ShellContext& m_context;
    std::weak_ptr<model::FFI> m_ffi;
    std::weak_ptr<model::BaseAb> m_followed;
    // The subscriptions to the followed book's observables, of several value types.
    std::vector<std::shared_ptr<void>> m_bookSubscriptions;
    QWidget* m_content = nullptr;
    // Global; none until the menu button was first pressed, when the menu opens over the view.
    std::optional<QPointF> m_menuPosition;
    bool m_rebuildPending = false;
};

}  // namespace quillmar::address_book
