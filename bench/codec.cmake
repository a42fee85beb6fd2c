# The segment codec: numeric_data writes the numeric inputs as files; codec_files codes your
# files segment by segment at chosen levels and segment lengths; codec_bench times each
# transform and coder on one segment (Google Benchmark).
add_executable(numeric_data ${CMAKE_CURRENT_LIST_DIR}/numeric_data.cpp)
target_include_directories(numeric_data PRIVATE ${PROJECT_SOURCE_DIR})
add_executable(codec_files ${CMAKE_CURRENT_LIST_DIR}/codec_files.cpp)
target_link_libraries(codec_files PRIVATE zarvin_codec Threads::Threads)
add_executable(codec_bench ${CMAKE_CURRENT_LIST_DIR}/codec_bench.cpp)
target_include_directories(codec_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(codec_bench PRIVATE zarvin_codec benchmark::benchmark)
