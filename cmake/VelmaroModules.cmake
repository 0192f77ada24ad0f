# Helpers shared by every module folder.
#
#   velmaro_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [QT] [LABELS l1 l2] [ENV "K=V" ...]
#                [LOCKS resource ...] [TIMEOUT seconds])
#
# Builds a GoogleTest executable and registers it with ctest. QT links the gtest main
# that runs a QApplication on the offscreen platform; without it the plain main is used.
# Every test runs with VELMARO_TEST_TMP pointing into the build tree. LOCKS names resources
# (a fixed file, a device, the test server's global state) that no two tests may use at the
# same time; ctest -j then never runs two tests holding the same lock together.
#
# Test programs are compiled without optimisation (the code under test keeps the build's
# level) and share one precompiled header of GoogleTest, Qt and the standard library per
# kind (plain or QT), built once by a carrier target.

set(VELMARO_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VELMARO_TEST_COMPILE_OPTIONS "-O0" CACHE STRING "Extra compile options of the test programs")
option(VELMARO_TEST_PCH "Test programs share a precompiled header" ON)

# ASan options of every test: leaks are found; the suppressions name only libraries
# outside this project (cmake/lsan.supp says which and why)
set(VELMARO_ASAN_OPTIONS "detect_leaks=1:abort_on_error=0")
set(VELMARO_LSAN_OPTIONS "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")

# the carrier of the shared precompiled header of one kind (plain or qt)
function(_velmaro_test_pch_carrier kind out)
    set(carrier velmaro_test_pch_${kind})
    if(NOT TARGET ${carrier})
        add_executable(${carrier} EXCLUDE_FROM_ALL ${VELMARO_CMAKE_DIR}/pch/carrier.cpp)
        set(headers <gtest/gtest.h> <algorithm> <chrono> <cstdint> <cstring> <filesystem> <fstream>
                    <functional> <memory> <optional> <string> <vector>)
        if(kind STREQUAL "qt")
            target_link_libraries(${carrier} PRIVATE testing_qt_main)
            list(APPEND headers <QApplication> <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo>
                                <QLabel> <QString> <QStringList> <QVariant> <QWidget>)
        else()
            target_link_libraries(${carrier} PRIVATE testing_main)
        endif()
        target_compile_options(${carrier} PRIVATE ${VELMARO_TEST_COMPILE_OPTIONS} -fPIC)
        target_precompile_headers(${carrier} PRIVATE ${headers})
    endif()
    set(${out} ${carrier} PARENT_SCOPE)
endfunction()

function(velmaro_test)
    if(NOT VELMARO_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV;LOCKS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    if(T_QT)
        target_link_libraries(${T_NAME} PRIVATE testing_qt_main)
        set(_kind qt)
    else()
        target_link_libraries(${T_NAME} PRIVATE testing_main)
        set(_kind plain)
    endif()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
    target_compile_options(${T_NAME} PRIVATE ${VELMARO_TEST_COMPILE_OPTIONS})
    if(VELMARO_TEST_PCH)
        # Qt's targets ask for -fPIC; every test program is compiled so, with or without
        # Qt, so that the shared header fits all of them
        target_compile_options(${T_NAME} PRIVATE -fPIC)
        _velmaro_test_pch_carrier(${_kind} _carrier)
        target_precompile_headers(${T_NAME} REUSE_FROM ${_carrier})
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 600)
    endif()
    set(_env "QT_QPA_PLATFORM=offscreen"
             "ASAN_OPTIONS=${VELMARO_ASAN_OPTIONS}"
             "LSAN_OPTIONS=${VELMARO_LSAN_OPTIONS}"
             "UBSAN_OPTIONS=print_stacktrace=1"
             "VELMARO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
             ${T_ENV})
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "${_env}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_LOCKS)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
    endif()
endfunction()
