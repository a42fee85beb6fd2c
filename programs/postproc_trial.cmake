add_executable(postproc_trial ${CMAKE_CURRENT_LIST_DIR}/postproc_trial.cpp)
target_link_libraries(postproc_trial PRIVATE zarvin_trial_postproc zarvin_datagen zarvin_trial_report zarvin_common
                                             zarvin_compress_core)
