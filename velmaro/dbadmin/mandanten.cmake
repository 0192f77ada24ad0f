# dbadmin_mandanten: the dialog "Mandantenverwaltung" over the ten client-database entries
# of the settings file (its browse button asks the server choice of the core).
if(TARGET core_server)
    add_library(dbadmin_mandanten STATIC
        ${CMAKE_CURRENT_LIST_DIR}/uFormDatenbankRegistrieren.cpp
        ${CMAKE_CURRENT_LIST_DIR}/uFormDatenbankRegistrieren.h)
    set_target_properties(dbadmin_mandanten PROPERTIES AUTOMOC ON)
    target_link_libraries(dbadmin_mandanten PUBLIC core_server core_main ui_core Qt6::Widgets)
    if(VELMARO_TESTS AND TARGET ui_testing)
        velmaro_test(NAME dbadmin_registration_test QT
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MandantenverwaltungTest.cpp
            LIBS dbadmin_mandanten ui_testing
            ENV "VELMARO_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output/dbadmin")
    endif()
endif()
