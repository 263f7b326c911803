#pragma once

#include <QWidget>

namespace quillmar {
class UiInstance;
}

namespace quillmar::address_book {

// The peers view of the current book's peers with the address-book tab's cards, narrowed by the
// current book's selected tags (all of them or any of them, as the model's
// `filterByIntersection` says) at the time the view matches its records.
struct AddressBookPeersView {
    // The view for the window's global session object, which must exist.
    static QWidget* build(UiInstance& instance, QWidget* parent = nullptr);
};

}  // namespace quillmar::address_book
