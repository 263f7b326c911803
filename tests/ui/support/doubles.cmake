# The user interface's test doubles that need no test framework, so that the fuzz targets link
# them as the tests do: virtual-time timers and the scripted shell core over the shell models;
# the in-process core, the recording session core and the recording window over the session
# models.
set(_ui_tests ${PROJECT_SOURCE_DIR}/tests/ui)
add_library(quillmar_shell_doubles STATIC
  ${_ui_tests}/support/fake_shell_core.cpp
  ${_ui_tests}/support/manual_timers.cpp
  ${QUILLMAR_SHELL_CORE_TEST_SOURCES})
add_dependencies(quillmar_shell_doubles quillmar_bridge_codegen)
target_include_directories(quillmar_shell_doubles PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
target_link_libraries(quillmar_shell_doubles PUBLIC quillmar_shell_models PRIVATE quillmar_warnings)

add_library(quillmar_session_doubles STATIC
  ${_ui_tests}/support/bridge_harness.cpp
  ${_ui_tests}/models/support/recording_window.cpp
  ${_ui_tests}/models/support/session_core.cpp
  ${_ui_tests}/models/support/session_core_files.cpp
  ${_ui_tests}/models/support/session_core_options.cpp
  ${_ui_tests}/models/support/session_core_cm.cpp
  ${_ui_tests}/models/support/session_core_http.cpp
  ${_ui_tests}/models/support/session_core_groups.cpp
  ${_ui_tests}/models/support/session_core_install.cpp
  ${_ui_tests}/models/support/session_core_ab.cpp
  ${_ui_tests}/models/support/session_core_plugins.cpp
  ${_ui_tests}/models/support/session_core_peers.cpp)
target_link_libraries(quillmar_session_doubles
  PUBLIC quillmar_shell_doubles quillmar_session_models quillmar_core_objects
  INTERFACE $<TARGET_OBJECTS:quillmar_custom_client_testkey>
  PRIVATE nlohmann_json::nlohmann_json quillmar_warnings)
