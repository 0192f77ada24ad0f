# Document page view: a 200-line invoice shown in the page view on letter paper, side by side
# with the report engine's bare load, render and paint of the same template and record
# (bench/pageview_bench.sh).
if(TARGET output_pageview AND TARGET output_testing AND TARGET testing_clientdb)
    add_executable(bench_pageview ${CMAKE_CURRENT_LIST_DIR}/pageview.cpp)
    target_link_libraries(bench_pageview PRIVATE output_pageview output_testing testing_clientdb)
endif()
