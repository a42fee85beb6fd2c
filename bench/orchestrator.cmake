# orchestrator_bench: the driver against its workers, and the encoder's high-entropy branch
# against gzip, for each of the orchestrator programs' segment options.
add_executable(orchestrator_bench ${CMAKE_CURRENT_LIST_DIR}/orchestrator_bench.cpp)
target_link_libraries(orchestrator_bench PRIVATE zarvin_orchestrator zarvin_datagen benchmark::benchmark)
