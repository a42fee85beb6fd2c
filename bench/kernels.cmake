# kernels_bench: throughput of the shared compress/ kernels beside memcpy, on 10 MiB.
add_executable(kernels_bench ${CMAKE_CURRENT_LIST_DIR}/kernels_bench.cpp)
target_link_libraries(kernels_bench PRIVATE zarvin_compress_core benchmark::benchmark)
