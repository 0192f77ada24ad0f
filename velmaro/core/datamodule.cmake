# Main data module (connection, login, option table, single values, record-lock probe,
# reminder poll) and the global settings object with its parts.
# Needs the Firebird layer, the registry layer and the window toolkit; a build of selected
# modules without them skips it.
if(TARGET fb AND TARGET registry AND TARGET ui_core)
    find_package(Qt6 REQUIRED COMPONENTS Core Gui)

    add_library(core_main STATIC
        ${CMAKE_CURRENT_LIST_DIR}/uDataModuleMain.cpp
        ${CMAKE_CURRENT_LIST_DIR}/uFormMainWerte.cpp
        ${CMAKE_CURRENT_LIST_DIR}/uGlobalTeile.cpp
        ${CMAKE_CURRENT_LIST_DIR}/uAnwendungsparameter.cpp
        ${CMAKE_CURRENT_LIST_DIR}/uAnwendungslayout.cpp
        ${CMAKE_CURRENT_LIST_DIR}/uEinstellungenFunktionen.cpp
        ${CMAKE_CURRENT_LIST_DIR}/uWindowsSystem.cpp
        ${CMAKE_CURRENT_LIST_DIR}/uArbeitsplatzEinstellungen.cpp
    )
    target_link_libraries(core_main PUBLIC fb registry native rtl core_base ui_core Qt6::Core Qt6::Gui)

    if(TARGET testing_fb AND TARGET ui_testing)
        # the logins hash passwords (slow under the sanitizers): a test program of their own
        velmaro_test(NAME core_main_login_test QT
            SOURCES
                ${CMAKE_CURRENT_LIST_DIR}/tests/CoreTestDatenbank.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/uAnmeldenTest.cpp
            LIBS core_main testing_fb ui_testing)
        velmaro_test(NAME core_main_test QT
            SOURCES
                ${CMAKE_CURRENT_LIST_DIR}/tests/CoreTestDatenbank.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/uDataModuleMainTest.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/uOptionenTest.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/uGlobalTeileTest.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/uArbeitsplatzTest.cpp
            LIBS core_main testing_fb ui_testing)
    endif()
    # the same on the client database of the program's version (when the schema module is built)
    if(TARGET testing_clientdb AND TARGET ui_testing)
        velmaro_test(NAME core_main_v6_test QT
            SOURCES
                ${CMAKE_CURRENT_LIST_DIR}/tests/CoreTestDatenbank.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/uVollDatenbankTest.cpp
            LIBS core_main testing_clientdb ui_testing)
    endif()
else()
    message(STATUS "core_main skipped: platform/fb, platform/registry or platform/ui is not part of this build")
endif()
