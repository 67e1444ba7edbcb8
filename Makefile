# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Shorthands for the scripts: `make run` is scripts/run-app.sh, `make test` scripts/run-tests.sh.
# The scripts need no make; they install it (with build-essential) on a new machine.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
PACKAGE_BUILD ?= build-package

.PHONY: deps app build run test format screenshots package clean

deps:
	./scripts/install-deps.sh

# The app alone (its QML module is part of it) and the fake services.
app: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target velmorra velmorra-fake-services

# Everything: the app, the tests and the benchmarks.
build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run:
	BUILD=$(BUILD) JOBS=$(JOBS) ./scripts/run-app.sh

test:
	./scripts/run-tests.sh

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

screenshots: build
	./scripts/screenshots.sh $(BUILD)

# build-package/velmorra_<version>_<arch>.deb, from a build of only what the package holds.
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PACKAGE_BUILD)
