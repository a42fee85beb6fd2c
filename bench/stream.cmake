# stream_bench: the ".zrv" stream engine: peak memory of 100 MiB and 4 GiB streams, and
# compression and decompression throughput on one thread and on all cores; with
# --decode-rate FILE..., decoding against libzstd's own rate on the same segments; the
# frames' CRC-32 against libdeflate's.
add_executable(stream_bench ${CMAKE_CURRENT_LIST_DIR}/stream_bench.cpp)
target_link_libraries(stream_bench PRIVATE zarvin_engine zstd::zstd libdeflate::libdeflate benchmark::benchmark)
