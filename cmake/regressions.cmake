# Inputs with which fuzzing once found a fault stay under
# tests/regressions/<harness>/, one file per fault, named after it. Every
# harness that has such a folder is built again with a replay main instead of
# libFuzzer, and a test feeds it each file of its folder, in the plain and in
# the sanitizer build alike. A new folder is picked up at the next build.
file(GLOB ondalyre_regression_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/tests/regressions/*)
foreach(dir IN LISTS ondalyre_regression_dirs)
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(harness ${dir} NAME)
  set(harness_source ${CMAKE_SOURCE_DIR}/fuzz/${harness}.cpp)
  if(NOT EXISTS ${harness_source})
    message(FATAL_ERROR "tests/regressions/${harness}: there is no harness fuzz/${harness}.cpp")
  endif()
  add_executable(replay_${harness} ${harness_source} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_include_directories(replay_${harness} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(replay_${harness} PRIVATE ondalyre_readers)
  add_test(NAME regressions.${harness} COMMAND replay_${harness} ${dir})
  set_tests_properties(regressions.${harness} PROPERTIES TIMEOUT 300)
endforeach()

# The program that made those inputs with the test builders.
add_executable(mkregressions ${CMAKE_SOURCE_DIR}/tools/mkregressions/mkregressions.cpp)
target_link_libraries(mkregressions PRIVATE ondalyre_test_support)
