// The support symbols of the core: allocators of argument records, the release of synchronous
// results, the registration of the posting function, the direct frame reader and the answer to
// the plugins' native callbacks.

#include <cstring>
#include <exception>
#include <string>

#include "host/core/abi/peer_control.h"
#include "host/core/core_instance.h"
#include "host/core/runtime/exported_symbols.h"
#include "host/core/runtime/records.h"
#include "host/core/runtime/reply.h"
#include "libs/quillmar_wire/wire_abi.h"

using namespace quillmar::core;

extern "C" QUILLMAR_CORE_EXPORT wire_uint_8_list* new_uint_8_list_0(int32_t len) { return allocateByteList(len); }

extern "C" QUILLMAR_CORE_EXPORT wire_StringList* new_StringList_0(int32_t len) { return allocateStringList(len); }

extern "C" QUILLMAR_CORE_EXPORT wire_int_32_list* new_int_32_list_0(int32_t len) { return allocateInt32List(len); }

extern "C" QUILLMAR_CORE_EXPORT void free_WireSyncReturn(WireSyncReturn value) { freeSyncReturn(value); }

extern "C" QUILLMAR_CORE_EXPORT void store_quillmar_post_fn(QuillmarPostFn post) { registerPostFunction(post); }

// Null stands for a missing session ID and for an exception in the core alike, as a C caller can
// receive neither an exception nor a reason.
extern "C" QUILLMAR_CORE_EXPORT const uint8_t* session_get_rgba(const char* sessionId, int32_t display) {
    if (!sessionId) return nullptr;
    try {
        return currentCore().sessionGetRgba(std::string(sessionId), display);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The text is `length` bytes (UTF-8, not terminated); a null text carries none.
extern "C" QUILLMAR_CORE_EXPORT int32_t qm_native_ui_invoke(int64_t handle, int32_t code, const uint8_t* text,
                                                            uint64_t length, int64_t user_data) {
    // A null text with a length contradicts itself and is refused with 0; null with length 0 goes
    // on as an empty string.
    if (!text && length > 0) return 0;
    try {
        // Built from pointer and length, so zero bytes inside the text survive and no terminator
        // is read.
        std::string bytes = text ? std::string(reinterpret_cast<const char*>(text), length) : std::string();
        return currentCore().nativeUiInvoke(handle, code, bytes, user_data) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Declared again because the table below needs its address, while its header gives only the
// function type and the symbol name.
extern "C" QUILLMAR_CORE_EXPORT const char* quillmar_core_peer_control(const char* command);

namespace quillmar::core {

// The array is static, so the returned span and the addresses in it stay valid after the call. A
// support symbol missing from this table cannot be found by findExportedSymbol, even if it is
// exported.
std::span<const ExportedSymbol> supportSymbols() {
    static const ExportedSymbol kSymbols[] = {
        {QUILLMAR_SYMBOL_NEW_UINT_8_LIST, reinterpret_cast<void*>(&new_uint_8_list_0)},
        {QUILLMAR_SYMBOL_NEW_STRING_LIST, reinterpret_cast<void*>(&new_StringList_0)},
        {QUILLMAR_SYMBOL_NEW_INT_32_LIST, reinterpret_cast<void*>(&new_int_32_list_0)},
        {QUILLMAR_SYMBOL_FREE_SYNC_RETURN, reinterpret_cast<void*>(&free_WireSyncReturn)},
        {QUILLMAR_SYMBOL_REGISTER_POST, reinterpret_cast<void*>(&store_quillmar_post_fn)},
        {QUILLMAR_SYMBOL_GET_RGBA, reinterpret_cast<void*>(&session_get_rgba)},
        {QUILLMAR_SYMBOL_NATIVE_UI_INVOKE, reinterpret_cast<void*>(&qm_native_ui_invoke)},
        {QUILLMAR_SYMBOL_PEER_CONTROL, reinterpret_cast<void*>(&quillmar_core_peer_control)},
    };
    return kSymbols;
}

// Searches the support table first, then the operations, and takes the first match, so a name
// present in both would resolve to the support function. An unknown name gives null; the name
// itself must not be null, since strcmp reads it.
void* findExportedSymbol(const char* name) {
    for (auto table : {&supportSymbols, &operationSymbols})
        for (const auto& symbol : (*table)())
            if (std::strcmp(symbol.name, name) == 0) return symbol.address;
    return nullptr;
}

}  // namespace quillmar::core
