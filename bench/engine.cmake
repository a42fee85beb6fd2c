# engine_bench: the pooled package engine (both deflate engines, levels 6, 9, 12) at 1, 2,
# 4, 8 and all usable threads, on the programs' 10 MiB test data and on 128 MiB of mixed data.
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries(engine_bench PRIVATE zarvin_orchestrator zarvin_datagen)
