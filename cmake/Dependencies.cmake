# Every dependency is a Debian package installed by scripts/install-deps.sh.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(sodium REQUIRED IMPORTED_TARGET libsodium)
find_package(tomlplusplus REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(Protobuf 3.21 REQUIRED)

# Standalone Asio 1.22 is header only.
if(NOT TARGET asio::asio)
  find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
  add_library(asio::asio INTERFACE IMPORTED)
  target_include_directories(asio::asio INTERFACE ${ASIO_INCLUDE_DIR})
  target_compile_definitions(asio::asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_RECYCLING_ALLOCATOR_CACHE_SIZE=8)
  target_link_libraries(asio::asio INTERFACE Threads::Threads)
  # GCC 12 reports a false mismatched new/delete on the frames of Asio's awaitables.
  target_compile_options(asio::asio INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
  # Under clang, Asio looks for coroutines in libc++ only; libstdc++'s <coroutine> serves as well.
  target_compile_definitions(asio::asio INTERFACE $<$<CXX_COMPILER_ID:Clang>:ASIO_HAS_CO_AWAIT=1>)
  # Clang 14 cannot emit the function-type check of the undefined-behaviour sanitizer for coroutines.
  target_compile_options(asio::asio INTERFACE $<$<CXX_COMPILER_ID:Clang>:-fno-sanitize=function>)
endif()

find_package(GTest REQUIRED)
include(GoogleTest)
if(NOT QUILLMAR_FUZZ)
  find_package(benchmark REQUIRED)
endif()
