# Thin wrapper over CMake.  `make` builds the release binaries build/orlo and
# build/orlo-tools (and the tests), `make run` starts the engine, `make test`
# runs every test against that build, `make install` installs it.
#
# The release build is optimised for the machine it is built on, with
# position-dependent code and link-time and profile-guided optimisation:
#   ARCH=native      instruction set (-march); ARCH=x86-64 is a portable build
#                    for any x86-64 with POPCNT and BMI1, ARCH=x86-64-v3 one for
#                    machines with AVX2; any other -march value works as well
#   PGO=1            profile-guided: an instrumented orlo-tools is built in
#                    BUILD/pgo and trained on the bench and a perft first;
#                    PGO=0 skips that (an optimised build without a profile)
#   LTO=1            link-time optimisation of orlo and orlo-tools; LTO=0 off
#   TESTS=ON         build the tests as well; TESTS=OFF only the two programs
#                    (the default of `make run` and `make install`)
#   EXE=PATH         copy the release engine to PATH as well (the tests are
#                    then off unless TESTS=ON is given)
#   EVALFILE=PATH    build this network in, instead of nets/orlo-default.nnue
#   CXX=COMPILER     the compiler (from the command line or the environment);
#                    one other than g++ gets neither the profile nor link-time
#                    optimisation
# A changed source is rebuilt in the instrumented tree, which is then trained
# afresh, and the new profile recompiles every object of the release tree, so
# binaries never mix profiles.  When the instrumented build or its training
# fails (a compiler without profiling support, say), the release build goes on
# without a profile and says so.
#
# Every rule that builds first runs scripts/install-deps, which checks the
# build and test dependencies (only the build's with TESTS=OFF): as root on a
# Debian-like system it installs what is missing, otherwise it stops with one
# line naming the command to run.  ORLO_SKIP_DEPS=1 skips the check.
BUILD ?= build
JOBS ?= $(shell nproc)
ARCH ?= native
PGO ?= 1
LTO ?= 1
EXE ?=
EVALFILE ?=
# The network to build in, as an absolute path (empty: the default one).
EVALFILE_FLAG = -DORLO_EVALFILE=$(if $(EVALFILE),$(abspath $(EVALFILE)))
ifneq ($(EXE),)
TESTS ?= OFF
endif
# Playing needs only the engine: `make run` and `make install` build the two
# programs and check the build's dependencies alone, unless TESTS=ON is given.
ifneq ($(filter run install,$(MAKECMDGOALS)),)
ifeq ($(filter test test-sanitize test-tsan fuzz,$(MAKECMDGOALS)),)
TESTS ?= OFF
endif
endif
TESTS ?= ON
PREFIX ?= /usr/local

PGO_TREE = $(BUILD)/pgo
PROFILE = $(abspath $(PGO_TREE))/profile
LTO_FLAG = $(if $(filter 1 ON on yes,$(LTO)),ON,OFF)
TESTS_OFF = $(filter OFF off 0 NO no,$(TESTS))

# A compiler named on the command line or in the environment is handed to
# CMake; make's own default leaves the choice to CMake.  The profile and
# link-time optimisation are set up for g++ only.
ifeq ($(origin CXX),default)
CXX_FLAG =
CXX_IS_GNU = true
else
CXX_FLAG = -DCMAKE_CXX_COMPILER=$(CXX)
CXX_IS_GNU = $(CXX) -v 2>&1 | grep -q '^gcc version'
endif

# $(call check_deps,ARGS): scripts/install-deps --make ARGS, at the moment the
# rule runs; the one line it prints when the build cannot go on stops make
# (and is all it prints).  Skipped with ORLO_SKIP_DEPS=1 and under make -n.
check_deps = $(if $(filter-out 0,$(ORLO_SKIP_DEPS))$(findstring n,$(firstword -$(MAKEFLAGS))),,$\
  $(eval deps_problem := $(shell scripts/install-deps --make $(1)))$\
  $(if $(deps_problem),$(error $(deps_problem)))$\
  $(if $(filter-out 0,$(.SHELLSTATUS)),$(error scripts/install-deps failed)))
# What only the fuzz build needs.
FUZZ_DEPS = clang-14 libclang-rt-14-dev

.PHONY: all deps configure profile run test install test-sanitize test-tsan fuzz format clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)
	$(if $(EXE),cp -f $(BUILD)/orlo $(EXE))

# The dependencies: the build's, and the tests' unless TESTS=OFF.
deps:
	@$(call check_deps,$(if $(TESTS_OFF),--build)):

# Configures the release tree, with the profile when one could be made.  The
# dependencies are checked first, so that a missing one is named before the
# profile build could fail on it.
configure: deps
	@pgo=; lto=$(LTO_FLAG); \
	if ! $(CXX_IS_GNU); then \
	  echo "$(CXX) is not g++: building without a profile and without link-time optimisation"; lto=OFF; \
	elif [ "$(PGO)" = 1 ]; then \
	  if $(MAKE) --no-print-directory profile; then pgo=use; \
	  else echo "*** no profile could be made (see above): building without one (PGO=0 skips the attempt)"; fi; \
	fi; \
	cmake -S . -B $(BUILD) $(CXX_FLAG) -DCMAKE_BUILD_TYPE=Release -DORLO_TESTS=$(TESTS) $(EVALFILE_FLAG) \
	  -DORLO_ARCH=$(ARCH) -DORLO_NO_PIE=ON -DORLO_LTO=$$lto -DORLO_LTO_JOBS=$(JOBS) \
	  -DORLO_PGO=$$pgo -DORLO_PGO_DIR=$$( [ -n "$$pgo" ] && echo $(PROFILE) ) >/dev/null

# The instrumented orlo-tools and its training: the bench (the default engine,
# the modern search with the built-in network), the classic engine's bench
# (the classic search with the 43 weights) and perft 5 from the start
# position, the same searches, evaluations and move generation the engine runs.  The
# profile is retaken whenever the instrumented binary is newer than it.
profile:
	cmake -S . -B $(PGO_TREE) $(CXX_FLAG) -DCMAKE_BUILD_TYPE=Release -DORLO_TESTS=OFF $(EVALFILE_FLAG) \
	  -DORLO_ARCH=$(ARCH) -DORLO_NO_PIE=ON -DORLO_LTO=OFF -DORLO_PGO=generate -DORLO_PGO_DIR=$(PROFILE) \
	  >/dev/null
	cmake --build $(PGO_TREE) -j $(JOBS) --target orlo-tools
	@if [ ! -f $(PROFILE)/trained ] || [ $(PGO_TREE)/orlo-tools -nt $(PROFILE)/trained ]; then \
	  echo "training the instrumented build: orlo-tools bench, bench -search classic -net off, perft 5"; \
	  rm -rf $(PROFILE) && mkdir -p $(PROFILE) && \
	  { $(PGO_TREE)/orlo-tools bench && $(PGO_TREE)/orlo-tools bench -search classic -net off && \
	    $(PGO_TREE)/orlo-tools perft 5; } \
	    >$(PGO_TREE)/training.log 2>&1 && touch $(PROFILE)/trained || \
	  { echo "*** training failed; the end of $(PGO_TREE)/training.log:"; \
	    tail -5 $(PGO_TREE)/training.log 2>/dev/null; rm -rf $(PROFILE); exit 1; }; \
	fi

run: all
	./$(BUILD)/orlo

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# PREFIX and DESTDIR are read here, at install time, not when building.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Every unit, end-to-end and fuzz-replay test against an AddressSanitizer and
# UndefinedBehaviorSanitizer build; the first report fails its test.
test-sanitize: deps
	@test -f build-sanitize/CMakeCache.txt || cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DORLO_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# Every test against a ThreadSanitizer build (in build-tsan): the search runs on
# its own thread beside the UCI thread; the first data race fails its test.
test-tsan: deps
	@test -f build-tsan/CMakeCache.txt || cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DORLO_TSAN=ON
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

# Builds the libFuzzer targets (clang) in build-fuzz and runs each for
# FUZZ_SECONDS seconds.
FUZZ_SECONDS ?= 60
fuzz:
	@$(call check_deps,$(FUZZ_DEPS)):
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) tests/fuzz/run.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-sanitize build-tsan build-fuzz
