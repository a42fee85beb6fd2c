# The orchestrator test run, built against zarvin_orchestrator_gmp.
add_executable(zarvin_orch_gmp ${CMAKE_CURRENT_SOURCE_DIR}/zarvin_orch.cpp)
target_link_libraries(zarvin_orch_gmp PRIVATE zarvin_orchestrator_gmp zarvin_common zarvin_datagen)
