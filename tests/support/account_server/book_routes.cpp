/*
 * Answers the address book requests of a test account server from an in-memory store. A handler
 * takes the guid and the JSON body from the request, finds the book in StoreState, edits it in
 * place and returns a Reply. Per-item changes pass through writable_book first, so an unknown or
 * read-only book is refused before the body is read; reads use book_of and work for books of every
 * rule. Peers refer to tags by name, so renaming or deleting a tag also rewrites the peers' tag
 * lists. The legacy pair bypasses the books and keeps one document as text.
 */
#include <algorithm>

#include "tests/support/account_server/peer_form.h"
#include "tests/support/account_server/routes.h"

namespace quillmar::testing::account_server {
namespace {

constexpr std::string_view kUntagged = "Untagged";

// The pointer leads into the store itself, so edits through it last. The personal book wins if a
// shared one has the same guid.
Book* book_of(StoreState& state, const std::string& guid) {
    if (state.data.personal.guid == guid) return &state.data.personal;
    for (auto& book : state.data.shared)
        if (book.guid == guid) return &book;
    return nullptr;
}

// The book a change goes to, or the refusal: an unknown guid, or a shared book of rule 1.
Book* writable_book(Call& call, Reply& refusal) {
    Book* book = book_of(call.state, call.guid);
    if (!book) {
        refusal = Reply::error(404, "no such addressbook: " + call.guid);
        return nullptr;
    }
    // The personal book is recognised by its address, so its own rule is not consulted. A shared
    // book passes with 2 or 3; 1, or an unexpected value such as 0, gives 403.
    if (book != &call.state.data.personal && book->rule != 2 && book->rule != 3) {
        refusal = Reply::error(403, "the address book " + book->name + " is read-only");
        return nullptr;
    }
    return book;
}

// Compares JSON values, so the text "7" does not match the number 7. The pointer holds only until
// the peers array grows or is replaced.
Json* peer_with_id(Book& book, const Json& id) {
    for (auto& peer : book.peers)
        if (peer["id"] == id) return &peer;
    return nullptr;
}

Json* tag_named(Book& book, const Json& name) {
    for (auto& tag : book.tags)
        if (tag["name"] == name) return &tag;
    return nullptr;
}

// Every peer's tag list with `from` replaced by `to`, or with `from` removed when `to` is null.
void retag_peers(Book& book, const Json& from, const Json& to) {
    for (auto& peer : book.peers) {
        // Rebuilding keeps the order and puts a new name in the old one's place: with from "a" and
        // to "b", ["x","a"] becomes ["x","b"]; with a null to it becomes ["x"].
        Json kept = Json::array();
        for (const auto& tag : peer["tags"]) {
            if (tag != from) {
                kept.push_back(tag);
            } else if (!to.is_null()) {
                kept.push_back(to);
            }
        }
        peer["tags"] = std::move(kept);
    }
}

// The predicate sees an item before it is moved, so it can still read it, and the survivors keep
// their order. Pointers into the old list are dead afterwards.
template <class Pred>
void remove_items(Json& list, Pred drop) {
    Json kept = Json::array();
    for (auto& item : list)
        if (!drop(item)) kept.push_back(std::move(item));
    list = std::move(kept);
}

// True for an empty list too, so a delete request with [] succeeds and removes nothing.
bool is_text_list(const Json& value) {
    return std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_string(); });
}

bool non_empty_text(const Json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() && !found->get<std::string>().empty();
}

}  // namespace

Reply personal_book(Call& call) {
    Json reply;
    reply["guid"] = call.state.data.personal.guid;
    return Reply::json(reply);
}

Reply shared_profiles(Call& call) {
    Json profiles = Json::array();
    for (const auto& book : call.state.data.shared) {
        Json profile;
        profile["guid"] = book.guid;
        profile["name"] = book.name;
        profile["owner"] = book.owner;
        profile["note"] = book.note;
        profile["rule"] = book.rule;
        profiles.push_back(std::move(profile));
    }
    return page_of(call.request, profiles);
}

Reply legacy_pull(Call& call) {
    Json reply;
    // The document travels as text inside the JSON, not as a nested object; with none stored, the
    // client gets the string "null".
    reply["data"] = call.state.data.legacy_document.value_or("null");
    return Reply::json(reply);
}

Reply legacy_push(Call& call) {
    auto body = read_body(call.request, BodyShape::Object);
    if (!body) return Reply::error(400, body.error().text);
    auto data = body->find("data");
    if (data == body->end() || !data->is_string()) return Reply::error(400, "\"data\" must be a text");
    // With exceptions off, malformed text yields a discarded value, which the object check refuses
    // along with arrays and numbers. The parsed form serves only as a test; the text is stored as
    // received.
    const Json document = Json::parse(data->get<std::string>(), nullptr, false);
    if (!document.is_object()) return Reply::error(400, "\"data\" must hold a JSON object");
    call.state.data.legacy_document = data->get<std::string>();
    return Reply::empty();
}

Reply book_peers(Call& call) {
    // The guid comes from the query here, not from call.guid as in book_tags.
    const auto guid = call.request.query_value("ab");
    if (!guid) return Reply::error(400, "\"ab\" is missing");
    Book* book = book_of(call.state, *guid);
    if (!book) return Reply::error(404, "no such addressbook: " + *guid);
    return page_of(call.request, book->peers);
}

Reply book_tags(Call& call) {
    Book* book = book_of(call.state, call.guid);
    if (!book) return Reply::error(404, "no such addressbook: " + call.guid);
    return Reply::json(book->tags);
}

Reply add_peer(Call& call) {
    Reply refusal;
    Book* book = writable_book(call, refusal);
    if (!book) return refusal;
    auto body = read_body(call.request, BodyShape::Object);
    if (!body) return Reply::error(400, body.error().text);
    auto peer = full_form_peer(*body);
    if (!peer) return Reply::error(400, peer.error().text);
    if (peer_with_id(*book, (*peer)["id"]))
        return Reply::error(409, (*peer)["id"].get<std::string>() + " already exists in address book " + book->name);
    book->peers.push_back(std::move(*peer));
    return Reply::empty();
}

Reply delete_peers(Call& call) {
    Reply refusal;
    Book* book = writable_book(call, refusal);
    if (!book) return refusal;
    auto ids = read_body(call.request, BodyShape::Array);
    if (!ids) return Reply::error(400, ids.error().text);
    if (!is_text_list(*ids)) return Reply::error(400, "the body must be a list of IDs");
    // IDs that match no peer are ignored: ["1","9"] on peers "1" and "2" leaves "2" and still
    // answers 200.
    remove_items(book->peers,
                 [&](const Json& peer) { return std::find(ids->begin(), ids->end(), peer["id"]) != ids->end(); });
    return Reply::empty();
}

Reply update_book_peer(Call& call) {
    Reply refusal;
    Book* book = writable_book(call, refusal);
    if (!book) return refusal;
    auto body = read_body(call.request, BodyShape::Object);
    if (!body) return Reply::error(400, body.error().text);
    if (!non_empty_text(*body, "id")) return Reply::error(400, "\"id\" must be a text");
    Json* peer = peer_with_id(*book, (*body)["id"]);
    if (!peer) return Reply::error(404, "no peer " + (*body)["id"].get<std::string>() + " in " + book->name);
    auto updated = update_peer(*peer, *body);
    if (!updated) return Reply::error(400, updated.error().text);
    return Reply::empty();
}

Reply add_tag(Call& call) {
    Reply refusal;
    Book* book = writable_book(call, refusal);
    if (!book) return refusal;
    auto body = read_body(call.request, BodyShape::Object);
    if (!body) return Reply::error(400, body.error().text);
    auto tag = tag_form(*body);
    if (!tag) return Reply::error(400, tag.error().text);
    if ((*tag)["name"] == kUntagged) return Reply::error(400, "Tag name cannot be \"Untagged\"");
    // Adding a tag that exists is accepted and changes nothing: clients send their whole list.
    if (!tag_named(*book, (*tag)["name"])) book->tags.push_back(std::move(*tag));
    return Reply::empty();
}

Reply rename_tag(Call& call) {
    Reply refusal;
    Book* book = writable_book(call, refusal);
    if (!book) return refusal;
    auto body = read_body(call.request, BodyShape::Object);
    if (!body) return Reply::error(400, body.error().text);
    if (!non_empty_text(*body, "old") || !non_empty_text(*body, "new"))
        return Reply::error(400, "\"old\" and \"new\" must be texts");
    const Json from = (*body)["old"];
    const Json to = (*body)["new"];
    if (to == kUntagged) return Reply::error(400, "Tag name cannot be \"Untagged\"");
    Json* tag = tag_named(*book, from);
    if (!tag) return Reply::error(404, "no tag " + from.get<std::string>() + " in " + book->name);
    // Stands after the lookup, so renaming a missing tag to itself is still 404, and before the
    // next check, which would find the tag itself and answer 409.
    if (from == to) return Reply::empty();
    if (tag_named(*book, to)) return Reply::error(409, "Tag " + to.get<std::string>() + " already exists");
    (*tag)["name"] = to;
    retag_peers(*book, from, to);
    return Reply::empty();
}

Reply update_tag(Call& call) {
    Reply refusal;
    Book* book = writable_book(call, refusal);
    if (!book) return refusal;
    auto body = read_body(call.request, BodyShape::Object);
    if (!body) return Reply::error(400, body.error().text);
    // A missing color reads as null and fails the integer test just as a wrong type does.
    if (!non_empty_text(*body, "name") || !body->value("color", Json()).is_number_integer())
        return Reply::error(400, "\"name\" must be a text and \"color\" an integer");
    Json* tag = tag_named(*book, (*body)["name"]);
    if (!tag) return Reply::error(404, "no tag " + (*body)["name"].get<std::string>() + " in " + book->name);
    (*tag)["color"] = (*body)["color"];
    return Reply::empty();
}

Reply delete_tags(Call& call) {
    Reply refusal;
    Book* book = writable_book(call, refusal);
    if (!book) return refusal;
    auto names = read_body(call.request, BodyShape::Array);
    if (!names) return Reply::error(400, names.error().text);
    if (!is_text_list(*names)) return Reply::error(400, "the body must be a list of tag names");
    // A name that the tag list lacks is still stripped from the peers, and a repeated name changes
    // nothing the second time.
    for (const auto& name : *names) {
        remove_items(book->tags, [&](const Json& tag) { return tag["name"] == name; });
        // nullptr becomes a JSON null, which tells retag_peers to remove the name.
        retag_peers(*book, name, nullptr);
    }
    return Reply::empty();
}

}  // namespace quillmar::testing::account_server
