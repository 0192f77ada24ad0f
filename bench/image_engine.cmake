# Image creation through the engine against partclone and dd on one ext4 partition;
# bench/image_engine_bench.sh makes the fixture disk and times both sides.
if(TARGET image_engine)
    add_executable(image_engine_tool ${CMAKE_CURRENT_LIST_DIR}/image_engine_tool.cpp)
    target_link_libraries(image_engine_tool PRIVATE image_engine)
endif()
