# zarvin_orch_gmp: the orchestrator's test run with the 256-bit entropy.
add_executable(zarvin_orch_gmp ${CMAKE_CURRENT_SOURCE_DIR}/zarvin_orch_gmp.cpp ${CMAKE_CURRENT_SOURCE_DIR}/orchestrator_run.cpp)
target_link_libraries(zarvin_orch_gmp PRIVATE zarvin_orchestrator zarvin_common zarvin_datagen)
