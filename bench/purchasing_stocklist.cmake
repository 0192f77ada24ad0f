# Purchasing: the stock levels list (frame 32) opened on many stock-keeping articles and every
# row's three stock figures read, side by side with isql-fb running the same select
# (bench/purchasing_stocklist_bench.sh).
if(TARGET purchasing_screens AND TARGET testing_clientdb)
    add_executable(bench_purchasing_stocklist ${CMAKE_CURRENT_LIST_DIR}/purchasing_stocklist.cpp)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    target_link_libraries(bench_purchasing_stocklist PRIVATE purchasing_screens testing_clientdb Qt6::Widgets)
endif()
