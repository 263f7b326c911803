# The settings page and its tabs. Every tab adds its rows as source files of its own to these
# programs: settings_rules_test (rules and controls over the fake core, virtual time),
# settings_page_test (the page's views offscreen) and settings_flow_test (the App harness).
add_library(quillmar_settings_test_support STATIC support/settings_test_window.cpp)
target_link_libraries(quillmar_settings_test_support
  PUBLIC quillmar_shell_widget_test_support quillmar_ui PRIVATE quillmar_warnings)

quillmar_test(settings_rules_test LABEL unit SOURCES settings/settings_rules_test.cpp settings/general_tab_test.cpp
    settings/safety_rules_test.cpp settings/proxy_dialog_test.cpp settings/option_value_row_test.cpp
    settings/display_rules_test.cpp settings/display_tab_test.cpp settings/printer_tab_test.cpp
  LIBS quillmar_settings_test_support ENV QT_QPA_PLATFORM=offscreen)
# The printer tab registers its handler with a platform FFI of the test window.
target_link_libraries(settings_rules_test PRIVATE quillmar_bridge_test_support)
quillmar_test(settings_page_test LABEL widgets
  SOURCES settings/settings_page_test.cpp settings/general_tab_view_test.cpp settings/about_tab_test.cpp
    settings/account_tab_test.cpp settings/network_tab_test.cpp settings/settings_dialog_pictures_test.cpp
    settings/display_printer_pictures_test.cpp
    settings/safety_tab_test.cpp
  LIBS quillmar_settings_test_support quillmar_session_window_test_support quillmar_core_state)
