# The user's door to the project: make demo, make test, make run, make install.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
WERROR ?= OFF
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR := $(BUILD_DIR)/demo
WINDOWS_DIR ?= build-windows
WINE := /usr/lib/wine/wine64
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
# Line numbers in sanitizer and fuzzer reports, at a speed the suite can run at.
CHECK_BUILD_TYPE ?= RelWithDebInfo
# A sanitizer report aborts the program: no test takes that for a normal exit status, so a
# report in a quorvel-cli run that a test starts (the child inherits these) fails the test too.
SANITIZER_ENV := ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

.PHONY: all deps configure build test demo run bench install package format format-check clean
.PHONY: windows-deps windows windows-test dist-windows
.PHONY: clang-deps sanitize fuzz

all: build

deps:
	@scripts/install-deps

clang-deps:
	@scripts/install-deps clang

# Configures again whenever the settings differ from those of the last configure.
CMAKE_SETTINGS := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUORVEL_WERROR=$(WERROR)
SETTINGS_STAMP := $(BUILD_DIR)/make-settings.txt

configure:
	@if [ ! -f $(BUILD_DIR)/build.ninja ] || \
	    [ "$$(cat $(SETTINGS_STAMP) 2>/dev/null)" != "$(CMAKE_SETTINGS)" ]; then \
	    echo "cmake -S . -B $(BUILD_DIR) $(CMAKE_SETTINGS)"; \
	    cmake -S . -B $(BUILD_DIR) $(CMAKE_SETTINGS) && \
	    echo "$(CMAKE_SETTINGS)" > $(SETTINGS_STAMP); \
	fi

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# configure-in DIR SETTINGS: configures DIR again whenever SETTINGS differ from the last.
define configure-in
	@if [ ! -f $(1)/build.ninja ] || [ "$$(cat $(1)/make-settings.txt 2>/dev/null)" != "$(2)" ]; then \
	    echo "cmake -S . -B $(1) $(2)"; \
	    CC=clang-14 CXX=clang++-14 cmake -S . -B $(1) $(2) && echo "$(2)" > $(1)/make-settings.txt; \
	fi
endef

# The whole suite built with clang under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps clang-deps
	$(call configure-in,$(SANITIZE_DIR),-G Ninja -DCMAKE_BUILD_TYPE=$(CHECK_BUILD_TYPE) \
	    -DQUORVEL_SANITIZE=ON -DQUORVEL_WERROR=$(WERROR))
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZER_ENV) QT_QPA_PLATFORM=offscreen \
	    ctest --output-on-failure -j $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS over its seeds (fuzz/run).
fuzz: deps clang-deps
	$(call configure-in,$(FUZZ_DIR),-G Ninja -DCMAKE_BUILD_TYPE=$(CHECK_BUILD_TYPE) \
	    -DQUORVEL_BUILD_FUZZ=ON -DQUORVEL_BUILD_GUI=OFF -DQUORVEL_WERROR=$(WERROR))
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz-targets
	fuzz/run $(FUZZ_DIR) $(FUZZ_SECONDS)

# The sample disc made into a Matroska file by quorvel-cli film (the title's streams under the
# playlist's labels, its chapters, mkvmerge), then its track list.
demo: build
	rm -rf $(DEMO_DIR)
	$(BUILD_DIR)/quorvel-sample-disc $(DEMO_DIR)/disc
	$(BUILD_DIR)/quorvel-cli film $(DEMO_DIR)/disc -o $(DEMO_DIR)/out/feature.mkv
	mkvmerge --identify $(DEMO_DIR)/out/feature.mkv

run: build
	$(BUILD_DIR)/quorvel

bench: build
	$(BUILD_DIR)/quorvel-bench
	bench/run $(BUILD_DIR)

# Asks for root (sudo) only to write into a PREFIX that is not the user's.
install: build
	@if mkdir -p "$(PREFIX)" 2>/dev/null && [ -w "$(PREFIX)" ]; then \
	    cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"; \
	else \
	    echo "make install: $(PREFIX) is not writable; asking sudo"; \
	    sudo cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"; \
	fi

package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Windows: the core, quorvel-cli and their tests cross-built with mingw-w64, tested under wine.
windows-deps:
	@if [ "$$(id -u)" -eq 0 ]; then scripts/install-windows-deps; else sudo scripts/install-windows-deps; fi

$(WINDOWS_DIR)/build.ninja:
	JOBS=$(JOBS) scripts/windows-prefix $(WINDOWS_DIR)
	cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	    -DQUORVEL_WERROR=$(WERROR) -DQUORVEL_BUILD_GUI=OFF \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	    -DQUORVEL_WINDOWS_PREFIX=$(CURDIR)/$(WINDOWS_DIR)/prefix \
	    -DCMAKE_CROSSCOMPILING_EMULATOR=$(WINE)

windows: windows-deps $(WINDOWS_DIR)/build.ninja
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

# The comparison with the Linux build needs its quorvel-cli and sample-disc generator.
windows-test: windows deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target quorvel-cli quorvel-sample-disc
	JOBS=$(JOBS) scripts/windows-test $(WINDOWS_DIR) $(BUILD_DIR)

dist-windows: windows
	scripts/dist-windows $(WINDOWS_DIR)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails on any file that clang-format would change, naming it and the lines.
format-check:
	@scripts/install-deps format
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
