# The user's door to the project: make demo, make test, make run.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR := $(BUILD_DIR)/demo

.PHONY: all deps configure build test demo run bench format clean

all: build

deps:
	@if [ "$$(id -u)" -eq 0 ]; then scripts/install-deps; else sudo scripts/install-deps; fi

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUORVEL_WERROR=$(WERROR)

configure: $(BUILD_DIR)/build.ninja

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
	$(BUILD_DIR)/quorvel-bench

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
