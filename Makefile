# Entry points for people and CI. Every target installs what is missing first.
BUILD_DIR    ?= build
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 20
# Wall seconds for one `make fuzz` pass, shared out over the targets, JOBS of them running at once
# (0: FUZZ_SECONDS each).
FUZZ_BUDGET  ?= 0
CMAKE_GEN    := -G Ninja
export PATH := $(HOME)/.cargo/bin:$(PATH)
# The codecs' cargo build (codecs/CMakeLists.txt) runs inside ninja's, which hands it no job limit: it keeps
# to JOBS too.
export CARGO_BUILD_JOBS := $(JOBS)

.PHONY: deps check test sanitize tsan bench fuzz demo install clean

# ON: every compiler warning fails the build (CI sets it, .ci/run). A user's build keeps warnings as warnings,
# so that a newer compiler's new warnings never stop a first `make demo`. A build folder configured with the
# other setting is configured again.
WERROR       ?= OFF
# Where `make install` puts the program (PREFIX/bin/tarmacker).
PREFIX       ?= /usr/local

# A build folder is configured again whenever a subsystem folder (or any CMake file) appears or changes.
CMAKE_INPUTS := CMakeLists.txt $(wildcard cmake/*.cmake */CMakeLists.txt)
# Configures the build folder $(1) again when it was configured with another WERROR.
werror = @grep -qx 'TM_WARNINGS_AS_ERRORS:BOOL=$(WERROR)' $(1)/CMakeCache.txt || \
  cmake $(1) -DTM_WARNINGS_AS_ERRORS=$(WERROR) > /dev/null

deps:
	@scripts/install-deps

# House conventions: formatting (.clang-format), the include order of the subsystem folders, file names spelt
# as the types they hold, maths only through foundation/tmmath.h, and commit subjects of at most 72
# characters after scripts/commit-base; first the checks' own tests (scripts/test-checks), which prove that
# each fails on what it claims to catch.
check: deps
	@scripts/test-checks
	@scripts/check-format
	@scripts/check-layering
	@scripts/check-maths
	@scripts/check-names
	@scripts/check-commits

$(BUILD_DIR)/release/build.ninja: $(CMAKE_INPUTS) | deps
	cmake -S . -B $(BUILD_DIR)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTM_WARNINGS_AS_ERRORS=$(WERROR)
	touch $@

# The sanitizer builds use clang, as the fuzz targets need: it builds them in half the time g++ takes, and
# the program itself is still built and tested with g++. They are optimised at -O1 with line tables, as the
# sanitizers' own documentation and OSS-Fuzz build them: reports keep their file and line, the build is
# quicker than at -O2, and the tests run in two thirds of the time they take unoptimised.
INSTRUMENTED_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"

# One folder holds the tests and the fuzz targets under AddressSanitizer and UndefinedBehaviorSanitizer, the
# libraries instrumented for libFuzzer's coverage too: `make sanitize` builds and runs the tests there,
# `make fuzz` the fuzz targets, and the libraries are built once for both. Assertions stay on (no NDEBUG),
# for the tests as for the fuzz targets.
SANITIZE_CONFIGURE := CC=clang-14 CXX=clang++-14 cmake -S . -B $(BUILD_DIR)/sanitize $(CMAKE_GEN) \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DTM_SANITIZE=ON -DTM_FUZZ=ON -DTM_BENCH=OFF
$(BUILD_DIR)/sanitize/build.ninja: $(CMAKE_INPUTS) | deps
	$(SANITIZE_CONFIGURE) -DTM_WARNINGS_AS_ERRORS=$(WERROR)
	touch $@
# A sanitizer folder configured before it held the fuzz targets is configured again.
sanitize_fuzz = @grep -qx 'TM_FUZZ:BOOL=ON' $(BUILD_DIR)/sanitize/CMakeCache.txt || \
  $(SANITIZE_CONFIGURE) -DTM_WARNINGS_AS_ERRORS=$(WERROR) > /dev/null

$(BUILD_DIR)/tsan/build.ninja: $(CMAKE_INPUTS) | deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(BUILD_DIR)/tsan $(CMAKE_GEN) $(INSTRUMENTED_FLAGS) \
	  -DTM_TSAN=ON -DTM_BENCH=OFF -DTM_TEST_SUITES='$(TSAN_TESTS)' -DTM_WARNINGS_AS_ERRORS=$(WERROR)
	touch $@

test: deps $(BUILD_DIR)/release/build.ninja
	$(call werror,$(BUILD_DIR)/release)
	cmake --build $(BUILD_DIR)/release -j $(JOBS)
	cd $(BUILD_DIR)/release && ctest --output-on-failure -j $(JOBS)

sanitize: deps $(BUILD_DIR)/sanitize/build.ninja
	$(sanitize_fuzz)
	$(call werror,$(BUILD_DIR)/sanitize)
	cmake --build $(BUILD_DIR)/sanitize -j $(JOBS)
	cd $(BUILD_DIR)/sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests that run threads: the foundation's log, log capture, pool, parallel-for,
# module, decompressor-pool and kept-compressor suites, the texture cache's concurrent loads and stress
# test, texture conversions of a folder on many threads, the converter's batch export and base list
# update, the encode slots, a batch of six airports with their image loops and bundles, the batch whose
# writes fail one by one and whose error lines come from pool workers, the scene folder batch, whole runs
# over an earlier run's folders, runs whose airports' problems are located and drawn on pool workers, a
# batch's committing threads, runs whose commits stop or fail there, the read logs that pools and loops hand
# on, the stat cache that re-runs share, re-runs that judge airports by their conversion records, runs from
# several working folders whose checks share a folder's index of names, and write groups with their journals
# (in this process and through the program). The build compiles only the test files of these suites.
TSAN_TESTS ?= ^(Log|LogFormat|LogCapture|ThreadPool|ParallelFor|Module|Timer|Random|Decompress|CompressThreads|TextureCache|TextureCacheStress|ConvertFolderThreads|ExportBatch|ExportJobs|ExportFaults|BaseListUpdate|EncodeSlots|AirportBatch|BatchConvertTSC|TarmackerRerun|TarmackerWorkingFolder|ProblemsProgram|CommitQueue|CommitSteps|CommitPutBack|CommitStopped|ReadLog|StatCache|TarmackerChanges|WriteGroup|Journal|JournalRuns)\.
tsan: deps $(BUILD_DIR)/tsan/build.ninja
	$(call werror,$(BUILD_DIR)/tsan)
	@grep -qxF 'TM_TEST_SUITES:STRING=$(TSAN_TESTS)' $(BUILD_DIR)/tsan/CMakeCache.txt || \
	  cmake $(BUILD_DIR)/tsan -DTM_TEST_SUITES='$(TSAN_TESTS)' > /dev/null
	cmake --build $(BUILD_DIR)/tsan -j $(JOBS) --target test_foundation test_storage test_texture test_converter
	cd $(BUILD_DIR)/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

bench: deps $(BUILD_DIR)/release/build.ninja
	$(call werror,$(BUILD_DIR)/release)
	cmake --build $(BUILD_DIR)/release -j $(JOBS) --target benchmarks
	@for b in $(BUILD_DIR)/release/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

fuzz: deps $(BUILD_DIR)/sanitize/build.ninja
	$(sanitize_fuzz)
	$(call werror,$(BUILD_DIR)/sanitize)
	cmake --build $(BUILD_DIR)/sanitize -j $(JOBS) --target fuzzers
	@scripts/run-fuzz $(BUILD_DIR)/sanitize/fuzz $(FUZZ_SECONDS) $(FUZZ_BUDGET) $(JOBS)

# Converts the sample airport and ../shared/airports/ in build/demo/ (see scripts/demo).
demo: deps $(BUILD_DIR)/release/build.ninja
	$(call werror,$(BUILD_DIR)/release)
	cmake --build $(BUILD_DIR)/release -j $(JOBS) --target tarmacker
	@scripts/demo $(BUILD_DIR)

# Puts the program on the PATH: PREFIX/bin/tarmacker, a link to PREFIX/lib/tarmacker/bin/tarmacker, whose
# premodelled meshes lie beside it (converter/CMakeLists.txt). DESTDIR stages the files elsewhere.
install: deps $(BUILD_DIR)/release/build.ninja
	$(call werror,$(BUILD_DIR)/release)
	cmake --build $(BUILD_DIR)/release -j $(JOBS) --target tarmacker
	cmake --install $(BUILD_DIR)/release --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR)
