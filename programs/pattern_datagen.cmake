add_executable(pattern_datagen ${CMAKE_CURRENT_LIST_DIR}/pattern_datagen.cpp)
