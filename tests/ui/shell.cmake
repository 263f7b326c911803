# The tests of the app shell.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test)

# Fixtures of the user-interface tests: the doubles of the shell with the shared test support.
add_library(quillmar_shell_test_support INTERFACE)
target_link_libraries(quillmar_shell_test_support INTERFACE quillmar_shell_doubles quillmar_test_support)

# Fixtures of the widgets tests: the offscreen application and a window with its overlays.
add_library(quillmar_shell_widget_test_support STATIC support/widget_test_window.cpp support/screenshots.cpp
  support/fake_host_windows.cpp)
target_link_libraries(quillmar_shell_widget_test_support
  PUBLIC quillmar_shell_test_support quillmar_shell_views Qt6::Test PRIVATE quillmar_core_state quillmar_warnings)

quillmar_test(manual_timers_test LABEL unit SOURCES support/manual_timers_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(id_formatter_test LABEL unit SOURCES common/id_formatter_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(name_colors_test LABEL unit SOURCES common/name_colors_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(options_test LABEL unit SOURCES common/options_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(translate_test LABEL unit SOURCES common/translate_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(window_frame_test LABEL unit SOURCES common/window_frame_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(msgbox_rules_test LABEL unit SOURCES common/msgbox_rules_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(url_launcher_test LABEL unit SOURCES common/url_launcher_test.cpp
  LIBS quillmar_shell_test_support quillmar_shell_views)
quillmar_test(printer_options_test LABEL unit SOURCES common/printer_options_test.cpp
  LIBS quillmar_shell_test_support quillmar_bridge_test_support)
quillmar_test(countdown_test LABEL unit SOURCES common/countdown_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(server_config_test LABEL unit SOURCES common/server_config_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(password_rules_test LABEL unit SOURCES common/password_rules_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(trusted_device_test LABEL unit SOURCES common/trusted_device_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(common_utils_test LABEL unit SOURCES common/common_utils_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(update_check_test LABEL unit SOURCES common/update_check_test.cpp
  LIBS quillmar_ui_test_support quillmar_shell_test_support)
quillmar_test(scripted_shell_core_test LABEL unit SOURCES common/scripted_shell_core_test.cpp
  LIBS quillmar_shell_test_support)
quillmar_test(whitelist_test LABEL unit SOURCES common/whitelist_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(desktop_tab_controller_test LABEL unit SOURCES desktop/desktop_tab_controller_test.cpp
  LIBS quillmar_shell_test_support)
quillmar_test(menu_entry_test LABEL unit SOURCES desktop/menu_entry_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(menu_surface_test LABEL unit SOURCES desktop/menu_surface_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(window_names_test LABEL unit SOURCES common/window_names_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(multi_window_manager_test LABEL unit SOURCES utils/multi_window_manager_test.cpp
  LIBS quillmar_shell_test_support)
quillmar_test(theme_test LABEL unit SOURCES common/theme_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(platform_channel_test LABEL unit SOURCES utils/platform_channel_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(state_model_test LABEL unit SOURCES models/state_model_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(overlay_dialog_test LABEL widgets SOURCES widgets/overlay_dialog_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(msgbox_test LABEL widgets SOURCES widgets/msgbox_test.cpp LIBS quillmar_shell_widget_test_support)
quillmar_test(dialog_fields_test LABEL widgets SOURCES widgets/dialog_fields_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(security_dialogs_test LABEL widgets SOURCES widgets/security_dialogs_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(elevation_dialogs_test LABEL widgets SOURCES widgets/elevation_dialogs_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(server_config_store_test LABEL widgets SOURCES widgets/server_config_store_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(custom_password_test LABEL widgets SOURCES widgets/custom_password_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(trusted_devices_dialog_test LABEL widgets SOURCES widgets/trusted_devices_dialog_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(identity_dialogs_test LABEL widgets SOURCES widgets/identity_dialogs_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(server_settings_dialog_test LABEL widgets SOURCES widgets/server_settings_dialog_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(session_option_dialogs_test LABEL widgets SOURCES widgets/session_option_dialogs_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(common_views_test LABEL widgets SOURCES widgets/common_views_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(mobile_actions_entry_test LABEL widgets SOURCES widgets/mobile_actions_entry_test.cpp
  LIBS quillmar_shell_widget_test_support quillmar_ui)
quillmar_test(login_dialogs_test LABEL widgets SOURCES widgets/login_dialogs_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(setting_widgets_test LABEL unit SOURCES widgets/setting_widgets_test.cpp
  LIBS quillmar_shell_widget_test_support ENV QT_QPA_PLATFORM=offscreen)
quillmar_test(combo_box_test LABEL widgets SOURCES widgets/combo_box_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(address_book_dialogs_test LABEL widgets SOURCES widgets/address_book_dialogs_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(toast_test LABEL widgets SOURCES widgets/toast_test.cpp LIBS quillmar_shell_widget_test_support)
quillmar_test(popup_menu_layout_test LABEL unit SOURCES desktop/popup_menu_layout_test.cpp
  LIBS quillmar_shell_test_support)
quillmar_test(popup_menu_test LABEL widgets SOURCES widgets/popup_menu_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(menu_button_test LABEL widgets SOURCES widgets/menu_button_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(screenshot_test LABEL widgets SOURCES widgets/screenshot_test.cpp LIBS quillmar_shell_widget_test_support)
quillmar_test(dialog_screenshots_test LABEL widgets SOURCES widgets/dialog_screenshots_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(small_views_test LABEL widgets SOURCES widgets/small_views_test.cpp LIBS quillmar_shell_widget_test_support)
quillmar_test(draggable_position_test LABEL unit SOURCES common/draggable_position_test.cpp
  LIBS quillmar_shell_test_support)
# The host's windows with the stand-in core in the test process.
add_library(quillmar_shell_host_test_support STATIC support/host_windows_fixture.cpp)
target_link_libraries(quillmar_shell_host_test_support
  PUBLIC quillmar_ui_test_support quillmar_host quillmar_test_support PRIVATE quillmar_warnings)
quillmar_test(shell_multi_window_test LABEL integration SOURCES integration/multi_window_test.cpp
  LIBS quillmar_shell_host_test_support ENV QT_QPA_PLATFORM=offscreen)
quillmar_test(instance_isolation_test LABEL widgets SOURCES widgets/instance_isolation_test.cpp
  LIBS quillmar_shell_host_test_support)
quillmar_test(connect_views_test LABEL widgets SOURCES widgets/connect_views_test.cpp
  LIBS quillmar_shell_host_test_support)
quillmar_test(window_reload_test LABEL widgets SOURCES widgets/window_reload_test.cpp
  LIBS quillmar_shell_host_test_support)
quillmar_test(platform_flags_test LABEL unit SOURCES common/platform_flags_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(desktop_tab_page_test LABEL widgets SOURCES widgets/desktop_tab_page_test.cpp
  LIBS quillmar_shell_widget_test_support quillmar_ui)
quillmar_test(start_values_test LABEL integration SOURCES integration/start_values_test.cpp
  LIBS quillmar_shell_host_test_support ENV QT_QPA_PLATFORM=offscreen)
quillmar_test(cm_file_log_flow_test LABEL integration SOURCES integration/cm_file_log_flow_test.cpp
  LIBS quillmar_shell_host_test_support ENV QT_QPA_PLATFORM=offscreen PROCESS_PER_TEST)
quillmar_test(tab_rules_test LABEL unit SOURCES desktop/tab_rules_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(port_forward_rules_test LABEL unit SOURCES desktop/port_forward_rules_test.cpp
  LIBS quillmar_shell_test_support)
quillmar_test(install_rules_test LABEL unit SOURCES desktop/install_rules_test.cpp LIBS quillmar_shell_test_support)
quillmar_test(tabbar_widget_test LABEL widgets SOURCES widgets/tabbar_widget_test.cpp
  LIBS quillmar_shell_widget_test_support quillmar_ui)
quillmar_test(clickables_test LABEL widgets SOURCES widgets/clickables_test.cpp
  LIBS quillmar_shell_widget_test_support)
quillmar_test(quality_monitor_rows_test LABEL unit SOURCES common/quality_monitor_rows_test.cpp
  LIBS quillmar_shell_widget_test_support quillmar_ui)
quillmar_test(overlay_panels_test LABEL widgets SOURCES widgets/overlay_panels_test.cpp
  LIBS quillmar_shell_widget_test_support quillmar_ui)
quillmar_test(small_controls_test LABEL widgets SOURCES widgets/small_controls_test.cpp
  LIBS quillmar_shell_widget_test_support quillmar_ui)
quillmar_test(window_helpers_test LABEL integration SOURCES integration/window_helpers_test.cpp
  LIBS quillmar_shell_host_test_support ENV QT_QPA_PLATFORM=offscreen)
quillmar_test(global_session_test LABEL integration SOURCES integration/global_session_test.cpp
  LIBS quillmar_shell_host_test_support ENV QT_QPA_PLATFORM=offscreen)
quillmar_test(same_tab_monitor_test LABEL unit SOURCES common/same_tab_monitor_test.cpp
  LIBS quillmar_session_window_test_support ENV QT_QPA_PLATFORM=offscreen)
quillmar_test(screen_list_test LABEL unit SOURCES common/screen_list_test.cpp
  LIBS quillmar_session_window_test_support ENV QT_QPA_PLATFORM=offscreen)
