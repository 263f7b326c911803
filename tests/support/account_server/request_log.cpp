/*
 * Renders a request in two ways that differ in what they reveal: a text line that leaves values
 * out, and a JSON record that keeps them.
 */
#include "tests/support/account_server/request_log.h"

namespace quillmar::testing::account_server {

std::string log_line(const Request& request, int status) {
    std::string line = request.method + " " + request.path;
    // Query keys a and b add " ?a,b"; an empty query adds nothing.
    for (size_t i = 0; i < request.query.size(); ++i) line += (i == 0 ? " ?" : ",") + request.query[i].first;
    line += " " + (status < 0 ? std::string("-") : std::to_string(status));
    return line;
}

Json request_record(const Request& request) {
    Json record;
    record["method"] = request.method;
    record["path"] = request.path;
    record["query"] = Json::object();
    // A repeated key keeps its last value, as the object holds one value per key.
    for (const auto& [key, value] : request.query) record["query"][key] = value;
    record["headers"] = Json::object();
    for (const auto& [name, value] : request.headers) record["headers"][name] = value;
    record["body"] = request.body;
    return record;
}

}  // namespace quillmar::testing::account_server
