# The App of the session tests: libApp.so with a test session view in every remote window, and
# the tests of sessions on it (the real core with simulated peers, the App test harness).
add_library(App_sessions SHARED support/session_app.cpp support/test_session_view.cpp)
target_link_libraries(App_sessions PRIVATE quillmar_ui quillmar_warnings)
set_target_properties(App_sessions PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

function(quillmar_session_app_test name)
  quillmar_app_test(${name} ${ARGN})
  add_dependencies(${name} App_sessions)
  target_compile_definitions(${name} PRIVATE QUILLMAR_SESSION_APP="$<TARGET_FILE:App_sessions>")
endfunction()
quillmar_session_app_test(session_flow_test LABEL integration SOURCES integration/session_flow_test.cpp)
quillmar_session_app_test(session_input_test LABEL integration SOURCES integration/session_input_test.cpp)
