# The mount service's reader of images as virtual disks, without FUSE and the loop device:
# bench/image_mount_bench.sh times it beside the mounted reads.
if(TARGET mountd_source)
    add_executable(mount_source_tool ${CMAKE_CURRENT_LIST_DIR}/mount_source_tool.cpp)
    target_link_libraries(mount_source_tool PRIVATE mountd_source)
endif()
