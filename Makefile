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
# A changed source is rebuilt in the instrumented tree, which is then trained
# afresh, and the new profile recompiles every object of the release tree, so
# binaries never mix profiles.  When the instrumented build or its training
# fails (a compiler without profiling support, say), the release build goes on
# without a profile and says so.
BUILD ?= build
JOBS ?= $(shell nproc)
ARCH ?= native
PGO ?= 1
LTO ?= 1
TESTS ?= ON
PREFIX ?= /usr/local

PGO_TREE = $(BUILD)/pgo
PROFILE = $(abspath $(PGO_TREE))/profile
LTO_FLAG = $(if $(filter 1 ON on yes,$(LTO)),ON,OFF)

.PHONY: all configure profile run test install test-sanitize test-tsan fuzz format clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

# Configures the release tree, with the profile when one could be made.
configure:
	@pgo=; \
	if [ "$(PGO)" = 1 ]; then \
	  if $(MAKE) --no-print-directory profile; then pgo=use; \
	  else echo "*** no profile could be made (see above): building without one (PGO=0 skips the attempt)"; fi; \
	fi; \
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DORLO_TESTS=$(TESTS) \
	  -DORLO_ARCH=$(ARCH) -DORLO_NO_PIE=ON -DORLO_LTO=$(LTO_FLAG) -DORLO_LTO_JOBS=$(JOBS) \
	  -DORLO_PGO=$$pgo -DORLO_PGO_DIR=$$( [ -n "$$pgo" ] && echo $(PROFILE) ) >/dev/null

# The instrumented orlo-tools and its training: the bench, a shorter bench with
# the built-in network and perft 5 from the start position, the same search,
# evaluations and move generation the engine runs.  The
# profile is retaken whenever the instrumented binary is newer than it.
profile:
	cmake -S . -B $(PGO_TREE) -DCMAKE_BUILD_TYPE=Release -DORLO_TESTS=OFF \
	  -DORLO_ARCH=$(ARCH) -DORLO_NO_PIE=ON -DORLO_LTO=OFF -DORLO_PGO=generate -DORLO_PGO_DIR=$(PROFILE) \
	  >/dev/null
	cmake --build $(PGO_TREE) -j $(JOBS) --target orlo-tools
	@if [ ! -f $(PROFILE)/trained ] || [ $(PGO_TREE)/orlo-tools -nt $(PROFILE)/trained ]; then \
	  echo "training the instrumented build: orlo-tools bench, bench -net builtin 7, perft 5"; \
	  rm -rf $(PROFILE) && mkdir -p $(PROFILE) && \
	  { $(PGO_TREE)/orlo-tools bench && $(PGO_TREE)/orlo-tools bench -net builtin 7 && \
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
test-sanitize:
	@test -f build-sanitize/CMakeCache.txt || cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DORLO_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# Every test against a ThreadSanitizer build (in build-tsan): the search runs on
# its own thread beside the UCI thread; the first data race fails its test.
test-tsan:
	@test -f build-tsan/CMakeCache.txt || cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DORLO_TSAN=ON
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

# Builds the libFuzzer targets (clang) in build-fuzz and runs each for
# FUZZ_SECONDS seconds.
FUZZ_SECONDS ?= 60
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) tests/fuzz/run.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-sanitize build-tsan build-fuzz
