# Workbook import: 10,000 customers from an import workbook through the wizard's analysis and
# take-over, side by side with isql-fb inserting the same rows (bench/workbook_import_bench.sh).
if(TARGET interchange_workbook AND TARGET testing_clientdb)
    add_executable(bench_workbook_import ${CMAKE_CURRENT_LIST_DIR}/workbook_import.cpp)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    target_link_libraries(bench_workbook_import PRIVATE interchange_workbook testing_clientdb Qt6::Widgets)
endif()
