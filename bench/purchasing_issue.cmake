# Purchasing: the stock withdrawal of a delivery note whose lines are two-level bills of
# material, through the purchasing engine in one transaction, side by side with isql-fb
# inserting the same movement rows (bench/purchasing_issue_bench.sh).
if(TARGET purchasing AND TARGET testing_clientdb)
    add_executable(bench_purchasing_issue ${CMAKE_CURRENT_LIST_DIR}/purchasing_issue.cpp)
    target_link_libraries(bench_purchasing_issue PRIVATE purchasing testing_clientdb)
endif()
