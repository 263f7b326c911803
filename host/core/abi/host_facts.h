#pragma once

// What the host program tells the core about this machine that only its window services know.
// The host registers one function after loading the core; the core calls it on the thread of a
// synchronous operation (the GUI thread). It answers the JSON text
//   {"screens": [{"x", "y", "w", "h", "scale"}], "double_click_ms": int}
// with the screens in logical pixels of the desktop, the main screen first. The text stays valid
// until the next call.

#ifdef __cplusplus
extern "C" {
#endif

typedef const char* (*QuillmarHostFactsFn)(void);

#ifdef __cplusplus
}
#endif

#define QUILLMAR_SYMBOL_SET_HOST_FACTS "quillmar_core_set_host_facts"
