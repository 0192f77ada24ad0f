# Shared routines of the business program: settings files, strings, rounding, weeks,
# error and exception logs, date groups.
find_package(Qt6 REQUIRED COMPONENTS Core)

add_library(core_base STATIC
    ${CMAKE_CURRENT_LIST_DIR}/MyINIRoutines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MyStringRoutines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MyMathRoutines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MyDateTimeRoutines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uGlobal.cpp
)
target_link_libraries(core_base PUBLIC rtl Qt6::Core)

velmaro_test(NAME core_base_test
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/MyINIRoutinesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/MyStringRoutinesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/MyMathRoutinesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/MyDateTimeRoutinesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/uGlobalTest.cpp
    LIBS core_base)
