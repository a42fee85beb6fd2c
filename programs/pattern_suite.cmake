# Built with the variant of the pattern stage that has no polynomial step.
add_executable(pattern_suite ${CMAKE_CURRENT_LIST_DIR}/pattern_suite.cpp)
target_link_libraries(pattern_suite PRIVATE zarvin_pattern_stage zarvin_datagen zarvin_common)
