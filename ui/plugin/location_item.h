#pragma once

// The views of plugin controls: one plugin's controls (PluginItem) and the controls of every plugin
// at one location (LocationItem), plain (settings) or as the remote toolbar's menu entries.

#include <QString>
#include <QWidget>

#include <memory>

class QLayout;
class QVBoxLayout;

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class FFI;
}

namespace quillmar::desktop {
class MenuHost;
}

namespace quillmar::plugin {

class LocationModel;
class PluginModel;

enum class ItemForm { plain, menu };

// Takes every widget out of `layout` at once, so a rebuild shows only what it adds; the widgets
// are deleted later, since a rebuild may run inside a signal of one of them.
void takeOutWidgets(QLayout* layout);

// Where a plugin's controls stand: the location, the session's peer ("" outside a session), the
// session (for the menu form) and the menu they sit in (closed after a choice).
struct ItemPlace {
    QString location;
    QString peerId;
    std::weak_ptr<quillmar::model::FFI> ffi;
    ItemForm form = ItemForm::plain;
    std::shared_ptr<desktop::MenuHost> host;
};

// The controls of one plugin, one per descriptor in order, rebuilt when its model notifies. A
// checkbox follows its option and is absent while the option has no value; a control the form
// cannot show (the menu form without a session) is absent.
class PluginItem : public QWidget {
  public:
    PluginItem(UiInstance& instance, QString pluginId, ItemPlace place, std::shared_ptr<PluginModel> model,
               QWidget* parent = nullptr);

    bool isEmpty() const;
    const QString& pluginId() const { return m_pluginId; }

  private:
    void rebuild();

    UiInstance& m_instance;
    QString m_pluginId;
    ItemPlace m_place;
    std::shared_ptr<PluginModel> m_model;
    QVBoxLayout* m_column;
};

// The controls of every plugin at a location, one PluginItem per plugin in the location's order,
// rebuilt when the location notifies.
class LocationItem : public QWidget {
  public:
    LocationItem(UiInstance& instance, ItemPlace place, std::shared_ptr<LocationModel> model,
                 QWidget* parent = nullptr);

    // The toolbar's display menu entries of `peerId`'s session, in the menu `host`: an empty
    // element, which takes no space, while no plugin described entries for the toolbar.
    static QWidget* createLocationItem(const QString& peerId, quillmar::model::FFI& ffi,
                                       const std::shared_ptr<desktop::MenuHost>& host = nullptr);

    bool isEmpty() const;

  private:
    void rebuild();

    UiInstance& m_instance;
    ItemPlace m_place;
    std::shared_ptr<LocationModel> m_model;
    QVBoxLayout* m_column;
};

}  // namespace quillmar::plugin
