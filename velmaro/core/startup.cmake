# Program entry and start-up: splash window, login dialogs, password change, the main
# window as far as it is built. Needs the main data module; a build without it skips this.
if(NOT TARGET core_main OR NOT TARGET core_messages)
    message(STATUS "core_start skipped: the main data module or the standard messages are not part of this build")
    return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)

add_library(core_start STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Velmaro.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Velmaro.h
    ${CMAKE_CURRENT_LIST_DIR}/uFormSplash.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uFormSplash.h
    ${CMAKE_CURRENT_LIST_DIR}/uFormLogin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uFormLogin.h
    ${CMAKE_CURRENT_LIST_DIR}/uFormLoginDBWechsel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uFormLoginDBWechsel.h
    ${CMAKE_CURRENT_LIST_DIR}/uFormKennwortAendern.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uFormKennwortAendern.h
    ${CMAKE_CURRENT_LIST_DIR}/uFormMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uFormMain.h
)
set_target_properties(core_start PROPERTIES AUTOMOC ON)
target_link_libraries(core_start PUBLIC core_main core_messages ui_core Qt6::Widgets)

if(TARGET testing_fb AND TARGET ui_testing AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CoreTestDatenbank.cpp)
    # logins hash and check passwords (slow under the sanitizers): two test programs
    velmaro_test(NAME core_start_test QT
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/tests/CoreTestDatenbank.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/StartTestUmgebung.h
            ${CMAKE_CURRENT_LIST_DIR}/tests/AnwendungsstartTest.cpp
        LIBS core_start testing_fb ui_testing)
    velmaro_test(NAME core_start_login_test QT
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/tests/CoreTestDatenbank.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/StartTestUmgebung.h
            ${CMAKE_CURRENT_LIST_DIR}/tests/FormLoginTest.cpp
        LIBS core_start testing_fb ui_testing)
endif()
