# zarvin_orch_phase2: the orchestrator's test run with the 256-bit entropy and the pattern stage.
add_executable(zarvin_orch_phase2 ${CMAKE_CURRENT_SOURCE_DIR}/zarvin_orch_phase2.cpp ${CMAKE_CURRENT_SOURCE_DIR}/orchestrator_run.cpp)
target_link_libraries(zarvin_orch_phase2 PRIVATE zarvin_orchestrator zarvin_common zarvin_datagen)
