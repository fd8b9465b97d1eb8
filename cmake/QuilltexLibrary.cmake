# quilltex_library(NAME SOURCES file... [USES library...]): the library of one folder,
# quilltex_NAME, built with the project's flags, linked with the libraries of the floors
# below it that it uses, and nothing else.
#
# Its floor is proven at link time: quilltex_NAME_floor links every object of the library
# with what it uses alone, so that a call up the house (gif into convert, convert into the
# driver) is an undefined reference, not a review comment.
function(quilltex_library name)
  cmake_parse_arguments(LIBRARY "" "" "SOURCES;USES" ${ARGN})
  set(target quilltex_${name})
  add_library(${target} STATIC ${LIBRARY_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  foreach(used ${LIBRARY_USES})
    if(TARGET quilltex_${used})
      target_link_libraries(${target} PUBLIC quilltex_${used})
    else()
      target_link_libraries(${target} PUBLIC ${used})
    endif()
  endforeach()
  # The decoder's, the scaling's and the matching's loops are written for what -O3 inlines
  # and vectorizes: at -O2 (a RelWithDebInfo build, or a distribution's flags) a conversion
  # took 13 % longer, and grey and the dither 20 to 25 %. Coming after the build type's
  # flags, this wins over them in every build but a Debug one.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O3)
  endif()
  add_executable(${target}_floor ${PROJECT_SOURCE_DIR}/cmake/floor.cpp)
  target_link_libraries(${target}_floor PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()
