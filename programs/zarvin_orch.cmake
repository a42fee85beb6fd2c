# The orchestrator test run, built against zarvin_orchestrator.
add_executable(zarvin_orch ${CMAKE_CURRENT_SOURCE_DIR}/zarvin_orch.cpp)
target_link_libraries(zarvin_orch PRIVATE zarvin_orchestrator zarvin_common zarvin_datagen)
