# Standard messages, the question dialog with remembered answers, progress windows.
# Needs the window toolkit; a build of selected modules without platform/ui skips it.
if(NOT TARGET ui_core)
    message(STATUS "core_messages skipped: platform/ui is not part of this build")
    return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)

add_library(core_messages STATIC
    ${CMAKE_CURRENT_LIST_DIR}/uUN_Standardmeldungen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uUN_Standardmeldungen.h
    ${CMAKE_CURRENT_LIST_DIR}/uFormMeldungsFrage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uFormMeldungsFrage.h
    ${CMAKE_CURRENT_LIST_DIR}/uFO_Statusanzeige01.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uFO_Statusanzeige01.h
    ${CMAKE_CURRENT_LIST_DIR}/uFO_Statusanzeige02.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uFO_Statusanzeige02.h
)
set_target_properties(core_messages PROPERTIES AUTOMOC ON)
target_link_libraries(core_messages PUBLIC ui_core core_base)

velmaro_test(NAME core_messages_test QT
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/uUN_Standardmeldungen_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/uFormMeldungsFrage_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/uFO_Statusanzeige_test.cpp
    LIBS core_messages ui_testing)
