# make run: set up, build and start the program. make test: set up, build with
# sanitizers and run every test. make bench: build and run the benchmarks.
JOBS ?= $(shell nproc)
# The station's working directory: settings, text files and the help page live here between runs.
STATION ?= $(HOME)/.local/share/kemro

.PHONY: run test bench build deps clean screenshot

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEMRO_TESTS=OFF
	cmake --build build -j $(JOBS)

run: build
	mkdir -p "$(STATION)"
	cp docs/kemro26.htm "$(STATION)/"
	cd "$(STATION)" && "$(CURDIR)/build/kemro"

test: deps
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKEMRO_SANITIZE=ON -DKEMRO_TESTS=ON
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKEMRO_TESTS=OFF -DKEMRO_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/kemro_bench
	./build-bench/kemro_deep_table
	scripts/bench-cli.sh build-bench/kemro-cli
	scripts/bench-paired.sh build-bench

screenshot: build
	scripts/screenshot.sh build/kemro

clean:
	rm -rf build build-test build-bench
