#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

#include "ui/models/change_notifier.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::plugin {

// Where a plugin comes from.
struct SourceInfo {
    QString name{};
    QString url{};
    QString description{};
};

struct PublishInfo {
    QDateTime published{};
    QDateTime lastReleased{};
};

// A plugin's description as its list entry's "meta" gives it.
struct Meta {
    QString id{};
    QString name{};
    QString version{};
    QString description{};
    QString author{};
    QString home{};
    QString license{};
    QString source{};
    PublishInfo publishInfo{};
};

// One plugin of the list. It notifies whenever an install or uninstall report for it is applied.
class PluginInfo : public quillmar::model::ChangeNotifier {
  public:
    PluginInfo(SourceInfo source, Meta meta, QString installedVersion, QString invalidReason)
        : sourceInfo(std::move(source)),
          meta(std::move(meta)),
          installedVersion(std::move(installedVersion)),
          invalidReason(std::move(invalidReason)) {}

    bool installed() const { return !installedVersion.isEmpty(); }
    bool needUpdate() const { return installed() && installedVersion != meta.version; }

    // "finished" or "" installs the plugin at its meta version; any other text changes nothing.
    void setInstall(const QString& message);
    // "" uninstalls the plugin; any other text changes nothing.
    void setUninstall(const QString& message);

    SourceInfo sourceInfo;
    Meta meta;
    QString installedVersion;  // empty: not installed
    QString invalidReason;
};

// The window's list of plugins as the core reports it, installed plugins first. It notifies after
// every change of the list. Nothing it reads is shown to the user: failures are logged.
class PluginManager : public quillmar::model::ChangeNotifier {
  public:
    explicit PluginManager(UiInstance&) {}
    static PluginManager& of(UiInstance& instance);

    // A "plugin_manager" event of the core: "plugin_list" (a JSON text) replaces the list,
    // "plugin_install" or "plugin_uninstall" with "id" applies a report; anything else is logged.
    void handleEvent(const QJsonObject& evt);

    const std::vector<std::shared_ptr<PluginInfo>>& plugins() const { return m_plugins; }
    // The first plugin whose meta id is `id`, or null.
    std::shared_ptr<PluginInfo> getPlugin(const QString& id) const;

  private:
    void replaceList(const QString& text);
    void applyReport(const QString& id, const QString& message, bool install);
    void sortAndNotify();

    std::vector<std::shared_ptr<PluginInfo>> m_plugins;
};

}  // namespace quillmar::plugin
