/*
 * Checks how the settings tab is opened in a tab controller and how the context tells whether the
 * Home tab is selected. The tests pass onAddSetting() a factory that records its calls, so they
 * can see whether a page was really built.
 */
#include "ui/desktop/pages/desktop_tab_page.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "tests/ui/support/widget_test_window.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"

namespace quillmar::desktop {
namespace {

using quillmar::testing::WidgetTestWindow;

TEST(DesktopTabPage, TheSettingsTabOpensOnceAndKeepsItsFirstPage) {
    WidgetTestWindow window;
    DesktopTabController tabs(DesktopTabType::main, false, window.timers);
    tabs.add(TabInfo{"Home", "Home", {}, {}, false, {}, {}, {}});
    // The context holds a plain pointer to the local controller, and the calls below reach the
    // tabs through it.
    window.context->tabController = &tabs;
    EXPECT_TRUE(isInHomePage(*window.context));
    QStringList built;
    auto factory = [&](const QString& page) -> QObject* {
        built << page;
        auto* view = new QWidget(window.root.get());
        view->setObjectName(page);
        return view;
    };
    DesktopTabPage::onAddSetting(*window.context, factory);
    // The tab is already open, so the factory is not run again and "account" is not added to
    // built.
    DesktopTabPage::onAddSetting(*window.context, factory, "account");
    EXPECT_EQ(built, QStringList{"general"});
    ASSERT_EQ(tabs.length(), 2);
    const TabInfo& settings = tabs.state.value().tabs[1];
    EXPECT_EQ(settings.key, QStringLiteral("Settings"));
    EXPECT_TRUE(settings.closable);
    EXPECT_EQ(settings.page->objectName(), QStringLiteral("general"));
    // Opening the settings also selected their tab, so Home is no longer current until jumpTo(0).
    EXPECT_FALSE(isInHomePage(*window.context));
    tabs.jumpTo(0);
    EXPECT_TRUE(isInHomePage(*window.context));
}

// No tab controller is set on the context here, so the request ends before the factory is called.
TEST(DesktopTabPage, WithoutTabsNothingOpens) {
    WidgetTestWindow window;
    int built = 0;
    DesktopTabPage::onAddSetting(*window.context, [&](const QString&) -> QObject* {
        ++built;
        return nullptr;
    });
    EXPECT_EQ(built, 0);
    EXPECT_FALSE(isInHomePage(*window.context));
}

}  // namespace
}  // namespace quillmar::desktop
