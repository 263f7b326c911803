# The app shell: its models and rules (Qt Core only) and its views (Qt Widgets).
find_package(Qt6 6.4 REQUIRED COMPONENTS Svg)
pkg_check_modules(qrencode REQUIRED IMPORTED_TARGET libqrencode)
find_library(ZXCVBN_LIBRARY zxcvbn REQUIRED)

# The app shell's models and rules: Qt Core only, so they are tested without widgets.
add_library(quillmar_shell_models STATIC
  common/code_checks.cpp
  common/common_utils.cpp
  common/countdown.cpp
  common/draggable_position.cpp
  common/formatter/id_formatter.cpp
  common/msgbox_rules.cpp
  common/name_colors.cpp
  common/options.cpp
  common/password_rules.cpp
  common/printer_options.cpp
  common/server_config.cpp
  common/theme/theme_colors.cpp
  common/theme/theme_mode.cpp
  common/translate.cpp
  common/trusted_device.cpp
  common/whitelist.cpp
  common/window_frame.cpp
  common/window_names.cpp
  desktop/widgets/desktop_tab_controller.cpp
  desktop/widgets/menu_entry.cpp
  desktop/widgets/menu_surface.cpp
  desktop/widgets/popup_menu_layout.cpp
  desktop/widgets/scroll_animation.cpp
  desktop/pages/install_rules.cpp
  desktop/pages/port_forward_rules.cpp
  desktop/pages/settings/safety_rules.cpp
  desktop/pages/settings/display_rules.cpp
  desktop/widgets/tab_rules.cpp
  models/state_model.cpp
  utils/multi_window_manager.cpp
  utils/number_text.cpp
  utils/platform_channel.cpp
  utils/spawn.cpp
  utils/timer.cpp
  utils/window_type.cpp
)
# The build tree holds ShellCore, generated from operations.tsv.
target_include_directories(quillmar_shell_models PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
add_dependencies(quillmar_shell_models quillmar_bridge_codegen)
target_link_libraries(quillmar_shell_models
  PUBLIC Qt6::Core QCoro6::Core vorn_common
  PRIVATE nlohmann_json::nlohmann_json PkgConfig::sodium ${ZXCVBN_LIBRARY} quillmar_warnings)

# The app shell's views: Qt Widgets over the models above.
add_library(quillmar_shell_views STATIC
  common/server_config_store.cpp
  common/directory_picker.cpp
  common/shell_context.cpp
  common/url_launcher.cpp
  common/theme/my_theme.cpp
  common/widgets/address_book_dialogs.cpp
  common/widgets/address_book/chip_flow.cpp
  common/widgets/address_book/tag_chip.cpp
  common/widgets/busy_indicator.cpp
  common/widgets/divider.cpp
  common/widgets/combo_box.cpp
  common/widgets/common_views.cpp
  common/widgets/custom_password.cpp
  common/widgets/dialog.cpp
  common/widgets/link_button.cpp
  common/widgets/dialog_fields.cpp
  common/widgets/elevation_dialogs.cpp
  common/widgets/flow_layout.cpp
  common/widgets/icons.cpp
  common/widgets/id_text_field.cpp
  common/widgets/identity_dialogs.cpp
  common/widgets/login_dialogs.cpp
  common/widgets/overlay.cpp
  common/widgets/file_question_dialogs.cpp
  common/widgets/printer_dialog.cpp
  common/widgets/qr_code_view.cpp
  common/widgets/security_dialogs.cpp
  common/widgets/server_settings_dialog.cpp
  common/widgets/session_dialogs.cpp
  common/widgets/session_option_dialogs.cpp
  common/widgets/session_toast.cpp
  common/widgets/setting_widgets.cpp
  common/widgets/small_views.cpp
  common/widgets/toast.cpp
  common/widgets/trusted_devices_dialog.cpp
  desktop/widgets/anchored_popup_menu.cpp
  desktop/widgets/menu_button.cpp
  desktop/pages/desktop_tab_page_tabs.cpp
  desktop/widgets/action_icon.cpp
  desktop/widgets/close_confirm_dialog.cpp
  desktop/widgets/delayed_tooltip.cpp
  desktop/widgets/dragable_divider.cpp
  desktop/widgets/list_search_action_listener.cpp
  desktop/widgets/tab_strip.cpp
  desktop/widgets/tabbar_widget.cpp
  desktop/widgets/window_action_panel.cpp
)
set_target_properties(quillmar_shell_views PROPERTIES AUTOMOC ON)
qt_add_resources(quillmar_shell_views shell_theme PREFIX "/quillmar/theme" BASE common/theme
  FILES common/theme/checkbox_tick.svg)
qt_add_resources(quillmar_shell_views shell_assets PREFIX "/" BASE . FILES assets/icon.svg
  assets/secure.svg assets/secure_relay.svg assets/insecure.svg assets/insecure_relay.svg
  assets/mac.svg assets/linux.svg assets/win.svg assets/android.svg)
target_link_libraries(quillmar_shell_views
  PUBLIC quillmar_shell_models Qt6::Widgets Qt6::Svg
  PRIVATE PkgConfig::qrencode quillmar_warnings)
