# The orchestrator test run, built against zarvin_orchestrator_phase2.
add_executable(zarvin_orch_phase2 ${CMAKE_CURRENT_SOURCE_DIR}/zarvin_orch.cpp)
target_link_libraries(zarvin_orch_phase2 PRIVATE zarvin_orchestrator_phase2 zarvin_common zarvin_datagen)
