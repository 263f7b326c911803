#include "ui/common/widgets/server_settings_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <exception>
#include <map>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/server_config_store.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/setting_widgets.h"
#include "ui/common/widgets/toast.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {

namespace {

using widgets::DialogScope;

constexpr const char* kLogTarget = "ui::dialog";
constexpr int kContentMinWidth = 500;

// One open server-settings dialog.
struct ServerSettingsState {
    std::array<QPointer<widgets::DialogTextField>, 4> fields;
    std::shared_ptr<common::ServerConfigErrors> errors = std::make_shared<common::ServerConfigErrors>();
    QPointer<QProgressBar> progress;
    int savesRunning = 0;
};

std::map<std::string, std::string> optionsMap(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        VORN_WARN(kLogTarget, "Invalid server config: {}",
                  error.error != QJsonParseError::NoError ? error.errorString().toStdString() : "not an object");
        return {};
    }
    std::map<std::string, std::string> options;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) {
            options.emplace(it.key().toStdString(), it.value().toString().toStdString());
        }
    }
    return options;
}

// The in-progress bar is shown while any save runs: "OK" stays enabled, so saves may overlap.
void showProgress(ServerSettingsState& state) {
    if (state.progress) {
        state.progress->setVisible(state.savesRunning > 0);
    }
}

QCoro::Task<> save(common::ShellContext& ctx, std::shared_ptr<ServerSettingsState> state,
                   std::function<void(std::optional<bool>)> close) {
    const std::weak_ptr<const int> alive = ctx.alive;
    auto text = [&](size_t i) {
        return state->fields[i] ? state->fields[i]->text().trimmed().toStdString() : std::string();
    };
    const common::ServerConfig config{
        .idServer = text(0), .relayServer = text(1), .apiServer = text(2), .key = text(3)};
    ++state->savesRunning;
    showProgress(*state);
    const bool stored = co_await common::setServerConfig(ctx, std::nullopt, state->errors, config);
    if (alive.expired()) {
        co_return;
    }
    --state->savesRunning;
    showProgress(*state);
    if (stored) {
        close(true);
        widgets::showToast(ctx, ctx.translate(QStringLiteral("Successful")));
    } else {
        widgets::showToast(ctx, ctx.translate(QStringLiteral("Failed")));
    }
}

widgets::DialogTextField* serverField(common::ShellContext& ctx, const char* name, bool focus,
                                      const utils::Observable<QString>* error) {
    widgets::DialogTextFieldOptions options;
    options.autofocus = focus;
    auto* field = new widgets::DialogTextField(ctx, options);
    field->setObjectName(QString::fromLatin1(name));
    if (error != nullptr) {
        // No error line while the text is empty.
        auto show = [field](const QString& text) {
            field->setErrorText(text.isEmpty() ? std::nullopt : std::optional(text));
        };
        show(error->value());
        error->bind(field, show);
    }
    return field;
}

}  // namespace

QCoro::Task<> showServerSettings(widgets::OverlayDialogManager& dialogManager) {
    const std::weak_ptr<void> alive = dialogManager.lifetime();
    QString text;
    try {
        text = co_await dialogManager.context().core.mainGetOptions();
    } catch (const std::exception& e) {
        VORN_WARN(kLogTarget, "Invalid server config: {}", e.what());
    }
    if (alive.expired()) {
        co_return;
    }
    co_await showServerSettingsWithValue(common::ServerConfig::fromOptions(optionsMap(text)), dialogManager);
}

QCoro::Task<> showServerSettingsWithValue(common::ServerConfig config, widgets::OverlayDialogManager& dialogManager) {
    (void)dialogManager.show<bool>([config](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto state = std::make_shared<ServerSettingsState>();
        auto* content = new QWidget;
        content->setMinimumWidth(kContentMinWidth);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* grid = new QGridLayout;
        grid->setColumnStretch(1, 1);
        grid->setHorizontalSpacing(12);
        const std::string* values[] = {&config.idServer, &config.relayServer, &config.apiServer, &config.key};
        const QString labels[] = {ctx.translate(QStringLiteral("ID Server")),
                                  ctx.translate(QStringLiteral("Relay Server")),
                                  ctx.translate(QStringLiteral("API Server")), QStringLiteral("Key")};
        const char* names[] = {"idServer", "relayServer", "apiServer", "key"};
        const utils::Observable<QString>* errors[] = {&state->errors->idServer, &state->errors->relayServer,
                                                      &state->errors->apiServer, nullptr};
        setting_widgets::ServerEditors editors;
        for (int row = 0; row < 4; ++row) {
            auto* label = new QLabel(labels[row]);
            label->setMinimumWidth(100);
            grid->addWidget(label, row, 0, Qt::AlignTop | Qt::AlignLeft);
            state->fields[row] = serverField(ctx, names[row], row == 0, errors[row]);
            state->fields[row]->edit()->setText(QString::fromStdString(*values[row]));
            state->fields[row]->edit()->setCursorPosition(0);
            grid->addWidget(state->fields[row], row, 1);
            editors[row] = state->fields[row]->edit();
            // The labels sit level with their one-line inputs.
            label->setContentsMargins(0, 10, 0, 0);
        }
        column->addLayout(grid);
        state->progress = widgets::busyBar(QStringLiteral("serverSettingsProgress"), 4, false);
        column->addWidget(state->progress);

        auto* title = new QWidget;
        auto* titleRow = new QHBoxLayout(title);
        titleRow->setContentsMargins(0, 0, 0, 0);
        titleRow->addWidget(new QLabel(ctx.translate(QStringLiteral("ID/Relay Server"))), 1);
        const auto [importButton, exportButton] =
            setting_widgets::ServerConfigImportExportWidgets(ctx, editors, state->errors);
        titleRow->addWidget(importButton);
        titleRow->addWidget(exportButton);

        common::ShellContext* c = &ctx;
        auto close = scope.close;
        auto ok = [c, state, close] { utils::spawn(save(*c, state, close), "save server settings"); };
        return new widgets::CustomAlertDialog(
            ctx, title, content,
            {widgets::dialogButton(
                 ctx, QStringLiteral("Cancel"), [close] { close(std::nullopt); }, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), ok)});
    });
    co_return;
}

}  // namespace quillmar::dialog
