# ruvo_unity_batches(<target> <size>)
#
# Compiles the sources of <target> in unity batches: up to <size> files of the same folder
# are included into one translation unit, so the headers they share (the standard library,
# nlohmann/json, GoogleTest and gmock in the tests) are parsed, and their templates compiled,
# once a batch instead of once a file. Batches never cross a folder and are cut in the
# folder's file order, so a file added to one folder moves the batches of that folder only,
# and the others keep their compile-cache entries.
#
# A batch is a file of the build tree that includes its members by their path relative to
# it, never by an absolute path: the build folder sits at the same place in every clone
# (build/<preset>), so what ccache keys stays the same in a clone in another folder.
#
# The files of a batch share one translation unit. A file's own helpers therefore go in an
# anonymous namespace under names that no other file of its folder uses: a repeated name
# stops the build (redefinition, or an ambiguous call), and an overload of the same name in
# a neighbour could be chosen instead. A file that cannot share (a macro of its own, a name
# it must keep) gets the source property SKIP_UNITY_BUILD_INCLUSION; a file with compile
# definitions of its own (ruvo_source_definitions) is compiled alone. This is called after
# every other setting of the target's sources. -DRUVO_UNITY_BUILD=OFF compiles every file
# alone, which shows whether a failure comes from sharing.
option(RUVO_UNITY_BUILD "Compile the modules and the test programs in unity batches of one folder's files" ON)

function(ruvo_unity_batches target size)
  if(NOT RUVO_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(batch_dir ${CMAKE_BINARY_DIR}/unity/${target})
  set(kept "")
  set(keys "")
  foreach(source ${sources})
    set(path ${source})
    if(NOT IS_ABSOLUTE "${path}")
      set(path ${CMAKE_SOURCE_DIR}/${path})
    endif()
    set(alone ON)
    if(path MATCHES "\\.cpp$" AND path MATCHES "^${CMAKE_SOURCE_DIR}/" AND NOT path MATCHES "^${CMAKE_BINARY_DIR}/")
      get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(definitions ${path} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      if(NOT skip AND NOT definitions)
        set(alone OFF)
      endif()
    endif()
    if(alone)
      list(APPEND kept ${source})
      continue()
    endif()
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${path})
    get_filename_component(folder ${folder} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
      list(APPEND keys ${key})
    endif()
    math(EXPR batch "${count_${key}} / ${size}")
    math(EXPR count_${key} "${count_${key}} + 1")
    file(RELATIVE_PATH relative ${batch_dir} ${path})
    string(APPEND content_${key}_${batch} "#include \"${relative}\"\n")
  endforeach()
  foreach(key ${keys})
    math(EXPR last "(${count_${key}} - 1) / ${size}")
    foreach(batch RANGE ${last})
      set(file ${batch_dir}/${key}_${batch}.cpp)
      # Written only when its list changes, so an unchanged batch is not compiled again.
      file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: one unity batch of ${target}.\n${content_${key}_${batch}}" @ONLY)
      list(APPEND kept ${file})
    endforeach()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()
