#pragma once

#include <QString>

#include <map>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace quillmar {
class UiInstance;
}

namespace quillmar::utils {

// Raised by InstanceRegistry::find for a tag that holds nothing (or something of another type).
class InstanceNotFound : public std::runtime_error {
  public:
    explicit InstanceNotFound(const QString& tag)
        : std::runtime_error("the instance with tag \"" + tag.toStdString() + "\" is not registered") {}
};

// The keyed instance registry of one window: objects registered under a tag text and found by
// the same tag from any part of the window. One per UiInstance (a component); the same tag in
// two windows names two unrelated objects.
class InstanceRegistry {
  public:
    explicit InstanceRegistry(UiInstance&) {}

    // Registers `object` under `tag`, replacing what the tag held before.
    template <class T>
    T& put(const QString& tag, std::shared_ptr<T> object) {
        T& ref = *object;
        m_objects.insert_or_assign(tag, Entry{std::type_index(typeid(T)), std::move(object)});
        return ref;
    }

    template <class T>
    T& find(const QString& tag) const {
        return *findShared<T>(tag);
    }

    template <class T>
    std::shared_ptr<T> findShared(const QString& tag) const {
        auto it = m_objects.find(tag);
        if (it == m_objects.end() || it->second.type != std::type_index(typeid(T))) throw InstanceNotFound(tag);
        return std::static_pointer_cast<T>(it->second.object);
    }

    bool isRegistered(const QString& tag) const { return m_objects.contains(tag); }
    // Removes the tag's object; nothing when the tag holds none.
    void remove(const QString& tag) { m_objects.erase(tag); }

  private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    std::map<QString, Entry> m_objects;
};

}  // namespace quillmar::utils
