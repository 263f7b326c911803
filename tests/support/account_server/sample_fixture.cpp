/*
 * Supplies tests with their inputs and snapshots: a parsed fixture, a Request assembled in memory
 * with no connection involved, and a JSON picture of a store's books that can be compared for
 * equality.
 */
#include "tests/support/account_server/sample_fixture.h"

#include <gtest/gtest.h>

namespace quillmar::testing::account_server {
namespace {

Json book_json(const Book& book) {
    Json out;
    out["guid"] = book.guid;
    out["name"] = book.name;
    out["owner"] = book.owner;
    out["note"] = book.note;
    out["rule"] = book.rule;
    out["peers"] = book.peers;
    out["tags"] = book.tags;
    return out;
}

}  // namespace

Fixture sample_fixture(std::string_view text) {
    auto fixture = parse_fixture_text(text);
    // This expectation does not stop the test, so the function still needs a value to return: an
    // empty Fixture when parsing failed.
    EXPECT_TRUE(fixture.ok()) << fixture.error().text;
    return fixture.ok() ? std::move(*fixture) : Fixture{};
}

Request make_request(std::string method, std::string_view target, std::string body, std::string_view token) {
    Request request;
    request.method = std::move(method);
    const size_t mark = target.find('?');
    // Without a '?' `mark` is npos, and the substring is then the whole target.
    request.path = std::string(target.substr(0, mark));
    if (mark != std::string_view::npos) request.query = parse_query(target.substr(mark + 1));
    request.headers.emplace_back("Content-Type", "application/json");
    if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + std::string(token));
    request.body = std::move(body);
    return request;
}

Json books_of(const StoreState& state) {
    Json out;
    out["personal"] = book_json(state.data.personal);
    out["shared"] = Json::array();
    for (const auto& book : state.data.shared) out["shared"].push_back(book_json(book));
    // No legacy document and an empty text look the same in this snapshot.
    out["legacy"] = state.data.legacy_document.value_or("");
    return out;
}

}  // namespace quillmar::testing::account_server
