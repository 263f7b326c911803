/*
 * Hands argument records from the user interface to the core and results back, with two atomic
 * counters tracking what is still alive. An allocate function makes an empty record, and ArgReader
 * later copies its contents into C++ values and frees it. Reading goes on after a failure, so ok()
 * is worth checking only once all arguments of the call have been read. Synchronous results go the
 * opposite way: built here, and freed when the user interface hands them back.
 */
#include "host/core/runtime/records.h"

#include <atomic>
#include <cstring>

namespace quillmar::core {
namespace {

std::atomic<int64_t> g_liveRecords{0};
std::atomic<int64_t> g_liveSyncReturns{0};

void freeByteList(wire_uint_8_list* record) {
    if (!record) return;
    delete[] record->ptr;
    delete record;
    --g_liveRecords;
}

void freeStringList(wire_StringList* record) {
    if (!record) return;
    for (int32_t i = 0; i < record->len; ++i) freeByteList(record->ptr[i]);
    delete[] record->ptr;
    delete record;
    --g_liveRecords;
}

void freeInt32List(wire_int_32_list* record) {
    if (!record) return;
    delete[] record->ptr;
    delete record;
    --g_liveRecords;
}

}  // namespace

wire_uint_8_list* allocateByteList(int32_t len) {
    if (len < 0) return nullptr;
    ++g_liveRecords;
    // The extra zeroed element gives a list of length 0 real storage and puts a zero after the
    // bytes; len keeps the requested count.
    return new wire_uint_8_list{new uint8_t[static_cast<size_t>(len) + 1](), len};
}

wire_StringList* allocateStringList(int32_t len) {
    if (len < 0) return nullptr;
    ++g_liveRecords;
    // Zeroed slots mean that a list freed before it is filled holds only nulls, which
    // freeStringList passes over.
    return new wire_StringList{new wire_uint_8_list*[static_cast<size_t>(len) + 1](), len};
}

wire_int_32_list* allocateInt32List(int32_t len) {
    if (len < 0) return nullptr;
    ++g_liveRecords;
    return new wire_int_32_list{new int32_t[static_cast<size_t>(len) + 1](), len};
}

int64_t liveRecordCount() { return g_liveRecords.load(); }
int64_t liveSyncReturnCount() { return g_liveSyncReturns.load(); }

WireSyncReturn makeSyncReturn(const Value& payload, bool ok) {
    ++g_liveSyncReturns;
    return makeNativeValue(Value::list({payload, Value{ok}}));
}

void freeSyncReturn(WireSyncReturn value) {
    if (!value) return;
    --g_liveSyncReturns;
    freeNativeValue(value);
}

void ArgReader::fail(const char* name, const std::string& what) {
    if (m_error.empty()) m_error = std::string(m_operation) + ": argument " + name + " " + what;
}

std::string ArgReader::text(const char* name, wire_uint_8_list* record) {
    if (!record) {
        fail(name, "is missing");
        return {};
    }
    // Built from the length, so zero bytes inside the text survive.
    std::string out(reinterpret_cast<const char*>(record->ptr), static_cast<size_t>(record->len));
    freeByteList(record);
    return out;
}

std::optional<std::string> ArgReader::optText(const char* name, wire_uint_8_list* record) {
    // Null means absent here and records no error, unlike in text().
    if (!record) return std::nullopt;
    return text(name, record);
}

std::vector<std::string> ArgReader::texts(const char* name, wire_StringList* record) {
    if (!record) {
        fail(name, "is missing");
        return {};
    }
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(record->len));
    for (int32_t i = 0; i < record->len; ++i) {
        wire_uint_8_list* item = record->ptr[i];
        // Ownership of the item passes to text(), which frees it; without the null, freeStringList
        // would free it again. A null item adds an empty string and sets the error.
        record->ptr[i] = nullptr;
        out.push_back(text(name, item));
    }
    freeStringList(record);
    return out;
}

template <class Record, class Free>
auto ArgReader::takeElements(const char* name, Record* record, Free free) {
    using Element = std::remove_pointer_t<decltype(record->ptr)>;
    if (!record) {
        fail(name, "is missing");
        return std::vector<Element>();
    }
    std::vector<Element> out(record->ptr, record->ptr + record->len);
    free(record);
    return out;
}

std::vector<uint8_t> ArgReader::bytes(const char* name, wire_uint_8_list* record) {
    return takeElements(name, record, &freeByteList);
}

SessionId ArgReader::sessionId(const char* name, wire_uint_8_list* record) {
    SessionId id;
    if (!record) {
        fail(name, "is missing");
        return id;
    }
    // A wrong length leaves the id all zero and sets the error, yet the record is still freed
    // below.
    if (record->len == static_cast<int32_t>(id.bytes.size()))
        std::memcpy(id.bytes.data(), record->ptr, id.bytes.size());
    else
        fail(name, "must be 16 bytes, got " + std::to_string(record->len));
    freeByteList(record);
    return id;
}

std::vector<int32_t> ArgReader::int32s(const char* name, wire_int_32_list* record) {
    return takeElements(name, record, &freeInt32List);
}

}  // namespace quillmar::core
