#pragma once

#include <string>

#include "libs/vorn_common/src/result.h"
#include "tests/support/account_server/exchange.h"
#include "tests/support/account_server/store.h"

namespace quillmar::testing::account_server {

// One request routed to its handler: the guid at the end of a path that carries one, and the user
// an "Auth" route was signed in as.
struct Call {
    StoreState& state;
    const Request& request;
    std::string guid;
    const User* user = nullptr;
    std::string token = {};
};

enum class BodyShape { Object, Array, ObjectOrEmpty };

// The request's body as JSON of that shape; the error reads as the 400 answer's text.
vorn_common::Result<Json> read_body(const Request& request, BodyShape shape);

// One page of `items` by the query's "current" (from 1) and "pageSize" (100 by default), as
// {"total", "data"}; 400 when either is not a positive number.
Reply page_of(const Request& request, const Json& items);

Reply login(Call& call);
Reply login_options(Call& call);
Reply current_user(Call& call);
Reply logout(Call& call);
Reply oidc_auth(Call& call);
Reply oidc_auth_query(Call& call);

Reply personal_book(Call& call);
Reply shared_profiles(Call& call);
Reply legacy_pull(Call& call);
Reply legacy_push(Call& call);
Reply book_peers(Call& call);
Reply book_tags(Call& call);
Reply add_peer(Call& call);
Reply delete_peers(Call& call);
Reply update_book_peer(Call& call);
Reply add_tag(Call& call);
Reply rename_tag(Call& call);
Reply update_tag(Call& call);
Reply delete_tags(Call& call);

Reply device_groups(Call& call);
Reply accessible_users(Call& call);
Reply accessible_peers(Call& call);

}  // namespace quillmar::testing::account_server
