# Schema steps 5.00.000 to 6.00.000 with the chart of accounts, the shipped chart file,
# the command-line tool velmaro-dbtool and their tests.
target_sources(dbadmin PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/uUpdateSchritte_5.cpp ${CMAKE_CURRENT_LIST_DIR}/uUpdateSchritte_5.h
    ${CMAKE_CURRENT_LIST_DIR}/uUpdateKontenplan.cpp ${CMAKE_CURRENT_LIST_DIR}/uUpdateKontenplan.h
    ${CMAKE_CURRENT_LIST_DIR}/uKontenplanDatei.cpp ${CMAKE_CURRENT_LIST_DIR}/uKontenplanDatei.h
)

# installation data beside the programs (the chart import reads <program folder>/SKR)
file(GLOB DBADMIN_SKR CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/data/SKR/*)
install(FILES ${DBADMIN_SKR} DESTINATION bin/SKR)
set(DBADMIN_SKR_DIR ${CMAKE_CURRENT_LIST_DIR}/data/SKR CACHE INTERNAL "chart-of-accounts files of the installation")
function(dbadmin_skr_beside target)
    file(GLOB _skr CONFIGURE_DEPENDS ${DBADMIN_SKR_DIR}/*)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/SKR
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_skr} $<TARGET_FILE_DIR:${target}>/SKR/
        VERBATIM)
endfunction()

# velmaro-dbtool: creates client databases of the program's schema version
# (the creation itself is a small library: the test databases use it too)
add_library(dbadmin_anlegen STATIC
    ${CMAKE_CURRENT_LIST_DIR}/tools/DatenbankAnlegen.cpp ${CMAKE_CURRENT_LIST_DIR}/tools/DatenbankAnlegen.h
    ${CMAKE_CURRENT_LIST_DIR}/tools/Musterdaten.cpp ${CMAKE_CURRENT_LIST_DIR}/tools/Musterdaten.h)
target_link_libraries(dbadmin_anlegen PUBLIC dbadmin core_main rtl)
add_executable(velmaro-dbtool ${CMAKE_CURRENT_LIST_DIR}/tools/velmaro_dbtool.cpp)
target_link_libraries(velmaro-dbtool PRIVATE dbadmin_anlegen)
# the scripts and the chart file beside the tool in the build tree, as in an installation
dbadmin_sql_beside(velmaro-dbtool)
dbadmin_skr_beside(velmaro-dbtool)
install(TARGETS velmaro-dbtool DESTINATION bin)
# the tool with its scripts and chart file in the program folder (component "programmordner",
# which scripts/run-velmaro.sh installs there); the business program reads the same scripts
install(TARGETS velmaro-dbtool RUNTIME DESTINATION . COMPONENT programmordner EXCLUDE_FROM_ALL)
install(FILES ${DBADMIN_SQL} DESTINATION sql COMPONENT programmordner EXCLUDE_FROM_ALL)
install(FILES ${DBADMIN_SKR} DESTINATION SKR COMPONENT programmordner EXCLUDE_FROM_ALL)

if(VELMARO_TESTS)
    # the run command's set-up of a program folder, with this build's velmaro-dbtool (its
    # databases are templates in the run's temporary folder, shared with the tools' tests)
    add_test(NAME run_velmaro_setup_test
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tests/run_velmaro_setup_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    set_tests_properties(run_velmaro_setup_test PROPERTIES
        TIMEOUT 600
        ENVIRONMENT "ASAN_OPTIONS=${VELMARO_ASAN_OPTIONS};LSAN_OPTIONS=${VELMARO_LSAN_OPTIONS}")
    velmaro_test_cost(run_velmaro_setup_test)
    velmaro_test(NAME dbadmin_steps5_test QT
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/Steps5Test.cpp
        LIBS dbadmin dbadmin_anlegen ui_testing testing_fb testing_clientdb)
    # updates cut off and run again, a full disk, the tool's own backup and the tool itself
    velmaro_test(NAME dbadmin_resume_test QT TIMEOUT 1500
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ResumeTest.cpp
        LIBS dbadmin dbadmin_anlegen testing_fb testing_clientdb)
    set_property(TEST dbadmin_resume_test APPEND PROPERTY ENVIRONMENT "VELMARO_DBTOOL=$<TARGET_FILE:velmaro-dbtool>")
    add_dependencies(dbadmin_resume_test velmaro-dbtool)
    # the reference rows of the databases the tool makes
    velmaro_test(NAME dbadmin_reference_rows_test QT
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/GrunddatenTest.cpp
        LIBS fb testing_fb)
    set_property(TEST dbadmin_reference_rows_test APPEND PROPERTY ENVIRONMENT
        "VELMARO_DBTOOL=$<TARGET_FILE:velmaro-dbtool>")
    add_dependencies(dbadmin_reference_rows_test velmaro-dbtool)
endif()
