#pragma once

#include <QPushButton>
#include <QString>
#include <QUrl>

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::widgets {

// An underlined text in the theme's primary colour that opens `url` through the window's URL
// launcher when pressed; its tooltip shows the address as plain text.
QPushButton* linkButton(common::ShellContext& context, const QString& text, const QUrl& url);

}  // namespace quillmar::widgets
