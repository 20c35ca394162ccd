# The program that writes the stored level profile of the demo render
# (make level-profile).
add_executable(level_profile ${CMAKE_SOURCE_DIR}/tools/level_profile/level_profile.cpp)
target_link_libraries(level_profile PRIVATE ondalyre_test_support)
