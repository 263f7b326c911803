# The App test harness (support/app_harness.h): the real core and libApp.so in the test program,
# and the programs of a test installation as processes of their own.

# The host program and the core as a customised build signed with the tests' seed accepts them:
# a test installation names an application of its own with them.
add_executable(quillmar_testkey ${PROJECT_SOURCE_DIR}/host/main.cpp)
target_link_libraries(quillmar_testkey PRIVATE quillmar_host quillmar_custom_client quillmar_custom_client_testkey
  quillmar_warnings)
set_target_properties(quillmar_testkey PROPERTIES ENABLE_EXPORTS ON)
add_library(quillmar_core_testkey SHARED)
target_link_libraries(quillmar_core_testkey PRIVATE quillmar_core_objects quillmar_custom_client_testkey)

add_library(quillmar_app_installation STATIC support/app_installation.cpp support/app_process.cpp)
target_include_directories(quillmar_app_installation PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quillmar_app_installation
  PUBLIC Qt6::Core quillmar_test_support nlohmann_json::nlohmann_json
  PRIVATE qm_custom_client_signer quillmar_warnings)
target_compile_definitions(quillmar_app_installation PRIVATE
  QUILLMAR_BUILD_BIN_DIR="${PROJECT_BINARY_DIR}/bin"
  QUILLMAR_TESTKEY_HOST="$<TARGET_FILE:quillmar_testkey>"
  QUILLMAR_TESTKEY_CORE="$<TARGET_FILE:quillmar_core_testkey>"
  QUILLMAR_TESTKEY_SERVICE="$<TARGET_FILE:service_testkey>"
  QUILLMAR_TEST_CUSTOM_CLIENT_SEED="${QUILLMAR_TEST_CUSTOM_CLIENT_SEED}")
add_dependencies(quillmar_app_installation quillmar_testkey quillmar_core_testkey service_testkey App quillmar)

add_library(quillmar_app_harness STATIC support/app_harness.cpp support/painted_page.cpp)
target_link_libraries(quillmar_app_harness
  PUBLIC quillmar_app_installation quillmar_host quillmar_peer_control_test_support Qt6::Widgets Qt6::Test GTest::gtest
  PRIVATE quillmar_warnings)

# quillmar_app_test(<name> LABEL <label> SOURCES ...): a test on the harness. The program links no
# user-interface code of its own and exports its symbols, so the App and the core loaded into it
# bind to its one logging facade and settings store. The core and the App, once loaded, keep what
# they set up for the first test (the core object of its home, the trace file, the App's ports), so
# every test runs in a process of its own.
function(quillmar_app_test name)
  cmake_parse_arguments(A "" "LABEL" "SOURCES" ${ARGN})
  quillmar_test(${name} LABEL ${A_LABEL} SOURCES ${A_SOURCES} LIBS quillmar_app_harness ENV QT_QPA_PLATFORM=offscreen
    PROCESS_PER_TEST)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
endfunction()
quillmar_app_test(app_start_test LABEL integration SOURCES integration/app_start_test.cpp)
quillmar_app_test(main_window_methods_test LABEL integration SOURCES integration/main_window_methods_test.cpp)
quillmar_app_test(main_window_view_test LABEL integration SOURCES integration/main_window_view_test.cpp)
quillmar_app_test(session_window_pages_test LABEL integration SOURCES integration/session_window_pages_test.cpp)
quillmar_app_test(session_flow_test LABEL integration SOURCES integration/session_flow_test.cpp)
quillmar_app_test(session_input_test LABEL integration SOURCES integration/session_input_test.cpp)
quillmar_app_test(remote_window_test LABEL integration SOURCES integration/remote_window_test.cpp)
quillmar_app_test(port_forward_flow_test LABEL integration SOURCES integration/port_forward_flow_test.cpp)
quillmar_app_test(file_transfer_flow_test LABEL integration SOURCES integration/file_transfer_flow_test.cpp)
quillmar_app_test(cm_flow_test LABEL integration SOURCES integration/cm_flow_test.cpp)
quillmar_app_test(chat_flow_test LABEL integration SOURCES integration/chat_flow_test.cpp)
quillmar_app_test(account_flow_test LABEL integration SOURCES integration/account_flow_test.cpp)
quillmar_app_test(address_book_flow_test LABEL integration SOURCES integration/address_book_flow_test.cpp)
quillmar_app_test(plugin_flow_test LABEL integration SOURCES integration/plugin_flow_test.cpp)
target_link_libraries(port_forward_flow_test PRIVATE quillmar_test_net)
target_link_libraries(account_flow_test PRIVATE quillmar_test_net quillmar_account_server quillmar_account_server_testing)
# The login rows record the links opened through a handler object of their own.
set_target_properties(account_flow_test PROPERTIES AUTOMOC ON)
target_link_libraries(address_book_flow_test PRIVATE quillmar_account_server PkgConfig::sodium)
# The same harness on a screen of scale factor 2.
quillmar_test(adjust_window_scale_test LABEL integration SOURCES integration/adjust_window_scale_test.cpp
  LIBS quillmar_app_harness ENV QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 PROCESS_PER_TEST)
set_target_properties(adjust_window_scale_test PROPERTIES ENABLE_EXPORTS ON)

# The settings as a user drives them (the tabs add their rows as sources of their own); the options
# are read back with qm-config.
quillmar_app_test(settings_flow_test LABEL integration SOURCES settings/settings_flow_test.cpp
  settings/network_flow_test.cpp settings/account_about_flow_rows_test.cpp settings/install_flow_rows_test.cpp
  settings/display_flow_test.cpp
  settings/safety_flow_test.cpp settings/slow_service_flow_test.cpp support/qm_config.cpp)
target_link_libraries(settings_flow_test PRIVATE quillmar_account_server)
target_compile_definitions(settings_flow_test PRIVATE QM_CONFIG_PATH="$<TARGET_FILE:qm-config>" QM_IPC_PATH="$<TARGET_FILE:qm-ipc>")
add_dependencies(settings_flow_test qm-config qm-ipc)
