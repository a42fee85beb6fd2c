# data_passes_bench: the encoders' passes over their data before and after they were
# fused or shared, timed side by side in one run.
add_executable(data_passes_bench ${CMAKE_CURRENT_LIST_DIR}/data_passes_bench.cpp)
target_link_libraries(data_passes_bench PRIVATE zarvin_common zarvin_compress_core zarvin_entropy_gmp
                                                zarvin_pattern_stage zarvin_trial_precision benchmark::benchmark)
