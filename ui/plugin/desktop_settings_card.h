#pragma once

#include <QFrame>

#include <memory>

class QVBoxLayout;

namespace quillmar {
class UiInstance;
}

namespace quillmar::plugin {

class PluginInfo;

// One plugin in the settings' plugin tab: its name, version, author and description, the buttons
// that install, update, uninstall, enable and disable it, and, while it is installed and enabled,
// its settings controls. Rebuilt whenever its plugin notifies; the enabled flag is read again
// from the core at every build.
class DesktopSettingsCard : public QFrame {
  public:
    static constexpr int kMaxWidth = 540;

    DesktopSettingsCard(UiInstance& instance, std::shared_ptr<PluginInfo> plugin, QWidget* parent = nullptr);

  private:
    void rebuild();
    QWidget* header();
    QWidget* options();
    void install(bool install);
    void toggleEnabled();

    UiInstance& m_instance;
    std::shared_ptr<PluginInfo> m_plugin;
    QVBoxLayout* m_column;
    bool m_enabled = false;
    bool m_optionsOpen = true;
};

}  // namespace quillmar::plugin
