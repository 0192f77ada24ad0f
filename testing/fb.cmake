# Test databases on the Firebird layer (embedded files in temporary folders, the test server).
# Built whenever platform/fb is part of the build.
if(VELMARO_MODULES STREQUAL "" OR "platform/fb" IN_LIST VELMARO_MODULES)
    add_library(testing_fb STATIC ${CMAKE_CURRENT_LIST_DIR}/TestDatabase.cpp)
    target_link_libraries(testing_fb PUBLIC fb testing_core Qt6::Core)
endif()
