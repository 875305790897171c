# vorlen-bench: one binary for every benchmark; other pieces add sources with
# target_sources(vorlen-bench PRIVATE ...) and declare ratios through BenchRatios.h.
add_executable(vorlen-bench
  ${CMAKE_CURRENT_LIST_DIR}/BenchMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BenchRatios.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BenchRatios.h
  ${CMAKE_CURRENT_LIST_DIR}/GostBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GostBench.h)
target_include_directories(vorlen-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorlen-bench PRIVATE benchmark::benchmark vorlen_authserver PkgConfig::GCRYPT)
