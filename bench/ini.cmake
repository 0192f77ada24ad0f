# Settings files: reading one key of a 40 MB file (bench/ini_bench.sh), timed as a whole
# process next to awk finding the same key.
if(TARGET rtl)
    add_executable(bench_ini_read ${CMAKE_CURRENT_LIST_DIR}/ini_read.cpp)
    target_link_libraries(bench_ini_read PRIVATE rtl)
endif()
