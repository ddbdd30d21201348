include(GoogleTest)

# One static library per core module: every .cpp of the folder.
function(glemu_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(glemu_${name} STATIC ${_sources})
  target_include_directories(glemu_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(glemu_${name} PUBLIC ${ARG_DEPS})
endfunction()

# One test executable per *_test.cpp file of the current folder.
function(glemu_tests module)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(_src ${_tests})
    get_filename_component(_stem "${_src}" NAME_WE)
    set(_target ${module}_${_stem})
    add_executable(${_target} ${_src})
    target_link_libraries(${_target} PRIVATE glemu_${module} ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_include_directories(${_target} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    target_compile_definitions(${_target} PRIVATE
      GLEMU_SAMPLES_DIR="${GLEMU_SAMPLES_DIR}"
      GLEMU_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # Each GoogleTest case is a ctest test of its own.
    gtest_discover_tests(${_target} TEST_PREFIX "${module}." DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "core;${module}" TIMEOUT 600)
  endforeach()
endfunction()

# The version string, for the files that print it: a new version rebuilds only those.
function(glemu_file_version)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_DEFINITIONS
    GLEMU_FILE_VERSION="${PROJECT_VERSION}")
endfunction()
