#pragma once

// The "Resolution" submenu of the display menu: the peer's resolutions, the display's original
// one, the one of the local main display and, on a virtual display, a size typed by hand. Its
// state lives as long as the display menu: the local resolution is read once, and the custom size
// fields keep what the user typed.

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "ui/common/widgets/toolbar.h"
#include "ui/desktop/widgets/remote_toolbar_entries.h"
#include "ui/models/peer_info.h"

namespace quillmar::remote_toolbar {

class ScreenAdjustor;

class ResolutionsMenu {
  public:
    // Three seconds after a change that the peer carried out, the window is adjusted to it.
    static constexpr int kAdjustAfterChangeMs = 3000;
    static constexpr int kCustomFieldDigits = 4;

    ResolutionsMenu(const std::shared_ptr<model::FFI>& ffi, ScreenAdjustor& adjustor);

    // What the submenu holds, in order; none when it is not shown.
    struct Items {
        std::optional<toolbar::TTextMenu> original;
        std::optional<toolbar::TTextMenu> fitLocal;
        std::optional<toolbar::TRadioMenu<QString>> custom;
        bool divider = false;
        std::vector<toolbar::TRadioMenu<QString>> supported;
    };
    std::optional<Items> items();
    // The "Resolution" submenu entry; null when it is not shown.
    Entry build();

  private:
    QString customWidth() const { return m_customWidth.value_or(QString()); }
    QString customHeight() const { return m_customHeight.value_or(QString()); }
    std::optional<QRectF> scaledRect(model::FFI& ffi) const;
    void setGroupValue(model::FFI& ffi);
    std::optional<model::Resolution> bestFit(model::FFI& ffi) const;
    bool remoteFitsLocal(model::FFI& ffi) const;
    void readLocalResolution();
    void ensureCustomFields(model::FFI& ffi);
    void onChanged(std::optional<QString> value);
    void changeResolution(int width, int height);
    Entry customEntry(model::FFI& ffi, const toolbar::TRadioMenu<QString>& record);

    std::weak_ptr<model::FFI> m_ffi;
    ScreenAdjustor& m_adjustor;
    QString m_groupValue;
    std::optional<model::Resolution> m_localResolution;
    std::optional<QString> m_customWidth;
    std::optional<QString> m_customHeight;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

}  // namespace quillmar::remote_toolbar
