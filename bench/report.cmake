# Report engine: a 20,000-row list of six columns laid out and written to PDF, side by
# side with groff setting the same rows as a table (bench/report_bench.sh).
if(TARGET report_output)
    add_executable(bench_report_list ${CMAKE_CURRENT_LIST_DIR}/report_list.cpp)
    target_link_libraries(bench_report_list PRIVATE report_output)
endif()
