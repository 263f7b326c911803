#pragma once

#include "ui/common/vorns/vorns.h"
#include "ui/models/ab/base_ab.h"

namespace quillmar::model {

// A personal or shared book of the per-item interface below "/api/ab/": each change is one
// request on one peer or one tag, and only a pull changes the book's lists (the model pulls
// again quietly after every change), except the sync with recent sessions, which edits peers in
// memory before it sends them.
class Ab final : public BaseAb {
  public:
    Ab(std::weak_ptr<FFI> ffi, vorns::AbProfile profile, bool personal)
        : BaseAb(std::move(ffi)), m_profile(std::move(profile)), m_personal(personal) {}

    QString name() const override { return m_personal ? kPersonalAbName : m_profile.name; }
    bool isPersonal() const override { return m_personal; }
    const vorns::AbProfile& profile() const { return m_profile; }
    // A new name, owner or rule; the guid stays.
    void setSharedProfile(vorns::AbProfile profile) { m_profile = std::move(profile); }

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

  private:
    // The pages of "/api/ab/peers" into `out`; what arrived before a failure stays there.
    QCoro::Task<bool> _fetchPeers(QList<Peer>& out, bool quiet);
    QCoro::Task<bool> _fetchTags(QList<vorns::AbTag>& out, bool quiet);
    QCoro::Task<bool> _setPassword(OrderedJson body);
    // One change request judged as an action; a refusal is a red toast, a request that got no
    // response is logged with `logPrefix`.
    QCoro::Task<bool> act(utils::HttpMethod method, QString path, OrderedJson body, const char* logPrefix);
    // Updates the fields that changed of one book peer (in memory first); true when accepted.
    QCoro::Task<bool> trySyncOnePeer(QString id, Peer recent, bool& hashChanged);
    void fetchFailed(const QString& failure, bool quiet, int statusCode);
    QString guidPath(const char* prefix) const;

    vorns::AbProfile m_profile;
    bool m_personal;
};

}  // namespace quillmar::model
