# The two commands of the README do all set-up on a fresh machine:
#   make run ARGS="--help"   install dependencies, build, run sorvanta-cli
#   make test                install dependencies, build, run every test (also sanitized)

JOBS ?= $(shell nproc)
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-release run-release-tests test-sanitize \
  build-sanitize bench fuzz format clean

all: build

deps:
	@scripts/install-deps.sh

# The benchmarks are built (not run) with everything else, so that none falls behind the code.
$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANTA_BENCH=ON \
	  $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/apps/sorvanta-cli/sorvanta-cli $(ARGS)

# The two configurations build one after the other, each on every core (two compilers per core
# would need more memory than the machine has), while the normal build's tests run beside the
# sanitized build. -Otarget keeps each half's output together in the log.
test: build
	@$(MAKE) --no-print-directory -j2 -Otarget run-release-tests test-sanitize

test-release: build run-release-tests

run-release-tests:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

build-sanitize: deps
	@[ -f $(SANITIZE_BUILD)/build.ninja ] || cmake -S . -B $(SANITIZE_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANTA_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) --timeout 900

# Benchmarks build with the same -O2 flags as the tests: g++ 12 at -O3 reports false
# -Wrestrict/-Wstringop-overflow positives inside libstdc++ that would fail -Werror.
bench: deps
	@[ -f $(BENCH_BUILD)/build.ninja ] || cmake -S . -B $(BENCH_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANTA_TESTS=OFF -DSORVANTA_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" $(BENCH_ARGS); done; true

# Builds every libFuzzer target with clang and runs each for FUZZ_SECONDS on its own corpus
# folder (kept under build-fuzz/); crashes land in build-fuzz/crashes/.
fuzz: deps
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CC=clang-19 CXX=clang++-19 cmake -S . -B $(FUZZ_BUILD) \
	  -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANTA_TESTS=OFF -DSORVANTA_WERROR=OFF \
	  -DSORVANTA_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@mkdir -p $(FUZZ_BUILD)/crashes
	@for f in $$(find $(FUZZ_BUILD)/libs $(FUZZ_BUILD)/apps -maxdepth 2 -type f -name 'fuzz_*' -executable | sort); do \
	  name=$$(basename $$f); mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(FUZZ_BUILD)/crashes/$$name- \
	    $(FUZZ_BUILD)/corpus/$$name || exit 1; \
	done

format:
	@git ls-files -co --exclude-standard '*.cpp' '*.hpp' '*.h' | xargs -r clang-format -i

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
