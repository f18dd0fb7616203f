# The two commands a new user needs:
#   make run   install what is missing, build, and start tarnix on the current X11 display
#   make test  install what is missing, build, and run every test
# and   make install PREFIX=...  build and install the tree the self-update replaces (bin/tarnix, ...)
BUILD_DIR   ?= build
ASAN_DIR    ?= build-asan
TSAN_DIR    ?= build-tsan
FUZZ_DIR    ?= build-fuzz
# `make fuzz`: seconds each fuzz target runs, and how many run at once.
FUZZ_SECONDS ?= 60
FUZZ_JOBS   ?= 2
BUILD_TYPE  ?= Release
JOBS        ?= $(shell nproc)
GENERATOR   := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
WERROR      := $(if $(CI),ON,OFF)
# The sanitizer build of the unit tests runs unless TARNIX_SANITIZE=0.
TARNIX_SANITIZE ?= 1
# Both builds compile each library's files in groups (TARNIX_UNITY_BUILD): a third less time
# for a whole build; a build directory configured by hand compiles file by file.
# The release build is always configured the same way (unit-test programs declared, outside
# its default target), so `make run`, `make test` and `make build` share every object and never
# reconfigure each other: `make run` builds the tarnix program alone; `make test` builds the
# default target (tarnix, the end-to-end helpers, the benches) and runs the unit tests once, in
# the sanitizer build (or in the release build when TARNIX_SANITIZE=0); `make build` makes
# the release build's unit tests too.
RELEASE_UNIT_TESTS ?= ON

.PHONY: run test setup configure build build-app check-display unit-tests e2e-tests sanitize-tests bench install check-format tsan fuzz

setup:
	@bash scripts/setup

# Configured again only when these options change: the build itself re-runs CMake when a
# CMakeLists.txt changes, so a build directory already set up this way needs nothing more.
CONFIGURE_ARGS := -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DTARNIX_WERROR=$(WERROR) -DTARNIX_BUILD_UNIT_TESTS=ON -DTARNIX_UNITY_BUILD=ON
configure: setup
	@if [ ! -f $(BUILD_DIR)/CMakeCache.txt ] || [ "$$(cat $(BUILD_DIR)/.tarnix-configure 2>/dev/null)" != '$(CONFIGURE_ARGS)' ]; then \
		cmake -S . -B $(BUILD_DIR) $(CONFIGURE_ARGS) >/dev/null && echo '$(CONFIGURE_ARGS)' >$(BUILD_DIR)/.tarnix-configure; \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) $(if $(filter ON,$(RELEASE_UNIT_TESTS)),--target all unit_tests)

# The program alone, with the libraries it links.
build-app: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tarnix

# Checked before anything is installed or built, so a missing display is one line at once.
check-display:
	$(if $(DISPLAY),,$(error tarnix needs an X11 display, but DISPLAY is not set: run 'make run' inside an X11 desktop session))

# A prefix of tarnix's own (~/.local/opt/tarnix, /opt/tarnix); see docs/update.md.
PREFIX      ?= $(HOME)/.local/opt/tarnix
install: build
	@cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

run: check-display build-app
	@exec $(BUILD_DIR)/src/app/tarnix

test:
ifeq ($(TARNIX_SANITIZE),0)
	@$(MAKE) --no-print-directory build RELEASE_UNIT_TESTS=ON
	@$(MAKE) --no-print-directory unit-tests e2e-tests
else
	@$(MAKE) --no-print-directory build RELEASE_UNIT_TESTS=OFF
	@$(MAKE) --no-print-directory sanitize-tests e2e-tests
endif

unit-tests:
	@cd $(BUILD_DIR) && ctest -L unit --output-on-failure -j $(JOBS)

e2e-tests:
	@cd $(BUILD_DIR) && ctest -L e2e --output-on-failure -j 1

# Unoptimised: the sanitizers find the same faults, and the build, most of the test run's time,
# is a third faster than at -O1.
sanitize-tests:
	@cmake -S . -B $(ASAN_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O0" -DTARNIX_SANITIZE=ON -DTARNIX_BUILD_BENCH=OFF -DTARNIX_WERROR=$(WERROR) -DTARNIX_UNITY_BUILD=ON >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS) --target unit_tests
	@cd $(ASAN_DIR) && ctest -L unit -LE no-sanitize --output-on-failure -j $(JOBS)

# Lists the C and C++ files that differ from .clang-format (docs/checks.md).
check-format: setup
	@scripts/check-format

# ThreadSanitizer over the tests of the code that runs work on threads (label tsan), in a build
# of its own; not part of `make test` (docs/checks.md gives its cost).
tsan: setup
	@cmake -S . -B $(TSAN_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" -DTARNIX_TSAN=ON -DTARNIX_BUILD_BENCH=OFF -DTARNIX_WERROR=$(WERROR) -DTARNIX_UNITY_BUILD=ON >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target tsan_tests
	@cd $(TSAN_DIR) && ctest -L tsan --output-on-failure -j $(JOBS)

# libFuzzer over the parsers of outside input (tests/fuzz), FUZZ_SECONDS per target, in a clang
# build of its own; not part of `make test` (docs/checks.md, "Fuzzing"). Findings go to
# $(FUZZ_DIR)/fuzz-findings/<target>/ and make it fail.
fuzz:
	@bash scripts/setup --fuzz
	@CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1" -DTARNIX_FUZZ=ON -DTARNIX_BUILD_BENCH=OFF -DTARNIX_BUILD_UNIT_TESTS=OFF -DTARNIX_UNITY_BUILD=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	@scripts/fuzz $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS)
