add_executable(precision_trial ${CMAKE_CURRENT_LIST_DIR}/precision_trial.cpp)
target_link_libraries(precision_trial PRIVATE zarvin_trial_precision zarvin_datagen zarvin_compress_core zarvin_common
                                              zarvin_gmp_number ${MATH_LIBRARY})
