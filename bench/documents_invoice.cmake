# Documents: direct invoices (order, delivery note, invoice) through the engine's default
# routines, saved, issued and committed, side by side with isql-fb running the same rows and
# commits as a script (bench/documents_invoice_bench.sh). The measured tool links the engine
# alone; the client database and the script come from a setup tool with the test fixtures.
if(TARGET documents_engine AND TARGET testing_clientdb)
    add_executable(bench_documents_invoice ${CMAKE_CURRENT_LIST_DIR}/documents_invoice.cpp)
    target_link_libraries(bench_documents_invoice PRIVATE documents_engine)
    add_executable(bench_documents_invoice_setup ${CMAKE_CURRENT_LIST_DIR}/documents_invoice_setup.cpp)
    target_link_libraries(bench_documents_invoice_setup PRIVATE core_main testing_clientdb)
endif()
