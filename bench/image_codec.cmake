# Image codec benchmarks: LZNT1 against gzip -1 and SHA-256 against sha256sum on one
# mixed corpus; bench/image_codec_bench.sh builds the corpus and times both sides.
if(TARGET image_compression AND TARGET image_checksum)
    add_executable(image_corpus ${CMAKE_CURRENT_LIST_DIR}/image_corpus.cpp)
    add_executable(lznt1_tool ${CMAKE_CURRENT_LIST_DIR}/lznt1_tool.cpp)
    target_link_libraries(lznt1_tool PRIVATE image_compression)
    add_executable(sha_tool ${CMAKE_CURRENT_LIST_DIR}/sha_tool.cpp)
    target_link_libraries(sha_tool PRIVATE image_checksum)
endif()
