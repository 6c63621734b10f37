# Flags shared by every target of the project, and the helpers that the
# subdirectories use to declare libraries, test programs and benchmarks.

add_library(tov_flags INTERFACE)
target_compile_options(tov_flags INTERFACE -Wall -Wextra -Werror -ffp-contract=off)
# GCC 12's identical code folding merges functions that differ only in the
# types of their variable arguments (a call passing -1 and one passing -1LL
# become one), which miscompiles callers of the format functions.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tov_flags INTERFACE -fno-ipa-icf)
endif()
target_include_directories(tov_flags INTERFACE
  ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/base ${PROJECT_SOURCE_DIR}/TOVapi)

if(WIN32)
  # C99 printf forms (1e+05, inf, nan) on both targets.
  target_compile_definitions(tov_flags INTERFACE __USE_MINGW_ANSI_STDIO=1 WIN32_LEAN_AND_MEAN NOMINMAX)
  # Everything stands alone: no libstdc++, libgcc or winpthread DLL beside it.
  target_link_options(tov_flags INTERFACE -static -static-libgcc -static-libstdc++)
endif()

if(TOV_SANITIZE)
  target_compile_options(tov_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(tov_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(TOV_SANITIZE_THREAD)
  target_compile_options(tov_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tov_flags INTERFACE -fsanitize=thread)
endif()

if(TOV_FUZZ)
  target_compile_options(tov_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  target_link_options(tov_flags INTERFACE -fsanitize=address,undefined)
endif()

# The emulator that runs the cross-built test programs: wine with a prefix of
# its own inside the build tree, quiet, and with nothing to install at first start.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(TOV_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()

if(NOT TOV_FUZZ)
  if(WIN32)
    # GoogleTest built from Debian's source package with the cross compiler.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    target_compile_options(gtest PRIVATE -w)
    target_compile_options(gtest_main PRIVATE -w)
    target_compile_options(gmock PRIVATE -w)
    target_link_options(gtest INTERFACE -static -static-libgcc -static-libstdc++)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

# tov_library(name SOURCES...): a static library of the project.
function(tov_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC tov_flags)
endfunction()

# tov_test(name SOURCES files... [LIBS libs...] [WINDOWS_ONLY] [WINDOWED] [NATIVE_ONLY] [OWN_MAIN])
# One test program of an area; its cases are registered with ctest one by one.
# WINDOWED: it opens real windows (Windows only); such programs never share
# the X display with one another, so that focus and pictures stay their own.
function(tov_test name)
  cmake_parse_arguments(T "WINDOWS_ONLY;WINDOWED;NATIVE_ONLY;OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  if(T_WINDOWED)
    set(T_WINDOWS_ONLY ON)
  endif()
  if(T_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  if(T_NATIVE_ONLY AND WIN32)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tov_testhost GTest::gmock GTest::gtest tov_flags)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE TOV_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # One ctest entry per program: under wine every process start costs, and
  # GoogleTest's own report names the failing cases.
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=0)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "TOV_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
  if(T_WINDOWED)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK tov_display)
  endif()
endfunction()
