#pragma once

#include <span>

#define QUILLMAR_CORE_EXPORT __attribute__((visibility("default")))

namespace quillmar::core {

// One symbol the core exports, with its address, so code linked with the core in one program
// (tests) can look symbols up by name the way the user interface does in the host process.
struct ExportedSymbol {
    const char* name;
    void* address;
};

// The 285 wire_* functions (generated).
std::span<const ExportedSymbol> operationSymbols();
// The allocators, free_WireSyncReturn, the registration of the posting function, session_get_rgba
// and the peers' test control.
std::span<const ExportedSymbol> supportSymbols();
// The address of an exported symbol, or null.
void* findExportedSymbol(const char* name);

}  // namespace quillmar::core
