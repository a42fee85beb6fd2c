# zarvin_selftest: the compressor library's baseline variant under five round trips.
add_executable(zarvin_selftest ${CMAKE_CURRENT_LIST_DIR}/zarvin_selftest.cpp)
target_link_libraries(zarvin_selftest PRIVATE zarvin_compress_baseline zarvin_datagen zarvin_common ${MATH_LIBRARY})
