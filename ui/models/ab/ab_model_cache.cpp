// The address-book model's cache through the core: written for the personal books and the current
// book, read once at start under the token it was written for.

#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab/ab.h"
#include "ui/models/ab/legacy_ab.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/spawn.h"

namespace quillmar::model {

namespace {

// Books become one JSON text and come back from it. `_saveCache` builds the whole text before it
// spawns the write, so later edits of the books do not reach a write under way. `loadCache`
// compares the stored token with the present one, then lets `_deserializeCache` build a complete
// new list through `bookOfEntry` before the model's books are replaced. A member that does not
// decode throws out of that build, so the old list stays. The legacy mode is set before the
// fallback book is chosen, because the choice reads it.
constexpr const char* kTarget = "ab_model";
const QString kTokenOption = QStringLiteral("access_token");

std::string text(const QString& value) { return value.toStdString(); }

// Both arguments are taken by value so that the coroutine's frame owns them; the caller spawns
// this and returns without waiting. A failed write ends here as a log line, as nobody awaits an
// answer.
QCoro::Task<> saveAb(std::shared_ptr<bridge::QuillmarImpl> bind, QString json) {
    try {
        co_await bind->mainSaveAb(json);
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "ab save:{}", e.what());
    }
}

// A book that is not an `Ab` gets an empty guid, and `bookOfEntry` recognises the legacy one by
// its name instead. The colours are stored as JSON text inside the JSON, so a tag "work" with
// colour 255 is held as the string {"work":255} and has to be parsed a second time on load.
OrderedJson cacheEntry(const QString& name, const BaseAb& book) {
    const auto* perItem = dynamic_cast<const Ab*>(&book);
    OrderedJson tags = OrderedJson::array();
    for (const QString& tag : book.tags()) tags.push_back(text(tag));
    OrderedJson peers = OrderedJson::array();
    for (const Peer& peer : book.peers()) peers.push_back(peer.toCustomJson(book.isPersonal()));
    OrderedJson colors = OrderedJson::object();
    for (const auto& [tag, color] : book.tagColors()) colors[text(tag)] = color;
    return {{"guid", perItem ? text(perItem->profile().guid) : std::string()},
            {"name", text(name)},
            {"tags", std::move(tags)},
            {"peers", std::move(peers)},
            {"tag_colors", colors.dump()}};
}

// A missing member and one of another type both give no value, and an empty optional never equals
// a string. A cache without a token therefore counts as another sign-in's.
std::optional<QString> textMember(const OrderedJson& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// The book of one cache entry; none for an entry without a name and guid. Throws on a member that
// does not decode.
std::shared_ptr<BaseAb> bookOfEntry(const std::weak_ptr<FFI>& ffi, const OrderedJson& entry) {
    const std::optional<QString> name = textMember(entry, "name");
    std::shared_ptr<BaseAb> book;
    // This comes before the guid is asked for, since a legacy book has none to give.
    if (name == kLegacyAbName) {
        book = std::make_shared<LegacyAb>(ffi);
    } else {
        const std::optional<QString> guid = textMember(entry, "guid");
        if (!name || !guid) return nullptr;
        // The entry holds no owner, note or rule. With read-only as the rule, a cached shared book
        // is refused by `syncable` until a real profile replaces this one.
        vorns::AbProfile profile{
            .guid = *guid, .name = *name, .owner = {}, .note = {}, .rule = vorns::ShareRule::kReadOnly};
        book = std::make_shared<Ab>(ffi, std::move(profile), *name == kPersonalAbName);
    }
    if (const auto list = entry.find("tags"); list != entry.end() && list->is_array()) {
        QStringList tags;
        // An item that is not a string is kept as its JSON text: the number 7 becomes the tag "7".
        for (const OrderedJson& item : *list)
            tags.push_back(QString::fromStdString(item.is_string() ? item.get<std::string>() : item.dump()));
        book->tags.update([&](QStringList& stored) { stored = std::move(tags); });
    }
    if (const auto list = entry.find("peers"); list != entry.end() && list->is_array()) {
        QList<Peer> peers;
        for (const OrderedJson& item : *list) {
            // One bad peer gives up the whole cache, not just its own book, because the exception
            // passes through `_deserializeCache` to `loadCache`.
            if (!item.is_object()) throw AbReplyError("a cached peer is not an object");
            peers.push_back(Peer::fromJson(item));
        }
        book->peers.update([&](QList<Peer>& stored) { stored = std::move(peers); });
    }
    if (const auto colors = entry.find("tag_colors"); colors != entry.end() && colors->is_string()) {
        const OrderedJson decoded = OrderedJson::parse(colors->get<std::string>());
        if (!decoded.is_object()) throw AbReplyError("cached \"tag_colors\" is not an object");
        TagColors tagColors;
        for (const auto& [tag, color] : decoded.items()) {
            if (!color.is_number_integer())
                throw AbReplyError("the cached colour of tag " + tag + " is not an integer");
            // The value is read as 64 bits because a colour above 2147483647 does not fit a signed
            // 32-bit integer. The cast keeps the low 32 bits, so -16777216 becomes 4278190080.
            tagColors.push_back({QString::fromStdString(tag), static_cast<quint32>(color.get<std::int64_t>())});
        }
        book->tagColors.update([&](TagColors& stored) { stored = std::move(tagColors); });
    }
    return book;
}

}  // namespace

void AbModel::_saveCache() {
    const std::shared_ptr<FFI> ffi = alive();
    if (!ffi) return;
    OrderedJson entries = OrderedJson::array();
    // A shared book that is not current is left out, so after the next start it is absent until a
    // pull brings it.
    for (const auto& [name, book] : books())
        if (book->isPersonal() || name == currentName()) entries.push_back(cacheEntry(name, *book));
    const OrderedJson cache{{"access_token", text(ffi->bridge().mainGetLocalOption(kTokenOption))},
                            {"ab_entries", std::move(entries)}};
    utils::spawn(
        saveAb(native_model::PlatformFFI::of(ffi->instance()).sharedBind(), QString::fromStdString(cache.dump())),
        "ab save");
}

QCoro::Task<> AbModel::loadCache() {
    // Leaving because a pull is running does not use up the single try. Past this test the flag is
    // set before the first suspension, so a second call during the read returns at once.
    if (cacheLoadTried || current()->loading()) co_return;
    cacheLoadTried = true;
    const std::weak_ptr<FFI> weak = m_ffi;
    QString token;
    std::shared_ptr<bridge::QuillmarImpl> bind;
    // The strong pointer ends with this block; only the weak one and the bridge are held across
    // the read, so a slow load does not keep the application object alive.
    if (const std::shared_ptr<FFI> ffi = alive()) {
        token = ffi->bridge().mainGetLocalOption(kTokenOption);
        bind = native_model::PlatformFFI::of(ffi->instance()).sharedBind();
    }
    if (token.isEmpty() || !bind) co_return;
    QString cacheText;
    try {
        cacheText = co_await bind->mainLoadAb();
    } catch (const std::exception& e) {
        if (Alive(weak)) VORN_WARN(kTarget, "load ab cache: {}", e.what());
        co_return;
    }
    if (!Alive(weak) || current()->loading()) co_return;  // a pull began: its books win
    if (cacheText.isEmpty()) co_return;                   // nothing stored
    try {
        const OrderedJson cache = OrderedJson::parse(text(cacheText));
        if (!cache.is_object()) throw AbReplyError("the cache is not an object");
        // The stored cache is left as it is here; only `_deserializeCache` resets it.
        if (textMember(cache, "access_token") != token) {
            VORN_INFO(kTarget, "load ab cache: written for another sign-in, not shown");
            co_return;
        }
        _deserializeCache(cache);
        legacyMode.set(bookOf(kLegacyAbName) != nullptr);
        trySetCurrentToLast();
        // The cached books show at once, before any answer of the server: without a remembered
        // choice the personal (or legacy) book is current, as the rebuild left none and the
        // placeholder shows no peers; and the tab's peer list is told, as a pull would tell it.
        if (!bookOf(currentName())) {
            const QString fallback = legacyMode() ? kLegacyAbName : kPersonalAbName;
            if (bookOf(fallback)) currentName.set(fallback);
        }
        _refreshTab();
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "load ab cache: {}", e.what());
    }
}

void AbModel::_deserializeCache(const OrderedJson& cache) {
    const auto entries = cache.find("ab_entries");
    const bool listed = entries != cache.end() && entries->is_array();
    Books rebuilt;
    if (listed) {
        for (const OrderedJson& entry : *entries) {
            if (!entry.is_object()) continue;
            std::shared_ptr<BaseAb> book = bookOfEntry(m_ffi, entry);
            if (!book) continue;
            const QString name = book->name();
            // A repeated name replaces the earlier book but keeps its place: entries A, B, A give
            // the second A, then B.
            const auto held =
                std::find_if(rebuilt.begin(), rebuilt.end(), [&](const auto& item) { return item.first == name; });
            if (held != rebuilt.end()) {
                held->second = std::move(book);
            } else {
                rebuilt.push_back({name, std::move(book)});
            }
        }
    }
    // The stored cache goes now; the rebuilt books live in memory until the next write.
    utils::spawn(reset(), "reset ab model");
    // Without an entry array the stored cache is still reset, but the books in memory stay
    // untouched. An empty array goes on and empties them.
    if (!listed) return;
    // A QCoro task starts running at the call, so whatever `reset()` does before its first
    // suspension is done by now and cannot undo this assignment.
    books.update([&](Books& list) { list = std::move(rebuilt); });
    if (!entries->empty()) _callbackPeerUpdate();
}

}  // namespace quillmar::model
