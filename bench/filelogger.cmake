# Program log write rate.
if(TARGET vorlen-bench)
  target_sources(vorlen-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FileLoggerBench.cpp)
  target_link_libraries(vorlen-bench PRIVATE vorlen_util)
endif()
