# Data grid: a list over 100,000 invoices (sorted, grouped, with footer) beside the raw
# cursor fetch and isql-fb on the same select (bench/grid_bench.sh).
if(TARGET ui_grid)
    add_executable(bench_grid_list ${CMAKE_CURRENT_LIST_DIR}/grid_list.cpp)
    target_link_libraries(bench_grid_list PRIVATE ui_grid)
endif()
