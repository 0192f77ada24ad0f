# Allocation bitmap of a volume image through the native file-system layer, timed as a
# whole process against dumpe2fs; bench/imaging_bitmap_bench.sh makes the 4 GiB sparse
# ext4 image and runs both.
if(TARGET storage)
    add_executable(imaging_bitmap_tool ${CMAKE_CURRENT_LIST_DIR}/imaging_bitmap_tool.cpp)
    target_link_libraries(imaging_bitmap_tool PRIVATE storage)
endif()
