# zarvin_orch: the orchestrator's test run with the single-precision entropy.
add_executable(zarvin_orch ${CMAKE_CURRENT_SOURCE_DIR}/zarvin_orch.cpp ${CMAKE_CURRENT_SOURCE_DIR}/orchestrator_run.cpp)
target_link_libraries(zarvin_orch PRIVATE zarvin_orchestrator zarvin_common zarvin_datagen)
