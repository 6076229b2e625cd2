# How the engine's code is optimised: the instruction set, link-time
# optimisation and profile-guided optimisation.  The Makefile's default build
# sets all three (see its comments for the two-tree profile build); a plain
# CMake configure gets none of them, and neither do the sanitizer builds.
#
#   ORLO_ARCH      instruction set: "x86-64" (default: POPCNT and BMI1, the
#                  flags the engine has always been built with), "native" (the
#                  machine building it), or any other -march value such as
#                  x86-64-v2 or x86-64-v3.
#   ORLO_NO_PIE    position-dependent code and executables.
#   ORLO_LTO       link orlo and orlo-tools with link-time optimisation.
#   ORLO_LTO_JOBS  parallel link-time code generation jobs.
#   ORLO_PGO       "" none, "generate" an instrumented build that writes its
#                  profile to ORLO_PGO_DIR, "use" the profile in ORLO_PGO_DIR.
#   ORLO_PGO_DIR   the profile: one .gcda file per object of the engine's
#                  libraries and programs, and a stamp file, "trained", written
#                  after each training run.

set(ORLO_ARCH "x86-64" CACHE STRING "Instruction set: x86-64, native, or a -march value")
option(ORLO_NO_PIE "Position-dependent code and executables" OFF)
option(ORLO_LTO "Link-time optimisation of orlo and orlo-tools" OFF)
set(ORLO_LTO_JOBS 4 CACHE STRING "Parallel link-time code generation jobs")
set(ORLO_PGO "" CACHE STRING "Profile-guided optimisation: empty, generate or use")
set(ORLO_PGO_DIR "" CACHE PATH "Where the profile is written and read")

# Every build: the evaluation rounds in double precision in a few places (the
# phase blend, the mobility curves), and a fused multiply-add there rounds
# differently, which would change scores, node counts and the bench signature
# on machines that have one.  GCC contracts by default outside ISO C.
add_compile_options(-ffp-contract=off)

set(ORLO_ARCH_FLAGS)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  if(ORLO_ARCH STREQUAL "x86-64")
    # Hardware population count and bit manipulation (BMI1), on every x86-64
    # machine from 2013 on; x86-64-v2 is the choice for older ones.
    set(ORLO_ARCH_FLAGS -march=x86-64 -mpopcnt -mbmi)
  else()
    set(ORLO_ARCH_FLAGS -march=${ORLO_ARCH})
  endif()
elseif(ORLO_ARCH STREQUAL "native")
  set(ORLO_ARCH_FLAGS -mcpu=native)
elseif(NOT ORLO_ARCH STREQUAL "x86-64")
  set(ORLO_ARCH_FLAGS -march=${ORLO_ARCH})
endif()
add_compile_options(${ORLO_ARCH_FLAGS})

if(ORLO_NO_PIE)
  # The attack, key and evaluation tables are then reached by absolute
  # address, one instruction where position-independent code needs two (about
  # 4% fewer instructions in the bench); the programs lose address-space
  # randomisation of their own image, which an engine reading UCI text can do
  # without.  Everything links these objects, tests included.
  add_compile_options(-fno-pie)
  add_link_options(-no-pie)
endif()

if((ORLO_LTO OR ORLO_NO_PIE) AND (ORLO_SANITIZE OR ORLO_TSAN))
  message(FATAL_ERROR "ORLO_LTO and ORLO_NO_PIE are for release builds, not sanitizer builds")
endif()
if(NOT ORLO_PGO STREQUAL "" AND (ORLO_SANITIZE OR ORLO_TSAN))
  message(FATAL_ERROR "ORLO_PGO is for release builds, not sanitizer builds")
endif()

set(ORLO_OPT_COMPILE)
set(ORLO_PGO_STAMP)
if(ORLO_PGO STREQUAL "generate" OR ORLO_PGO STREQUAL "use")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "the profile-guided build needs g++ (found ${CMAKE_CXX_COMPILER_ID})")
  endif()
  if(ORLO_PGO_DIR STREQUAL "")
    message(FATAL_ERROR "ORLO_PGO=${ORLO_PGO} needs ORLO_PGO_DIR")
  endif()
  # The instrumented tree and the optimised tree are two build directories of
  # the same layout; naming each profile file after the object's path below
  # its own build directory lets the second find what the first wrote.
  set(prefix -fprofile-prefix-path=${CMAKE_BINARY_DIR})
  if(ORLO_PGO STREQUAL "generate")
    # The training runs are single-threaded, so plain counter updates suffice.
    set(ORLO_OPT_COMPILE -fprofile-generate=${ORLO_PGO_DIR} -fprofile-update=single ${prefix})
    # Whatever links an instrumented library needs the profiling runtime.
    add_link_options(-fprofile-generate=${ORLO_PGO_DIR})
  else()
    # What the training never ran (the UCI front end, the helper threads'
    # loop, time control) is compiled as without a profile rather than for
    # size; files it never reached have no profile at all, which is no warning.
    # `make` retrains after every change; a file changed since the training
    # and rebuilt by `cmake --build` alone is compiled without its outdated
    # profile (a correct, less optimised object) instead of failing the build.
    set(ORLO_OPT_COMPILE -fprofile-use=${ORLO_PGO_DIR} -fprofile-partial-training
                         -Wno-missing-profile -Wno-coverage-mismatch ${prefix})
    set(ORLO_PGO_STAMP ${ORLO_PGO_DIR}/trained)
  endif()
elseif(NOT ORLO_PGO STREQUAL "")
  message(FATAL_ERROR "ORLO_PGO must be empty, generate or use, not '${ORLO_PGO}'")
endif()

if(ORLO_LTO AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(WARNING "link-time optimisation is set up for g++ only; building without it")
  set(ORLO_LTO OFF)
endif()
if(ORLO_LTO)
  # Fat objects: orlo and orlo-tools are linked with link-time optimisation
  # across all layers, while the test programs link the same objects' ordinary
  # code and skip a whole-program optimisation each.
  list(APPEND ORLO_OPT_COMPILE -flto -ffat-lto-objects)
  set(ORLO_LTO_LINK -flto=${ORLO_LTO_JOBS} ${ORLO_ARCH_FLAGS})
  # Archives of link-time objects need the compiler's archiver wrapper, which
  # indexes their intermediate code.
  if(CMAKE_CXX_COMPILER_AR AND CMAKE_CXX_COMPILER_RANLIB)
    set(CMAKE_AR ${CMAKE_CXX_COMPILER_AR})
    set(CMAKE_RANLIB ${CMAKE_CXX_COMPILER_RANLIB})
  endif()
endif()

# A test program: its own code gains nothing from -O3 but compile time (and,
# with g++ 12, false -Wrestrict reports from inside std::string); the engine
# code it links is the release tree's, taken from the fat objects' ordinary
# code (without -fno-lto the linker would optimise them whole all the same).
function(orlo_test_program target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O2>)
  if(ORLO_LTO)
    target_link_options(${target} PRIVATE -fno-lto)
  endif()
endfunction()

# Optimisation settings for one of the engine's own targets (a layer's library,
# orlo, orlo-tools); the test programs are compiled without them.  Every object
# depends on the profile's stamp, so a new training run recompiles them all.
function(orlo_optimise target)
  target_compile_options(${target} PRIVATE ${ORLO_OPT_COMPILE})
  if(ORLO_PGO_STAMP)
    get_target_property(srcs ${target} SOURCES)
    set_source_files_properties(${srcs} PROPERTIES OBJECT_DEPENDS ${ORLO_PGO_STAMP})
  endif()
endfunction()

# The same for a program: the link-time optimisation happens at its link.
function(orlo_optimise_program target)
  orlo_optimise(${target})
  if(ORLO_LTO)
    target_link_options(${target} PRIVATE ${ORLO_LTO_LINK})
  endif()
endfunction()
