/*
 * Maps string keys to sealed strings inside one shared JSON object. get() reads the object and
 * opens a single value, set() seals the value first and then edits the object through
 * SharedJsonFile::update(), which brings the locking and the reload. Plain text therefore never
 * enters the JSON object, its cached copy or the file. An unset key, a value that is not a string
 * and one that does not open all read as the empty string.
 */
#include "host/core/state/stores/secret_store.h"

namespace quillmar::core::state {

// The codec is kept by reference and must outlive the store.
SecretStore::SecretStore(std::filesystem::path path, SecretCodec& codec) : m_file(std::move(path)), m_codec(codec) {}

std::string SecretStore::get(const std::string& key) {
    auto object = m_file.read();
    auto it = object.find(key);
    // The file is shared, so a value's type is checked first: get<std::string>() would throw on a
    // number or an object, whereas here {"k": 5} reads as unset.
    if (it == object.end() || !it->is_string()) return {};
    return m_codec.openBlob(it->get<std::string>()).value_or(std::string());
}

vorn_common::Status SecretStore::set(const std::string& key, const std::string& value) {
    // An empty `sealed` can mean two things, an empty value or a failed sealing, and the next
    // check separates them. With "" it stays empty and the key is erased below; with "abc" and a
    // codec that returns nothing it is also empty, but the call ends with an error and the stored
    // value is kept.
    std::string sealed = value.empty() ? std::string() : m_codec.sealBlob(value).value_or(std::string());
    if (!value.empty() && sealed.empty())
        return vorn_common::Error{vorn_common::ErrorKind::Other, "cannot seal the secret"};
    // Capturing by reference is fine because update() runs the callback before it returns. Erasing
    // a key that is not there leaves the object equal to what was loaded, so update() skips the
    // write.
    return m_file.update([&](nlohmann::json& object) {
        if (sealed.empty())
            object.erase(key);
        else
            object[key] = sealed;
    });
}

}  // namespace quillmar::core::state
