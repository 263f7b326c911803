#pragma once

#include <QString>

#include <functional>

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {

// The local clipboard's plain text as a window's sessions read it. The clipboard is the process's;
// each window reads it through its own component, whose reader a test replaces.
class LocalClipboard {
  public:
    using Reader = std::function<QString()>;

    explicit LocalClipboard(UiInstance& instance);

    // The clipboard's "text/plain" content; empty when it holds no plain text (nothing, a picture,
    // only links).
    QString plainText() const;
    // Reads from `reader` instead of the process's clipboard.
    void setReader(Reader reader) { m_reader = std::move(reader); }

  private:
    Reader m_reader;
};

}  // namespace quillmar::model
