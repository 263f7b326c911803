#pragma once

#include <string>
#include <string_view>

#include "libs/vorn_common/src/result.h"
#include "tests/support/account_server/exchange.h"

namespace quillmar::testing::account_server {

// A stored address-book peer in the full form, keys in its order: id, hash, password, username,
// hostname, platform, alias, tags, forceAlwaysRelay, rdpPort, rdpUsername, loginName,
// device_group_name, same_server. Missing members take their empty values ("", [], "false", null).

// Checks a peer object sent by a client or a fixture and answers it in the full form. The "id" must be
// a non-empty text; a present member of the wrong type refuses the whole object; members outside the
// form are dropped. "forceAlwaysRelay" may be the text "true"/"false" or a boolean, and is kept as text.
vorn_common::Result<Json> full_form_peer(const Json& object);

// Applies the members of an update body ({"id", ...changes}) to a stored peer. Refuses, changing
// nothing, a member outside the form or of the wrong type.
vorn_common::Result<void> update_peer(Json& peer, const Json& changes);

// A tag {"name", "color"}: a name that is a non-empty text, a colour that is an integer (a missing
// colour takes `kDefaultTagColor`). A plain text names a tag of that default colour.
inline constexpr int64_t kDefaultTagColor = 0xFF808080;
vorn_common::Result<Json> tag_form(const Json& value);

}  // namespace quillmar::testing::account_server
