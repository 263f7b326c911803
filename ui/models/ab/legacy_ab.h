#pragma once

#include "ui/models/ab/base_ab.h"

namespace quillmar::model {

// The one book of an account server without the per-item interface: the whole book is one JSON
// document, read with GET "/api/ab" and written back whole with POST "/api/ab" after every change.
// Changes are not serialised against each other: each push sends the book as it is when the push
// starts, so the last push to complete decides the server's copy.
class LegacyAb final : public BaseAb {
  public:
    using BaseAb::BaseAb;

    struct PushOptions {
        bool toastIfFail = true;
        bool toastIfSucc = true;
    };

    QString name() const override { return kLegacyAbName; }
    bool isPersonal() const override { return true; }
    QCoro::Task<bool> pullAbImpl(bool quiet) override;
    QCoro::Task<std::optional<QString>> addPeers(std::vector<OrderedJson>& peers) override;
    QCoro::Task<bool> deletePeers(QStringList ids) override;
    QCoro::Task<bool> changeAlias(QString alias, QString id) override;
    QCoro::Task<bool> changeTagForPeers(QStringList ids, QStringList tags) override;
    QCoro::Task<bool> addTags(QStringList tags, TagColors colors) override;
    QCoro::Task<bool> renameTag(QString oldName, QString newName) override;
    QCoro::Task<bool> setTagColor(QString tag, quint32 color) override;
    QCoro::Task<bool> deleteTag(QString tag) override;
    QCoro::Task<bool> changePersonalHashPassword(QString id, QString hash) override;
    QCoro::Task<bool> changeSharedPassword(QString id, QString password) override;
    QCoro::Task<> syncFromRecent(QList<Peer> recent) override;

    // Sends the whole book; false when nobody is signed in (nothing sent, nothing shown) or the
    // server refused it (`pushError`, and a red toast unless told otherwise).
    QCoro::Task<bool> pushAb(PushOptions options);

    // The legacy document: {"tags", "peers" (custom form with hashes), "tag_colors" (a JSON text)}.
    // Gives tags without a colour one first.
    OrderedJson _serialize();
    // Rebuilds the book from a document; throws on a peer or colour that does not decode, after
    // keeping what was read before it. Peers that were online stay online.
    void _deserialize(const OrderedJson& document);
    // The book peer takes the source's hash, user, host and platform when they are not empty,
    // and its alias only when its own is empty.
    static void _merge(const Peer& source, Peer& bookPeer);
    // Empty user, host and platform of the book peer come from the device groups' peer of its id.
    void _mergePeerFromGroup(Peer& bookPeer) const;
};

}  // namespace quillmar::model
