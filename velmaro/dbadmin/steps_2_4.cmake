# Schema steps 2.00.000.0 to 4.01.012, the memo-to-RTF conversion and their tests.
target_sources(dbadmin PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/uUpdateSchritte_2.cpp ${CMAKE_CURRENT_LIST_DIR}/uUpdateSchritte_2.h
    ${CMAKE_CURRENT_LIST_DIR}/uUpdateSchritte_3.cpp ${CMAKE_CURRENT_LIST_DIR}/uUpdateSchritte_3.h
    ${CMAKE_CURRENT_LIST_DIR}/uUpdateSchritte_4.cpp ${CMAKE_CURRENT_LIST_DIR}/uUpdateSchritte_4.h
    ${CMAKE_CURRENT_LIST_DIR}/uFormUpdateMemoDurchRTFErsetzen.cpp ${CMAKE_CURRENT_LIST_DIR}/uFormUpdateMemoDurchRTFErsetzen.h
)
# the progress window of the memo conversion
target_link_libraries(dbadmin PUBLIC core_messages)

if(VELMARO_TESTS)
    velmaro_test(NAME dbadmin_steps_test QT
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/StepsTest.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/Steps2Test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/Steps4Test.cpp
        LIBS dbadmin ui_testing testing_fb)
endif()
