add_executable(hybrid_trial ${CMAKE_CURRENT_LIST_DIR}/hybrid_trial.cpp)
target_link_libraries(hybrid_trial PRIVATE zarvin_trial_hybrid zarvin_datagen zarvin_trial_report zarvin_common
                                           zarvin_compress_core)
