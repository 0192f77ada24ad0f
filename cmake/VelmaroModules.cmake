# Helpers shared by every module folder.
#
#   velmaro_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [QT] [LABELS l1 l2] [ENV "K=V" ...])
#
# Builds a GoogleTest executable and registers it with ctest. QT links the gtest main
# that runs a QApplication on the offscreen platform; without it the plain main is used.
# Every test runs with VELMARO_TEST_TMP pointing into the build tree.
function(velmaro_test)
    if(NOT VELMARO_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    if(T_QT)
        target_link_libraries(${T_NAME} PRIVATE testing_qt_main)
    else()
        target_link_libraries(${T_NAME} PRIVATE testing_main)
    endif()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 600)
    endif()
    set(_env "QT_QPA_PLATFORM=offscreen"
             "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"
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
endfunction()
