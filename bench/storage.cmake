# The storage's partition and disk operations, one per process, for the wipe benchmark
# and the boot-code check (bench/storage_wipe_bench.sh, bench/bootcode_qemu.sh).
if(TARGET storage)
    add_executable(storage_tool ${CMAKE_CURRENT_LIST_DIR}/storage_tool.cpp)
    target_link_libraries(storage_tool PRIVATE storage)
endif()
