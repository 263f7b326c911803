#include "tests/support/account_server/routes.h"

namespace quillmar::testing::account_server {

Reply device_groups(Call& call) { return page_of(call.request, call.state.data.device_groups); }

// "status=1" keeps the users of that status; a user without one counts as 1, as clients read it.
Reply accessible_users(Call& call) {
    const auto status = call.request.query_value("status");
    if (!status) return page_of(call.request, call.state.data.accessible_users);
    Json kept = Json::array();
    for (const auto& user : call.state.data.accessible_users) {
        const Json value = user.is_object() ? user.value("status", Json(1)) : Json(1);
        if (value.is_number_integer() && std::to_string(value.get<int64_t>()) == *status) kept.push_back(user);
    }
    return page_of(call.request, kept);
}

Reply accessible_peers(Call& call) { return page_of(call.request, call.state.data.accessible_peers); }

}  // namespace quillmar::testing::account_server
