# The compile cache: when ccache is installed, every compile goes through it, keyed by
# paths relative to the checkout, so a fresh clone in another folder (as CI makes)
# reuses what an earlier build on the same machine compiled. Without ccache, or with
# RUVO_CCACHE=OFF, the compilers run as they are.
option(RUVO_CCACHE "Compile through ccache when it is installed" ON)
find_program(RUVO_CCACHE_PROGRAM ccache)
if(RUVO_CCACHE AND RUVO_CCACHE_PROGRAM)
  # base_dir makes the paths under the checkout relative, hash_dir off leaves the
  # working folder out of the key, and the debug information names the checkout as "."
  # so that what is stored does not depend on where it was built.
  set(ruvo_ccache_launcher ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=true
    CCACHE_MAXSIZE=25G
    ${RUVO_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${ruvo_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ruvo_ccache_launcher})
  add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()

# ruvo_source_definitions(<target> <NAME>=<value>...)
#
# Gives each definition only to the sources of <target> that name it. A definition
# that holds a path of the checkout would otherwise change the key of every source of
# the target, and a clone in another folder would compile all of them again.
function(ruvo_source_definitions target)
  get_target_property(sources ${target} SOURCES)
  foreach(definition ${ARGN})
    string(REGEX REPLACE "=.*" "" macro "${definition}")
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE "${source}")
        set(source ${CMAKE_SOURCE_DIR}/${source})
      endif()
      if(EXISTS "${source}")
        file(STRINGS "${source}" uses REGEX "${macro}")
        if(uses)
          set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS "${definition}")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()
