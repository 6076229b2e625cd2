# Thin wrapper over CMake.  `make` builds the release binaries build/orlo and
# build/orlo-tools, `make run` starts the engine, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all configure run test test-sanitize test-tsan fuzz format clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

run: all
	./$(BUILD)/orlo

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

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
