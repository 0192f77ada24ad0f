# The client database of the program's schema version for tests (template built once per
# test run, copied per test). Built whenever the client-database module is. testing/ includes
# this file before any module folder: the core's fixture, a layer below this module, links it.
if(VELMARO_MODULES STREQUAL "" OR "velmaro/dbadmin" IN_LIST VELMARO_MODULES)
    add_library(testing_clientdb STATIC ${CMAKE_CURRENT_LIST_DIR}/ClientDatabase.cpp ${CMAKE_CURRENT_LIST_DIR}/ClientDatabase.h)
    target_link_libraries(testing_clientdb PUBLIC testing_fb dbadmin dbadmin_anlegen)
    # the template is made again whenever the steps' library was rebuilt; the tests learn
    # the library's path from their environment (cmake/VelmaroModules.cmake)
    set_property(GLOBAL APPEND PROPERTY VELMARO_TEST_ENV "VELMARO_DBADMIN_LIB=$<TARGET_FILE:dbadmin>")
endif()
