#pragma once

#include <QMargins>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/utils/observable.h"

class QWidget;

// The entries of every context and toolbar menu: what each shows, whether it is enabled, what a
// click does and whether the click closes the menu first. The popup menu view
// (anchored_popup_menu) turns them into items.
namespace quillmar::desktop {

// Layout of one menu, handed to every entry when the menu is built.
struct MenuConfig {
    int itemHeight = 20;
    int dividerHeight = 3;
    std::optional<int> boxWidth;  // width of every item; none = natural width
    quint32 commonColor = 0xFF0071FF;
};

struct TextStyle {
    double fontSize = 14;
    int weight = 400;
    std::optional<quint32> color;  // none: the theme's text colour

    bool operator==(const TextStyle&) const = default;
};

// The menu an entry sits in, as far as an entry can close it.
class MenuHost {
  public:
    virtual ~MenuHost() = default;
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
};

enum class SwitchType { scheckbox };
QString switchTypeText(SwitchType type);  // "SwitchType.scheckbox"

class MenuEntryBase {
  public:
    virtual ~MenuEntryBase() = default;

    // Text styles given the theme's large-title colour: size 14, weight 400; disabled is grey.
    static TextStyle enabledStyle(std::optional<quint32> titleColor);
    static TextStyle disabledStyle();

    bool isEnabled() const { return !enabled || enabled->value(); }
    // Closes the menu when `dismissOnClicked` and the menu can be closed, then runs `dismissCallback`.
    void tryPop(MenuHost& host) const;

    bool dismissOnClicked = false;
    std::function<void()> dismissCallback;
    std::shared_ptr<utils::Observable<bool>> enabled;  // none: always enabled
};

class MenuEntryButton : public MenuEntryBase {
  public:
    // The entry's action: close the menu first when asked to, then run `proc`. A disabled entry
    // does nothing.
    void click(MenuHost& host) const;

    std::function<QWidget*(const TextStyle&)> childBuilder;
    std::function<void()> proc;
    QMargins padding;
};

class MenuEntrySwitchBase : public MenuEntryBase {
  public:
    virtual std::shared_ptr<utils::Observable<bool>> curOption() const = 0;
    virtual QCoro::Task<> setOption(std::optional<bool> value) = 0;

    // A click on the row sets the negated value; the row view calls it only when the entry was
    // enabled when the row was built. A change of the checkbox sets its new value while the entry
    // is enabled. Both close the menu first when asked to; the write goes on after the menu is
    // gone, and a failure of it is logged.
    void clickRow(MenuHost& host);
    void checkboxChanged(std::optional<bool> value, MenuHost& host);

    SwitchType switchType = SwitchType::scheckbox;
    QString text;  // already translated
    QMargins padding;
    std::shared_ptr<utils::Observable<TextStyle>> textStyle;  // filled with the enabled style on first build

  private:
    void write(std::optional<bool> value, MenuHost& host);
};

// A switch whose value is read and written through asynchronous callbacks. The box shows false
// until the first read completes, and after a write shows what the getter reports, not what was
// asked for.
class MenuEntrySwitch : public MenuEntrySwitchBase {
  public:
    using Getter = std::function<QCoro::Task<bool>()>;
    using Setter = std::function<QCoro::Task<>(bool)>;

    static std::shared_ptr<MenuEntrySwitch> create(QString text, Getter getter, Setter setter, QMargins padding = {},
                                                   std::shared_ptr<utils::Observable<bool>> enabled = nullptr);

    std::shared_ptr<utils::Observable<bool>> curOption() const override { return m_curOption; }
    QCoro::Task<> setOption(std::optional<bool> value) override;

  private:
    MenuEntrySwitch() = default;

    Getter m_getter;
    Setter m_setter;
    std::shared_ptr<utils::Observable<bool>> m_curOption = std::make_shared<utils::Observable<bool>>(false);
};

// A switch over an observable that its creator owns; a write shows the value asked for.
class MenuEntrySwitchSync : public MenuEntrySwitchBase {
  public:
    using Setter = std::function<QCoro::Task<>(bool)>;

    MenuEntrySwitchSync(QString text, std::shared_ptr<utils::Observable<bool>> curOption, Setter setter);

    std::shared_ptr<utils::Observable<bool>> curOption() const override { return m_curOption; }
    QCoro::Task<> setOption(std::optional<bool> value) override;

  private:
    Setter m_setter;
    std::shared_ptr<utils::Observable<bool>> m_curOption;
};

class MenuEntryDivider : public MenuEntryBase {};

// An entry that builds its own item: a row of controls, a part of the menu that grows while it is
// shown, an entry opening a nested menu. `build` gets the menu's layout and the menu it sits in.
class MenuEntryCustom : public MenuEntryBase {
  public:
    using Builder = std::function<QWidget*(const MenuConfig& config, const std::shared_ptr<MenuHost>& host)>;
    explicit MenuEntryCustom(Builder builder) : build(std::move(builder)) {}

    Builder build;
};

}  // namespace quillmar::desktop
