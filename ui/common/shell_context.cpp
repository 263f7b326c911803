/*
 * Sets up the window's context and answers from its present state: the theme is picked anew on
 * each call, so a brightness change shows at the next lookup.
 */
#include "ui/common/shell_context.h"

#include "ui/common/translate.h"

namespace quillmar::common {

ShellContext::ShellContext(ShellCore& core_, QString locale_, DesktopType desktopType_, utils::Timers& timers_)
    : core(core_), locale(std::move(locale_)), desktopType(desktopType_), timers(timers_) {}

// The qualifier is needed, as a bare translate would find this member and not the free function.
QString ShellContext::translate(const QString& text) const { return common::translate(core, locale, text); }

const theme::ThemeData& ShellContext::themeData() const {
    return brightness.value() == theme::Brightness::dark ? theme::ThemeData::darkTheme()
                                                         : theme::ThemeData::lightTheme();
}

}  // namespace quillmar::common
