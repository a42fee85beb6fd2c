# library_bench: the library's buffer and push paths against the stream engine's, in memory.
add_executable(library_bench ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp)
target_link_libraries(library_bench PRIVATE zarvin_api zarvin_engine benchmark::benchmark)
