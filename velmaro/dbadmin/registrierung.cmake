# dbadmin_registrierung
# The schema administration's part of the program's assembly: the login's version check,
# the client-database registration and the repairs of the service console.
if(TARGET dbadmin_mandanten AND TARGET core_start)
    add_library(dbadmin_registrierung STATIC
        ${CMAKE_CURRENT_LIST_DIR}/uVerwaltungRegistrierung.cpp
        ${CMAKE_CURRENT_LIST_DIR}/uVerwaltungRegistrierung.h)
    target_link_libraries(dbadmin_registrierung PUBLIC dbadmin dbadmin_mandanten core_start)
endif()
