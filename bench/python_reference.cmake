# python_reference: zarvin_compress / zarvin_decompress of a file's bytes, timed in C++,
# the reference that bench/python_bench.py holds the Python calls to.
add_executable(python_reference ${CMAKE_CURRENT_LIST_DIR}/python_reference.cpp)
target_link_libraries(python_reference PRIVATE zarvin_api)
