# Rijndael-128 cipher feedback against openssl enc -aes-128-cfb; bench/aes_cfb_bench.sh
# builds the tool and times both sides.
if(TARGET image_encryption)
    add_executable(aes_cfb_tool ${CMAKE_CURRENT_LIST_DIR}/aes_cfb_tool.cpp)
    target_link_libraries(aes_cfb_tool PRIVATE image_encryption)
endif()
