# Random-input run of the quantity formula interpreter and the template file reader
# (bench/articles_formula_fuzz.sh builds it with the sanitizers and runs it for a while).
if(TARGET articles_formula)
    add_executable(bench_articles_formula_fuzz ${CMAKE_CURRENT_LIST_DIR}/articles_formula_fuzz.cpp)
    target_link_libraries(bench_articles_formula_fuzz PRIVATE articles_formula)
endif()
