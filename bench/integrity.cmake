# Integrity check of many files and the file digest's SIMD kernels against the scalar one.
if(TARGET vorlen-bench)
  target_sources(vorlen-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/IntegrityBench.cpp)
  target_link_libraries(vorlen-bench PRIVATE vorlen_protection)
endif()
