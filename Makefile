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

# The sanitizer builds use clang, as the fuzz build does: it builds them in half the time g++ takes, and the
# program itself is still built and tested with g++.
$(BUILD_DIR)/sanitize/build.ninja: $(CMAKE_INPUTS) | deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(BUILD_DIR)/sanitize $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DTM_SANITIZE=ON -DTM_BENCH=OFF -DTM_WARNINGS_AS_ERRORS=$(WERROR)
	touch $@

# The thread sanitizer and fuzz builds are optimised at -O1 with line tables, as the sanitizers' own
# documentation and OSS-Fuzz build them: reports keep their file and line, and the build is quicker than at -O2.
INSTRUMENTED_FLAGS := -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"

$(BUILD_DIR)/tsan/build.ninja: $(CMAKE_INPUTS) | deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(BUILD_DIR)/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(INSTRUMENTED_FLAGS) -DTM_TSAN=ON -DTM_BENCH=OFF -DTM_WARNINGS_AS_ERRORS=$(WERROR)
	touch $@

$(BUILD_DIR)/fuzz/build.ninja: $(CMAKE_INPUTS) | deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(BUILD_DIR)/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(INSTRUMENTED_FLAGS) -DTM_FUZZ=ON -DTM_TESTS=OFF -DTM_BENCH=OFF -DTM_WARNINGS_AS_ERRORS=$(WERROR)
	touch $@

test: deps $(BUILD_DIR)/release/build.ninja
	$(call werror,$(BUILD_DIR)/release)
	cmake --build $(BUILD_DIR)/release -j $(JOBS)
	cd $(BUILD_DIR)/release && ctest --output-on-failure -j $(JOBS)

sanitize: deps $(BUILD_DIR)/sanitize/build.ninja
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
# (in this process and through the program).
TSAN_TESTS ?= ^(Log|LogFormat|LogCapture|ThreadPool|ParallelFor|Module|Timer|Random|Decompress|CompressThreads|TextureCache|TextureCacheStress|ConvertFolderThreads|ExportBatch|ExportJobs|ExportFaults|BaseListUpdate|EncodeSlots|AirportBatch|BatchConvertTSC|TarmackerRerun|TarmackerWorkingFolder|ProblemsProgram|CommitQueue|CommitSteps|CommitPutBack|CommitStopped|ReadLog|StatCache|TarmackerChanges|WriteGroup|Journal|JournalRuns)\.
tsan: deps $(BUILD_DIR)/tsan/build.ninja
	$(call werror,$(BUILD_DIR)/tsan)
	cmake --build $(BUILD_DIR)/tsan -j $(JOBS) --target test_foundation test_storage test_texture test_converter
	cd $(BUILD_DIR)/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

bench: deps $(BUILD_DIR)/release/build.ninja
	$(call werror,$(BUILD_DIR)/release)
	cmake --build $(BUILD_DIR)/release -j $(JOBS) --target benchmarks
	@for b in $(BUILD_DIR)/release/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

fuzz: deps $(BUILD_DIR)/fuzz/build.ninja
	$(call werror,$(BUILD_DIR)/fuzz)
	cmake --build $(BUILD_DIR)/fuzz -j $(JOBS)
	@scripts/run-fuzz $(BUILD_DIR)/fuzz/fuzz $(FUZZ_SECONDS) $(FUZZ_BUDGET) $(JOBS)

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
