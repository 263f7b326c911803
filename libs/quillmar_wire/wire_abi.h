#pragma once

/*
 * The C ABI between the user interface and the native core, shared by both sides.
 *
 * Argument records (wire_uint_8_list, wire_StringList, wire_int_32_list) are allocated by the
 * core's allocation functions, filled by the user interface and handed over with a call; the core
 * owns them from then on and frees them exactly once. A WireSyncReturn is allocated by the core
 * and freed by the user interface with free_WireSyncReturn once it has been read. A message
 * posted to a port stays owned by the core: the posting function copies it before it returns.
 */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of a text (UTF-8), of a bytes argument or of a session id (16 bytes). */
typedef struct wire_uint_8_list {
    uint8_t* ptr;
    int32_t len;
} wire_uint_8_list;

/* A list of texts: ptr points to len records made by new_uint_8_list_0. */
typedef struct wire_StringList {
    wire_uint_8_list** ptr;
    int32_t len;
} wire_StringList;

/* A list of signed 32-bit integers, the storage aligned to 4 bytes. */
typedef struct wire_int_32_list {
    int32_t* ptr;
    int32_t len;
} wire_int_32_list;

/* The kinds of a native message value. */
typedef enum QuillmarValueType {
    QUILLMAR_VALUE_NULL = 0,
    QUILLMAR_VALUE_BOOL = 1,
    QUILLMAR_VALUE_INT64 = 2,
    QUILLMAR_VALUE_DOUBLE = 3,
    QUILLMAR_VALUE_STRING = 4,
    QUILLMAR_VALUE_ARRAY = 5,
    QUILLMAR_VALUE_INT32_LIST = 6
} QuillmarValueType;

/* A native message value: what ports carry and what synchronous operations return. */
typedef struct QuillmarValue {
    int32_t type; /* a QuillmarValueType */
    union {
        bool as_bool;
        int64_t as_int64;
        double as_double;
        struct {
            const char* ptr; /* UTF-8, not NUL-terminated */
            int64_t len;
        } as_string;
        struct {
            struct QuillmarValue** values;
            int64_t len;
        } as_array;
        struct {
            const int32_t* values;
            int64_t len;
        } as_int32_list;
    } value;
} QuillmarValue;

/* The result of a synchronous operation: a list [payload, ok]. */
typedef QuillmarValue* WireSyncReturn;

/*
 * The posting function the user interface hands to the core. It copies the message, queues its
 * delivery to the port's owner and answers true; it answers false for a closed or unknown port.
 * Callable from any thread; it never delivers before it returns.
 */
typedef bool (*QuillmarPostFn)(int64_t port, const QuillmarValue* message);

/*
 * A pixel-buffer texture into which the core renders a display's frames. The user interface
 * registers its address with session_register_pixelbuffer_texture. The sink is reference-counted:
 * the core calls retain when it takes a registration and release when that registration is
 * replaced or withdrawn, so the memory stays valid for as long as the core may write into it.
 * write may be called from any thread; format 0 is RGBA, 1 is BGRA.
 */
#define QUILLMAR_PIXEL_BUFFER_SINK_VERSION 1u
typedef struct QuillmarPixelBufferSink {
    uint32_t version;
    void* ctx;
    void (*write)(void* ctx, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t format);
    void (*retain)(void* ctx);
    void (*release)(void* ctx);
} QuillmarPixelBufferSink;

/* Support functions of the core. */
typedef wire_uint_8_list* (*QuillmarNewUint8ListFn)(int32_t len);
typedef wire_StringList* (*QuillmarNewStringListFn)(int32_t len);
typedef wire_int_32_list* (*QuillmarNewInt32ListFn)(int32_t len);
typedef void (*QuillmarFreeSyncReturnFn)(WireSyncReturn value);
typedef void (*QuillmarRegisterPostFn)(QuillmarPostFn post);
/* session_get_rgba: the current frame of a display, or NULL; the session id is its 36-character text. */
typedef const uint8_t* (*QuillmarGetRgbaFn)(const char* session_id, int32_t display);
/* qm_native_ui_invoke: runs the callback that a "native_ui" event named by its opaque handle, with
 * (code, text of length bytes, user_data); answers 0 for a handle the core does not hold (or one
 * that was already answered), 1 after running the callback. */
typedef int32_t (*QuillmarNativeUiInvokeFn)(int64_t handle, int32_t code, const uint8_t* text, uint64_t length,
                                            int64_t user_data);

/* Names of the support symbols. */
#define QUILLMAR_SYMBOL_NEW_UINT_8_LIST "new_uint_8_list_0"
#define QUILLMAR_SYMBOL_NEW_STRING_LIST "new_StringList_0"
#define QUILLMAR_SYMBOL_NEW_INT_32_LIST "new_int_32_list_0"
#define QUILLMAR_SYMBOL_FREE_SYNC_RETURN "free_WireSyncReturn"
#define QUILLMAR_SYMBOL_REGISTER_POST "store_quillmar_post_fn"
#define QUILLMAR_SYMBOL_GET_RGBA "session_get_rgba"
#define QUILLMAR_SYMBOL_NATIVE_UI_INVOKE "qm_native_ui_invoke"

#ifdef __cplusplus
}
#endif
