# Articles: +10 % on the standard price list of 10,000 articles through the bulk save, side
# by side with isql-fb running the same row updates as a script (bench/articles_price_bench.sh).
if(TARGET articles AND TARGET testing_clientdb)
    add_executable(bench_articles_price ${CMAKE_CURRENT_LIST_DIR}/articles_price.cpp)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    target_link_libraries(bench_articles_price PRIVATE articles testing_clientdb Qt6::Widgets)
endif()
