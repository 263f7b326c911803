/*
 * Builds a flat push button that looks like a text link and opens its URL when clicked.
 */
#include "ui/common/widgets/link_button.h"

#include "ui/common/shell_context.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/url_launcher.h"

namespace quillmar::widgets {

QPushButton* linkButton(common::ShellContext& context, const QString& text, const QUrl& url) {
    auto* link = new QPushButton(context.translate(text));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    // Tooltips render text that looks like HTML, so the address is escaped to show it literally.
    link->setToolTip(url.toString().toHtmlEscaped());
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                            .arg(theme::toColor(context.themeData().primary).name()));
    // The context is captured by reference and must outlive the button; the URL is copied.
    QObject::connect(link, &QPushButton::clicked, link, [&context, url] { common::UrlLauncher(context).open(url); });
    return link;
}

}  // namespace quillmar::widgets
