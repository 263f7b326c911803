#pragma once

#include <string>

#include "tests/support/account_server/exchange.h"

namespace quillmar::testing::account_server {

// The server's log line of one request: its method, path, the names of its query keys and its
// status ("-" for a dropped connection), e.g. "POST /api/ab/peers ?current,pageSize,ab 200".
// It never holds a value: not of the query, a header or the body, so no password, code or token.
std::string log_line(const Request& request, int status);

// The test control's record of a request: {"method", "path", "query": {key: value},
// "headers": {name: value}, "body": text}, for the tests' eyes only.
Json request_record(const Request& request);

}  // namespace quillmar::testing::account_server
