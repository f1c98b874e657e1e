# The user's door to the project: make demo, make test, make run, make install.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
WERROR ?= OFF
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR := $(BUILD_DIR)/demo
WINDOWS_DIR ?= build-windows
WINE := /usr/lib/wine/wine64

.PHONY: all deps configure build test demo run bench install package format clean
.PHONY: windows-deps windows windows-test dist-windows

all: build

deps:
	@scripts/install-deps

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

demo: build
	rm -rf $(DEMO_DIR)
	$(BUILD_DIR)/quorvel-sample-disc $(DEMO_DIR)/disc
	mkdir -p $(DEMO_DIR)/out
	$(BUILD_DIR)/quorvel-cli demux $(DEMO_DIR)/disc/HVDVD_TS/FEATURE_1.EVO \
	    --playlist $(DEMO_DIR)/disc/ADV_OBJ/VPLST000.XPL -o $(DEMO_DIR)/out
	@echo "Files written to $(DEMO_DIR)/out:"
	@ls -l $(DEMO_DIR)/out

run: build
	$(BUILD_DIR)/quorvel

bench: build
	@scripts/install-deps --bench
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

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_DIR)
