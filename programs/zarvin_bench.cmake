# zarvin_bench: the compressor library's default variant against gzip and zlib on 10 MiB data sets.
add_executable(zarvin_bench ${CMAKE_CURRENT_LIST_DIR}/zarvin_bench.cpp)
target_link_libraries(zarvin_bench PRIVATE zarvin_compress zarvin_common zarvin_datagen ZLIB::ZLIB ${MATH_LIBRARY})
