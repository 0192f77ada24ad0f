# Documents: orders delivered and invoiced completely through the engine, side by side with
# isql-fb running the same inserts and updates as a script (bench/documents_chain_bench.sh).
if(TARGET documents_engine AND TARGET testing_clientdb)
    add_executable(bench_documents_chain ${CMAKE_CURRENT_LIST_DIR}/documents_chain.cpp)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    target_link_libraries(bench_documents_chain PRIVATE documents_engine testing_clientdb Qt6::Widgets)
endif()
