/*
 * Looks names up with dlsym across the process's global scope.
 */
#include "ui/generated_bridge/symbol.h"

#include <dlfcn.h>

namespace quillmar::bridge {

SymbolLookup processSymbols() {
    return [](const char* name) -> void* { return dlsym(RTLD_DEFAULT, name); };
}

}  // namespace quillmar::bridge
