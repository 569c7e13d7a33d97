# ruvo_module(<name> <folder> [RECURSE] [DEPS <module>...] [LIBS <library>...])
#
# Builds the .cpp files of one source folder (and its subfolders with RECURSE) into the
# library ruvo_<name>. The folder's headers are laid out as links in a folder of the
# module's own under the build tree, and that folder is the only way to reach them: a
# module's sources see their own headers and those of the modules named in DEPS, and
# nothing else of src/. Dependencies are private, so naming a module does not hand its
# headers on to the modules above.

function(ruvo_module name folder)
  cmake_parse_arguments(PARSE_ARGV 2 M "RECURSE" "" "DEPS;LIBS")
  set(glob GLOB)
  if(M_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  file(${glob} headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/${folder}/*.h)

  set(staged ${CMAKE_BINARY_DIR}/modules/${name})
  file(REMOVE_RECURSE ${staged})
  file(MAKE_DIRECTORY ${staged})
  foreach(header ${headers})
    get_filename_component(header_dir ${staged}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${header_dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${header} ${staged}/${header} SYMBOLIC)
  endforeach()

  list(TRANSFORM M_DEPS PREPEND ruvo_)
  add_library(ruvo_${name} STATIC ${sources})
  target_include_directories(ruvo_${name} PUBLIC ${staged})
  target_link_libraries(ruvo_${name} PRIVATE ${M_DEPS} ${M_LIBS})
  set_property(GLOBAL APPEND PROPERTY RUVO_MODULES ruvo_${name})
endfunction()
