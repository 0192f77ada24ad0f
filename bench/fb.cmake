# Firebird layer: fetching 100,000 rows of 10 mixed columns through a read-only cursor,
# side by side with isql-fb (bench/fb_bench.sh).
if(TARGET fb)
    add_executable(bench_fb_fetch ${CMAKE_CURRENT_LIST_DIR}/fb_fetch.cpp)
    target_link_libraries(bench_fb_fetch PRIVATE fb)
endif()
