# Report charts: the turnover year chart over 200,000 invoice lines, side by side with
# isql-fb running the same statement (bench/charts_bench.sh).
if(TARGET reports_charts AND TARGET testing_clientdb)
    add_executable(bench_charts ${CMAKE_CURRENT_LIST_DIR}/charts_year.cpp)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    target_link_libraries(bench_charts PRIVATE reports_charts testing_clientdb Qt6::Widgets)
endif()
