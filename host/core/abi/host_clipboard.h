#pragma once

// The host program's clipboard for pictures. The host registers one function after loading the
// core; the core calls it from any thread with the bytes of a PNG file, valid during the call
// (the host copies them and puts the picture on the clipboard on its own thread).

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*QuillmarHostCopyImageFn)(const uint8_t* png, size_t length);

#ifdef __cplusplus
}
#endif

#define QUILLMAR_SYMBOL_SET_HOST_CLIPBOARD "quillmar_core_set_host_clipboard"
