/*
 * Holds what the kinds of address book share: sending a request with the account's token, running
 * one pull at a time, looking up peers and tag colours, and turning replies into JSON or a failure
 * text. A refresh enters through pullAb, which awaits the book kind's pullAbImpl and records its
 * answer in `initialized`. An implementation can call back into the helpers here to send, decode,
 * fill in colours and report a failure through pullError, which signOutOnRefusal reads afterwards.
 * The session object is held weakly and locked on use: sendAbRequest throws when it is gone, while
 * the error reporters return without effect.
 */
#include "ui/models/ab/base_ab.h"

#include <QUrl>

#include <algorithm>
#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/name_colors.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/session_shell.h"
#include "ui/models/user_model.h"
#include "ui/utils/spawn.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ab_model";
constexpr int kToastMs = 3000;

}  // namespace

QString jsonText(const OrderedJson& json) { return QString::fromStdString(json.dump()); }

// An "error" member counts even when it is null or empty: null comes back as the text "null" and
// "" as an empty text. A caller that wants to ignore an empty one must test for it, as
// _jsonDecodeActionResp does.
std::optional<QString> replyError(const OrderedJson& reply) {
    if (!reply.is_object()) return std::nullopt;
    const auto error = reply.find("error");
    if (error == reply.end()) return std::nullopt;
    return QString::fromStdString(error->is_string() ? error->get<std::string>() : error->dump());
}

QString bodyText(const utils::HttpResponse& response) {
    if (auto text = response.text()) return *text;
    return QString::fromUtf8(response.body);
}

utils::HttpHeaders abHeaders(bridge::QuillmarImpl& core) {
    return {{QStringLiteral("Authorization"),
             QStringLiteral("Bearer ") + core.mainGetLocalOption(QStringLiteral("access_token"))},
            {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
}

// Both parameters are taken by value, since the coroutine uses them after its first wait, when the
// caller's arguments may be gone.
QCoro::Task<utils::HttpResponse> sendAbRequest(std::weak_ptr<FFI> weak, AbRequest request) {
    std::shared_ptr<bridge::QuillmarImpl> bind;
    // The session object is locked only for this lookup. What stays held across the waits below is
    // the shared bridge, so a request in flight does not keep the session object alive.
    if (const std::shared_ptr<FFI> ffi = Alive(weak).lock())
        bind = native_model::PlatformFFI::of(ffi->instance()).sharedBind();
    if (!bind) throw std::runtime_error("the window of the address book is gone");
    const QString apiServer = co_await bind->mainGetApiServer();
    utils::HttpHeaders headers = abHeaders(*bind);
    if (request.acceptGzip) headers.insert(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
    std::optional<utils::HttpBody> body;
    if (request.body) body = utils::HttpBody(*request.body);
    utils::HttpService service(bind);
    QCoro::Task<utils::HttpResponse> sent =
        service.sendRequest(QUrl(apiServer + request.path), request.method, std::move(headers), std::move(body));
    utils::HttpResponse response = co_await std::move(sent);
    co_return response;
}

QCoro::Task<> BaseAb::pullAb(bool quiet) {
    // No wait lies between this test and setting the flag, so a second call on the same thread
    // cannot slip in between.
    if (pullRunning) co_return;
    // The model may let go of the book while the pull waits.
    const std::shared_ptr<BaseAb> self = shared_from_this();
    pullRunning = true;
    if (!quiet) {
        loading.set(true);
        pullError.set(QString());
    }
    initialized = false;
    VORN_INFO(kTarget, "pull ab: {}", name().toStdString());
    bool inStep = false;
    // The catch below keeps a throwing pull from skipping the resets at the end. With pullRunning
    // left true, every later pull of this book would return at once.
    try {
        QCoro::Task<bool> pull = pullAbImpl(quiet);
        inStep = co_await std::move(pull);
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "Error occurred while pulling address book: {}", e.what());
    }
    initialized = inStep;
    loading.set(false);
    pullRunning = false;
}

// The pointer leads into the list of `peers`, so it must not be kept past an update of that list
// or a co_await.
const Peer* BaseAb::findPeer(const QString& id) const {
    for (const Peer& peer : peers())
        if (peer.id == id) return &peer;
    return nullptr;
}

std::optional<quint32> BaseAb::colorOf(const QString& tag) const {
    for (const auto& [name, color] : tagColors())
        if (name == tag) return color;
    return std::nullopt;
}

QList<quint32> BaseAb::colorValues() const {
    QList<quint32> values;
    for (const auto& entry : tagColors()) values.push_back(entry.second);
    return values;
}

std::shared_ptr<FFI> BaseAb::ffi() const { return Alive(m_ffi).lock(); }

// Works on a copy and stores it only when a colour was added. With tags a, b and c of which only a
// has a colour, b is chosen against the colour of a, then c against those of a and b. A tag listed
// twice gets one entry, as the second round finds the first.
void BaseAb::fillMissingColors() {
    TagColors colors = tagColors();
    bool changed = false;
    for (const QString& tag : tags()) {
        const bool has =
            std::any_of(colors.begin(), colors.end(), [&](const auto& entry) { return entry.first == tag; });
        if (has) continue;
        QList<quint32> existing;
        for (const auto& entry : colors) existing.push_back(entry.second);
        colors.push_back({tag, common::str2color2(tag, existing)});
        changed = true;
    }
    if (changed) tagColors.update([&](TagColors& stored) { stored = std::move(colors); });
}

// Without a session there is nothing to translate with, and pullError keeps its former value.
void BaseAb::setPullFailure(const QString& failure) {
    const std::shared_ptr<FFI> session = ffi();
    if (!session) return;
    SessionShell& shell = session->shell();
    pullError.set(shell.translate(QStringLiteral("pull_ab_failed_tip")) + QStringLiteral(": ") +
                  shell.translate(failure));
}

// Relies on setPullFailure having run first. A quiet pull neither sets nor clears pullError, so
// its 401 signs out only while the failure of an earlier pull is still stored. The reset is
// spawned, so the pull does not wait for it.
void BaseAb::signOutOnRefusal(int statusCode) {
    if (pullError().isEmpty() || statusCode != 401) return;
    if (const std::shared_ptr<FFI> session = ffi())
        utils::spawn(session->userModel->reset(true), "sign-out after a refused address-book pull");
}

void BaseAb::showErrorToast(const QString& text) {
    if (const std::shared_ptr<FFI> session = ffi()) session->shell().showToast(text, kToastMs, true);
}

QCoro::Task<bool> DummyAb::pullAbImpl(bool) { co_return false; }
// The answer must hold a text, because an empty optional would tell the caller that the peers were
// added.
QCoro::Task<std::optional<QString>> DummyAb::addPeers(std::vector<OrderedJson>&) {
    std::optional<QString> refusal = kPlaceholderAbName;
    co_return refusal;
}
QCoro::Task<bool> DummyAb::deletePeers(QStringList) { co_return false; }
QCoro::Task<bool> DummyAb::changeAlias(QString, QString) { co_return false; }
QCoro::Task<bool> DummyAb::changeTagForPeers(QStringList, QStringList) { co_return false; }
QCoro::Task<bool> DummyAb::addTags(QStringList, TagColors) { co_return false; }
QCoro::Task<bool> DummyAb::renameTag(QString, QString) { co_return false; }
QCoro::Task<bool> DummyAb::setTagColor(QString, quint32) { co_return false; }
QCoro::Task<bool> DummyAb::deleteTag(QString) { co_return false; }
QCoro::Task<bool> DummyAb::changePersonalHashPassword(QString, QString) { co_return false; }
QCoro::Task<bool> DummyAb::changeSharedPassword(QString, QString) { co_return false; }
QCoro::Task<> DummyAb::syncFromRecent(QList<Peer>) { co_return; }

}  // namespace quillmar::model

namespace quillmar::ab_model {

namespace {

// The status only shapes the failure text: a body of the wanted kind is returned whatever the
// status, so callers have to look at the status themselves.
model::OrderedJson decodeReply(const QString& text, int statusCode, bool wantObject) {
    const std::string bytes = text.toStdString();
    std::string why;
    try {
        model::OrderedJson json = model::OrderedJson::parse(bytes);
        if (wantObject ? json.is_object() : json.is_array()) return json;
        why = wantObject ? "the reply is not a JSON object" : "the reply is not a JSON list";
    } catch (const std::exception& e) {
        why = e.what();
    }
    const qsizetype length = text.size();
    // With status 500, the text "busy" gives "HTTP 500, busy", while a page of 300 characters
    // gives "HTTP 500, " and the parser's message. An empty text has length 0 and so also gets the
    // parser's message.
    const std::string detail = length >= 1 && length <= 127 ? bytes : why;
    if (statusCode == 200) throw model::AbReplyError(detail);
    throw model::AbReplyError("HTTP " + std::to_string(statusCode) + ", " + detail);
}

}  // namespace

model::OrderedJson _jsonDecodeRespMap(const QString& text, int statusCode) {
    return decodeReply(text, statusCode, true);
}

model::OrderedJson _jsonDecodeRespList(const QString& text, int statusCode) {
    return decodeReply(text, statusCode, false);
}

QString _jsonDecodeActionResp(const utils::HttpResponse& response) {
    const QString text = model::bodyText(response);
    if (response.statusCode == 200 && text.isEmpty()) return QString();
    // Parsing without exceptions turns malformed text into a discarded value, which is no object,
    // so replyError finds nothing and the raw text is used below. A 200 with the body "ok"
    // therefore returns "ok" as a failure, and a 404 with an empty body returns "HTTP 404".
    const model::OrderedJson json = model::OrderedJson::parse(text.toStdString(), nullptr, false);
    if (const std::optional<QString> error = model::replyError(json); error && !error->isEmpty()) return *error;
    QString failure;
    if (response.statusCode != 200) failure = QStringLiteral("HTTP %1").arg(response.statusCode);
    if (!text.isEmpty()) {
        if (!failure.isEmpty()) failure += QStringLiteral(", ");
        failure += text;
    }
    return failure;
}

}  // namespace quillmar::ab_model
