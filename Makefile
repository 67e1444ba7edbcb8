# Velmorra: `make run` builds and starts the app; `make test` builds and runs every test.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: deps app build run test test-main test-asan format screenshots package clean

deps:
	./scripts/install-deps.sh

# The app alone (its QML module is part of it): all that running it needs.
app: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target velmorra

# Everything: the app, the tests and the benchmarks.
build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: app
	./$(BUILD)/src/velmorra

test:
	./scripts/run-tests.sh

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

screenshots: build
	./scripts/screenshots.sh $(BUILD)

# build/velmorra_<version>_<arch>.deb
package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
