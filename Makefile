# Two commands for a newcomer on Debian 12:
#   make run    installs what is missing, builds, starts Morvel
#   make test   installs what is missing, builds, runs every test
# and one for Windows: make windows builds the installer and the portable zip in build-windows/.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: run test build deps configure bench package clean windows

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./$(BUILD)/src/ui/morvel

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

package: build
	@cd $(BUILD) && cpack -G DEB

windows:
	@bash scripts/windows-build.sh

clean:
	@rm -rf $(BUILD)
