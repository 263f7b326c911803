/*
 * Turns plugin descriptors into widgets in layers that rebuild on their own: LocationItem makes a
 * PluginItem per plugin, PluginItem makes the controls of its descriptors, and CheckboxControl
 * follows a single option. Each layer binds its own model, so a change of one option replaces just
 * that checkbox. Presses go out through model::sendAction, and a checkbox is redrawn when its
 * option model notifies. The ItemPlace is copied down through the layers, and its form decides
 * between plain widgets and toolbar menu entries.
 */
#include "ui/plugin/location_item.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

#include "ui/common/shell_window.h"
#include "ui/desktop/widgets/remote_toolbar_entries.h"
#include "ui/models/ffi.h"
#include "ui/plugin/model.h"
#include "ui/plugin/ui_types.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::plugin {
namespace {

// Margins and spacing are zero so that the nested layers add no indentation or gaps of their own.
QVBoxLayout* column(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A text from a plugin: never read as markup.
QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A plugin's tooltip, escaped so that it shows as the text it is.
QString escapedTooltip(const QString& tooltip) { return tooltip.toHtmlEscaped(); }

// A plain checkbox row: the box and the translated label; a tap on the row or on the box asks for
// the opposite of what it shows, and the box changes only when the plugin reports the option.
class CheckboxRow : public QWidget {
  public:
    // The checked state is fixed for the life of the row; a new value arrives as a new row from
    // CheckboxControl::rebuild().
    CheckboxRow(bool checked, const QString& label, std::function<void()> onTap) : m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("pluginCheckboxRow"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        m_box = new QCheckBox;
        m_box->setObjectName(QStringLiteral("pluginCheckbox"));
        m_box->setChecked(checked);
        // Qt has already flipped the box when this signal arrives, so the box is first set back to
        // the state it was built with. setChecked() does not emit clicked, so this cannot run in a
        // loop.
        QObject::connect(m_box, &QCheckBox::clicked, this, [this, checked] {
            m_box->setChecked(checked);
            m_onTap();
        });
        row->addWidget(m_box);
        auto* text = plainLabel(label);
        text->setObjectName(QStringLiteral("pluginCheckboxLabel"));
        row->addWidget(text, 1);
    }

  protected:
    // A release outside the row cancels the tap. Clicks on the box are handled by the box itself
    // and do not arrive here, so one click gives one tap.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap();
    }
    // Accepting the press makes the row receive the matching release; the default handler would
    // ignore it and let it pass to the parent widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

  private:
    QCheckBox* m_box;
    std::function<void()> m_onTap;
};

// One checkbox control: follows its option model, rebuilt when the option changes.
class CheckboxControl : public QWidget {
  public:
    // The column must exist before the first rebuild(), which fills it. The option model is kept
    // as a member so that the control shares ownership of what it is bound to.
    CheckboxControl(UiInstance& instance, QString pluginId, ItemPlace place, UiCheckbox descriptor)
        : m_instance(instance),
          m_pluginId(std::move(pluginId)),
          m_place(std::move(place)),
          m_descriptor(std::move(descriptor)) {
        m_column = column(this);
        m_option = model::getOptionModel(instance, m_place.location, m_pluginId, m_place.peerId, m_descriptor.key);
        m_option->bind(this, [this] { rebuild(); });
        rebuild();
    }

  private:
    void rebuild() {
        takeOutWidgets(m_column);
        const std::optional<QString> value =
            model::readOption(m_instance, m_place.location, m_pluginId, m_place.peerId, m_descriptor.key);
        // With no value the column stays empty, and the binding brings the checkbox in once the
        // option gets one.
        if (!value) return;
        const bool checked = ConfigItem::isTrue(*value);
        QWidget* control = nullptr;
        if (m_place.form == ItemForm::menu) {
            // The place holds the session weakly, so the controls do not keep it alive; once it
            // has ended, no control is built.
            std::shared_ptr<quillmar::model::FFI> session = m_place.ffi.lock();
            if (!session) return;
            UiInstance* instance = &m_instance;
            // Captures copies and the instance pointer instead of this control. The menu entry
            // supplies the new value, and a call without one sends nothing.
            auto send = [instance, pluginId = m_pluginId, place = m_place,
                         key = m_descriptor.key](std::optional<bool> v) {
                if (!v) return;
                model::sendAction(*instance, pluginId, place.peerId, place.location, key,
                                  *v ? QStringLiteral("1") : QStringLiteral("0"));
            };
            const remote_toolbar::Entry entry =
                remote_toolbar::CkbMenuButton(*session, m_descriptor.text, checked, send);
            control = new QWidget;
            QVBoxLayout* items = column(control);
            for (QWidget* item : remote_toolbar::buildToolbarMenuItems(*session, {entry}, m_place.host))
                items->addWidget(item);
        } else {
            UiInstance* instance = &m_instance;
            // The plain row reports only a tap, so the new value is worked out here as the
            // opposite of the one shown. A checked box sends "0"; when the option then notifies,
            // rebuild() makes an unchecked row whose tap sends "1".
            auto tap = [instance, pluginId = m_pluginId, place = m_place, key = m_descriptor.key, checked] {
                model::sendAction(*instance, pluginId, place.peerId, place.location, key,
                                  checked ? QStringLiteral("0") : QStringLiteral("1"));
            };
            // The label is translated here, while the menu form passes the descriptor's text to
            // the toolbar entry as it is.
            control = new CheckboxRow(checked, common::translate(m_instance, m_descriptor.text), tap);
        }
        control->setToolTip(escapedTooltip(m_descriptor.tooltip));
        control->setProperty("pluginKey", m_descriptor.key);
        m_column->addWidget(control);
    }

    UiInstance& m_instance;
    QString m_pluginId;
    ItemPlace m_place;
    UiCheckbox m_descriptor;
    std::shared_ptr<OptionModel> m_option;
    QVBoxLayout* m_column;
};

// Gives null when the menu form has no session left, so callers must test the result. A button has
// no state to follow, so its action carries an empty value and nothing is bound.
QWidget* buttonControl(UiInstance& instance, const QString& pluginId, const ItemPlace& place, const UiButton& button) {
    UiInstance* target = &instance;
    // The copied place holds the session weakly but the menu host strongly, so the handler shares
    // ownership of the host.
    auto press = [target, pluginId, place, key = button.key] {
        model::sendAction(*target, pluginId, place.peerId, place.location, key, QString());
    };
    QWidget* control = nullptr;
    if (place.form == ItemForm::menu) {
        std::shared_ptr<quillmar::model::FFI> session = place.ffi.lock();
        if (!session) return nullptr;
        control = new QWidget;
        QVBoxLayout* items = column(control);
        const remote_toolbar::Entry entry = remote_toolbar::MenuButton(*session, button.text, press);
        for (QWidget* item : remote_toolbar::buildToolbarMenuItems(*session, {entry}, place.host))
            items->addWidget(item);
    } else {
        auto* pushButton = new QPushButton(button.text);
        pushButton->setObjectName(QStringLiteral("pluginButton"));
        pushButton->setProperty("kind", QStringLiteral("outlined"));
        QObject::connect(pushButton, &QPushButton::clicked, pushButton, press);
        control = pushButton;
    }
    control->setToolTip(escapedTooltip(button.tooltip));
    control->setProperty("pluginKey", button.key);
    return control;
}

}  // namespace

// takeAt() hands over the layout item, which is deleted here, while its widget is hidden and
// detached now and deleted from the event loop. Only widgets placed directly in the layout are
// taken out this way; those inside a nested layout would be left behind, so callers should add
// widgets only.
void takeOutWidgets(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

PluginItem::PluginItem(UiInstance& instance, QString pluginId, ItemPlace place, std::shared_ptr<PluginModel> model,
                       QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_pluginId(std::move(pluginId)),
      m_place(std::move(place)),
      m_model(std::move(model)),
      m_column(column(this)) {
    setObjectName(QStringLiteral("pluginItem"));
    setProperty("pluginId", m_pluginId);
    m_model->bind(this, [this] { rebuild(); });
    rebuild();
}

bool PluginItem::isEmpty() const { return m_model->isEmpty(); }

// Descriptors that are neither a button nor a checkbox add nothing. Rebuilding also replaces the
// checkbox controls, which read their options afresh.
void PluginItem::rebuild() {
    takeOutWidgets(m_column);
    for (const UiType& descriptor : m_model->descriptors()) {
        if (const UiButton* button = descriptor.button()) {
            if (QWidget* control = buttonControl(m_instance, m_pluginId, m_place, *button))
                m_column->addWidget(control);
        } else if (const UiCheckbox* checkbox = descriptor.checkbox()) {
            m_column->addWidget(new CheckboxControl(m_instance, m_pluginId, m_place, *checkbox));
        }
    }
}

LocationItem::LocationItem(UiInstance& instance, ItemPlace place, std::shared_ptr<LocationModel> model, QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_place(std::move(place)),
      m_model(std::move(model)),
      m_column(column(this)) {
    setObjectName(QStringLiteral("pluginLocationItem"));
    m_model->bind(this, [this] { rebuild(); });
    rebuild();
}

// The placeholder is bound to no model and so stays empty even if a plugin describes toolbar
// entries later; the caller has to ask again to get them.
QWidget* LocationItem::createLocationItem(const QString& peerId, quillmar::model::FFI& ffi,
                                          const std::shared_ptr<desktop::MenuHost>& host) {
    std::shared_ptr<LocationModel> toolbar = model::getLocationModel(ffi.instance());
    if (!toolbar) {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("pluginLocationItem"));
        empty->setFixedHeight(0);
        return empty;
    }
    return new LocationItem(ffi.instance(),
                            ItemPlace{.location = QString::fromLatin1(kLocationRemoteToolbar),
                                      .peerId = peerId,
                                      .ffi = ffi.weak_from_this(),
                                      .form = ItemForm::menu,
                                      .host = host},
                            std::move(toolbar));
}

bool LocationItem::isEmpty() const { return m_model->isEmpty(); }

// Every plugin's item is made anew here, whereas a notification of one plugin's model rebuilds
// only that plugin's item.
void LocationItem::rebuild() {
    takeOutWidgets(m_column);
    for (const auto& [pluginId, pluginModel] : m_model->plugins())
        m_column->addWidget(new PluginItem(m_instance, pluginId, m_place, pluginModel));
}

}  // namespace quillmar::plugin
