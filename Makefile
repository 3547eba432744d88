# SPDX-License-Identifier: GPL-3.0-or-later
# make run: set up, build and start the program. make test: set up, build with
# sanitizers and run every test. make bench: build and run the benchmarks.
# make soak: an hour on the JACK loop (SOAK_MINUTES each of listen and send).
JOBS ?= $(shell nproc)
# The station's working directory: settings, text files and the help page live here between runs.
STATION ?= $(HOME)/.local/share/kemro

SOAK_MINUTES ?= 30

.PHONY: run test bench soak build deps clean screenshot package

# What each target needs, installed when missing (scripts/packages.sh lists it).
deps:
	@scripts/install-deps.sh run

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEMRO_TESTS=OFF
	cmake --build build -j $(JOBS)

run: build
	"$(CURDIR)/build/kemro" --station "$(STATION)"

# The Debian source and binary packages, build/package/kemro_VERSION_ARCH.deb.
package: deps
	@scripts/install-deps.sh package
	JOBS=$(JOBS) scripts/build-package.sh "$(CURDIR)" "$(CURDIR)/build/package"

test: deps
	@scripts/install-deps.sh test
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKEMRO_SANITIZE=ON -DKEMRO_TESTS=ON
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

bench: deps
	@scripts/install-deps.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKEMRO_TESTS=OFF -DKEMRO_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/kemro_bench
	LD_PRELOAD=$(CURDIR)/build-bench/libmodem_lines_shim.so ./build-bench/kemro_ptt_bench
	./build-bench/kemro_ptt_soak 1000 16
	./build-bench/kemro_squelch_bench
	./build-bench/kemro_deep_table
	./build-bench/kemro_band_bench
	bench/band/band-window.sh build-bench
	scripts/bench-cli.sh build-bench/kemro-cli
	scripts/bench-paired.sh build-bench

soak: deps
	@scripts/install-deps.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKEMRO_TESTS=OFF -DKEMRO_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	scripts/soak.sh build-bench $(SOAK_MINUTES)

screenshot: build
	scripts/screenshot.sh build/kemro

clean:
	rm -rf build build-test build-bench
