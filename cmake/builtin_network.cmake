# The network compiled into the engine: nets/orlo-default.nnue becomes a C++
# source with its bytes (cmake/embed_file.cmake), regenerated whenever the file
# is replaced, so that build/orlo needs no file beside it.  Sets
# ORLO_BUILTIN_NETWORK_SRC for the target that carries it (the eval layer).
get_filename_component(orlo_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(ORLO_NETWORK_FILE ${orlo_root}/nets/orlo-default.nnue)
set(ORLO_BUILTIN_NETWORK_SRC ${CMAKE_BINARY_DIR}/generated/builtin_network.cpp)
add_custom_command(
  OUTPUT ${ORLO_BUILTIN_NETWORK_SRC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DINPUT=${ORLO_NETWORK_FILE} -DOUTPUT=${ORLO_BUILTIN_NETWORK_SRC}
          -DSYMBOL=builtin_network -P ${orlo_root}/cmake/embed_file.cmake
  DEPENDS ${ORLO_NETWORK_FILE} ${orlo_root}/cmake/embed_file.cmake
  COMMENT "Embedding the built-in network ${ORLO_NETWORK_FILE}"
  VERBATIM)
