# orchestrator_bench[_gmp|_phase2]: the driver against its workers, and the encoder's
# high-entropy branch against gzip, one binary per orchestrator build.
foreach(build "" _gmp _phase2)
  add_executable(orchestrator${build}_bench ${CMAKE_CURRENT_LIST_DIR}/orchestrator_bench.cpp)
  target_link_libraries(orchestrator${build}_bench PRIVATE zarvin_orchestrator${build} zarvin_datagen
                                                       benchmark::benchmark)
endforeach()
