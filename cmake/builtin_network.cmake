# The network compiled into the engine: nets/orlo-default.nnue, or the file
# that ORLO_EVALFILE names (`make EVALFILE=PATH`: how a tester builds the
# engine with the network under test), becomes a C++ source with its bytes
# (cmake/embed_file.cmake), regenerated whenever the file is replaced, so that
# build/orlo needs no file beside it.  Sets ORLO_BUILTIN_NETWORK_SRC for the
# target that carries it (the eval layer).
get_filename_component(orlo_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(ORLO_EVALFILE "" CACHE FILEPATH "the network to build in (empty: nets/orlo-default.nnue)")
if(ORLO_EVALFILE)
  get_filename_component(ORLO_NETWORK_FILE ${ORLO_EVALFILE} ABSOLUTE)
  if(NOT EXISTS ${ORLO_NETWORK_FILE} OR IS_DIRECTORY ${ORLO_NETWORK_FILE})
    message(FATAL_ERROR "EVALFILE ${ORLO_EVALFILE}: no such network file")
  endif()
else()
  set(ORLO_NETWORK_FILE ${orlo_root}/nets/orlo-default.nnue)
endif()
set(ORLO_BUILTIN_NETWORK_SRC ${CMAKE_BINARY_DIR}/generated/builtin_network.cpp)
add_custom_command(
  OUTPUT ${ORLO_BUILTIN_NETWORK_SRC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DINPUT=${ORLO_NETWORK_FILE} -DOUTPUT=${ORLO_BUILTIN_NETWORK_SRC}
          -DSYMBOL=builtin_network -P ${orlo_root}/cmake/embed_file.cmake
  DEPENDS ${ORLO_NETWORK_FILE} ${orlo_root}/cmake/embed_file.cmake
  COMMENT "Embedding the built-in network ${ORLO_NETWORK_FILE}"
  VERBATIM)
