/*
 * Builds the peers view of the address-book tab from the generic one, handing it the current
 * book's peer list and a filter. The filter reads the selected tags and the match mode from the
 * book model at each call, so a new selection counts from the next filtering on.
 */
#include "ui/common/widgets/address_book/address_book_peers_view.h"

#include <stdexcept>

#include "ui/common/widgets/address_book/address_book_rules.h"
#include "ui/common/widgets/peers/peers_view.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"

namespace quillmar::address_book {

QWidget* AddressBookPeersView::build(UiInstance& instance, QWidget* parent) {
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(instance);
    // Checked before the dereference below, so without a session the caller gets an exception and
    // no half-built widget.
    if (!global) throw std::logic_error("the window has no global session object");
    // The book model lives as long as the window's global session object, which outlives the
    // window's views.
    model::AbModel* books = global->abModel.get();
    return peers_view::BasePeersView{
        .tab = model::PeerTabIndex::ab,
        .list = &books->peersModel(),
        .peerFilter =
            [books](const model::Peer& peer) {
                return isPeerShownByTags(
                    TagFilter{.selected = books->selectedTags()(), .intersection = books->filterByIntersection()},
                    peer.tags);
            },
    }
        .build(instance, parent);
}

}  // namespace quillmar::address_book
