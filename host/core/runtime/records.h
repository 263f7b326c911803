#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/runtime/value.h"
#include "libs/quillmar_wire/wire_abi.h"

namespace quillmar::core {

// Argument records: allocated for the user interface by the support symbols, taken over and
// freed exactly once when a call unpacks them. A negative count allocates nothing (null).
wire_uint_8_list* allocateByteList(int32_t len);
wire_StringList* allocateStringList(int32_t len);
wire_int_32_list* allocateInt32List(int32_t len);

// Records allocated and not yet freed, and synchronous results not yet freed by the user
// interface: diagnostics for tests (a double free shows as a negative count).
int64_t liveRecordCount();
int64_t liveSyncReturnCount();

// Synchronous results: [payload, ok].
WireSyncReturn makeSyncReturn(const Value& payload, bool ok);
void freeSyncReturn(WireSyncReturn value);

// Unpacks the argument records of one call into C++ values, freeing each record. Every record
// is taken, even after a bad one, so none is leaked; the first problem is kept as the error.
class ArgReader {
  public:
    explicit ArgReader(const char* operation) : m_operation(operation) {}

    std::string text(const char* name, wire_uint_8_list* record);
    std::optional<std::string> optText(const char* name, wire_uint_8_list* record);
    std::vector<std::string> texts(const char* name, wire_StringList* record);
    std::vector<uint8_t> bytes(const char* name, wire_uint_8_list* record);
    SessionId sessionId(const char* name, wire_uint_8_list* record);
    std::vector<int32_t> int32s(const char* name, wire_int_32_list* record);

    bool ok() const { return m_error.empty(); }
    // "<operation>: ..." naming the operation and the argument.
    const std::string& error() const { return m_error; }

  private:
    void fail(const char* name, const std::string& what);
    // The elements of a byte or int32 list record, which is freed.
    template <class Record, class Free>
    auto takeElements(const char* name, Record* record, Free free);

    const char* m_operation;
    std::string m_error;
};

}  // namespace quillmar::core
