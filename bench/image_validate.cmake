# Validation of 1 GiB sector images (plain and LZNT1 blocks, written by the test image
# builder) against sha256sum of the same segment files; bench/image_validate_bench.sh
# makes the images and times both sides.
if(TARGET image_reader)
    add_executable(image_validate_tool ${CMAKE_CURRENT_LIST_DIR}/image_validate_tool.cpp
        ${CMAKE_SOURCE_DIR}/gui/src/image/testing/ImageBuilder.cpp)
    target_link_libraries(image_validate_tool PRIVATE image_reader)
endif()
