#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "ui/models/peer_model.h"
#include "ui/utils/http_service.h"
#include "ui/utils/observable.h"

namespace quillmar::model {

class FFI;

using OrderedJson = nlohmann::ordered_json;

// The fixed book names and the reserved tag.
inline const QString kPersonalAbName = QStringLiteral("My address book");
inline const QString kLegacyAbName = QStringLiteral("Legacy address book");
inline const QString kPlaceholderAbName = QStringLiteral("placeholder");
inline const QString kUntaggedTag = QStringLiteral("Untagged");
inline constexpr quint32 kUntaggedColor = 0xFF0071FF;

// Tag name → ARGB colour, in the order the colours were given.
using TagColors = QList<QPair<QString, quint32>>;

// A reply of the account server that does not decode, or that names a failure.
class AbReplyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One address book: its peers, tags and tag colours, a pull that runs once at a time, and the
// operations that change it. Books are shared-owned: a pull or change suspended while the model
// lets go of the book ends on a live object. Every operation re-checks the book's session object
// after each wait and touches nothing of a window that is gone.
class BaseAb : public std::enable_shared_from_this<BaseAb> {
  public:
    explicit BaseAb(std::weak_ptr<FFI> ffi) : m_ffi(std::move(ffi)) {}
    virtual ~BaseAb() = default;
    BaseAb(const BaseAb&) = delete;
    BaseAb& operator=(const BaseAb&) = delete;

    utils::Observable<QList<Peer>> peers;
    utils::Observable<QStringList> tags;
    utils::Observable<TagColors> tagColors;
    utils::Observable<QStringList> selectedTags;
    // The last pull failure as shown, and the last push failure of the legacy book; empty: none.
    utils::Observable<QString> pullError{QString()};
    utils::Observable<QString> pushError{QString()};
    // A pull that is not quiet runs.
    utils::Observable<bool> loading{false};
    bool pullRunning = false;
    // The last pull of this book succeeded.
    bool initialized = false;

    virtual QString name() const = 0;
    // The account's own book: its peers carry password hashes and it is always cached. Decided
    // by the kind of book (and the personal flag of a per-item one), never by its name, since
    // shared books are named by whoever shares them.
    virtual bool isPersonal() const = 0;

    // Pulls once at a time: a call while a pull runs returns at once. A quiet pull leaves
    // `loading` and `pullError` alone.
    QCoro::Task<> pullAb(bool quiet);
    // True when the book is now in step with the server.
    virtual QCoro::Task<bool> pullAbImpl(bool quiet) = 0;
    // Adds peer objects (the caller's objects lose what the book never stores); the error text
    // of a refusal, or none.
    virtual QCoro::Task<std::optional<QString>> addPeers(std::vector<OrderedJson>& peers) = 0;
    virtual QCoro::Task<bool> deletePeers(QStringList ids) = 0;
    virtual QCoro::Task<bool> changeAlias(QString alias, QString id) = 0;
    virtual QCoro::Task<bool> changeTagForPeers(QStringList ids, QStringList tags) = 0;
    virtual QCoro::Task<bool> addTags(QStringList tags, TagColors colors) = 0;
    virtual QCoro::Task<bool> renameTag(QString oldName, QString newName) = 0;
    virtual QCoro::Task<bool> setTagColor(QString tag, quint32 color) = 0;
    virtual QCoro::Task<bool> deleteTag(QString tag) = 0;
    virtual QCoro::Task<bool> changePersonalHashPassword(QString id, QString hash) = 0;
    virtual QCoro::Task<bool> changeSharedPassword(QString id, QString password) = 0;
    // Merges what the recent sessions know of peers into the book.
    virtual QCoro::Task<> syncFromRecent(QList<Peer> recent) = 0;

    // The first peer with the id; null when there is none.
    const Peer* findPeer(const QString& id) const;
    std::optional<quint32> colorOf(const QString& tag) const;
    QList<quint32> colorValues() const;

  protected:
    // The session object while its window lives; null after.
    std::shared_ptr<FFI> ffi() const;
    // Gives every tag without a colour one from `common::str2color2`, tag by tag, each new colour
    // seeing the ones given before it.
    void fillMissingColors();
    // The failure of a pull as the view shows it: the translated prefix and failure.
    void setPullFailure(const QString& failure);
    // After a failed pull: a 401 with a failure shown signs the user out with every model.
    void signOutOnRefusal(int statusCode);
    void showErrorToast(const QString& text);

    std::weak_ptr<FFI> m_ffi;
};

// The placeholder that is current while no real book is: it holds nothing, changes nothing and
// sends nothing.
class DummyAb : public BaseAb {
  public:
    using BaseAb::BaseAb;
    QString name() const override { return kPlaceholderAbName; }
    bool isPersonal() const override { return false; }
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
};

// One request to the account server below its API address, with the bearer header and
// "Content-Type: application/json".
struct AbRequest {
    utils::HttpMethod method = utils::HttpMethod::post;
    QString path{};
    std::optional<QString> body{};
    bool acceptGzip = false;
};

// Sends it over the window's bridge; fails with utils::HttpError when no response came, or with
// std::runtime_error when the window is gone.
QCoro::Task<utils::HttpResponse> sendAbRequest(std::weak_ptr<FFI> ffi, AbRequest request);

// The response body as text; bytes that are not UTF-8 are decoded with replacements.
QString bodyText(const utils::HttpResponse& response);

// "Bearer " + the stored access token, and the JSON content type.
utils::HttpHeaders abHeaders(bridge::QuillmarImpl& core);

QString jsonText(const OrderedJson& json);

// The "error" member of a reply object as text (a text as it is, another value as JSON); none
// when the object has none.
std::optional<QString> replyError(const OrderedJson& reply);

}  // namespace quillmar::model

// The decoders of every address-book reply.
namespace quillmar::ab_model {

// The reply text decoded as a JSON object (list); fails with model::AbReplyError. The failure's
// detail is the text itself when it has 1 to 127 characters, else why it did not decode; with a
// status other than 200 it reads "HTTP <status>, <detail>".
model::OrderedJson _jsonDecodeRespMap(const QString& text, int statusCode);
model::OrderedJson _jsonDecodeRespList(const QString& text, int statusCode);
// The failure of an action: empty for a 200 with an empty body; a non-empty "error" of a JSON
// object; else "HTTP <status>" (not for 200) and the body, joined by ", ".
QString _jsonDecodeActionResp(const utils::HttpResponse& response);

}  // namespace quillmar::ab_model
