# The settings page and its tabs. Every tab adds its rows as source files of its own to these
# programs: settings_rules_test (rules and controls over the fake core, virtual time),
# settings_page_test (the page's views offscreen) and settings_flow_test (the App harness).
add_library(quillmar_settings_test_support STATIC support/settings_test_window.cpp)
target_link_libraries(quillmar_settings_test_support
  PUBLIC quillmar_shell_widget_test_support quillmar_ui PRIVATE quillmar_warnings)

quillmar_test(settings_rules_test LABEL unit SOURCES settings/settings_rules_test.cpp settings/general_tab_test.cpp
  LIBS quillmar_settings_test_support ENV QT_QPA_PLATFORM=offscreen)
quillmar_test(settings_page_test LABEL widgets SOURCES settings/settings_page_test.cpp settings/general_tab_view_test.cpp
  LIBS quillmar_settings_test_support)
