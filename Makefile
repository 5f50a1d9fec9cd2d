# make run      install what is missing, build, start the program
# make test     install what is missing, build, run every test (also under
#               AddressSanitizer + UndefinedBehaviorSanitizer); the fuzz
#               targets run over their seed corpora
# make install  build and install into PREFIX (default /usr/local; DESTDIR
#               is honoured for staged installs)
# make package  build the Debian package primo64a_<version>_<arch>.deb in BUILD
# make fuzz     build the fuzz targets with clang and libFuzzer and run each for
#               FUZZ_SECONDS seconds, or FUZZ_RUNS inputs if that comes first
#               (0 and -1: no limit); findings go to build-fuzz/artifacts
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_RUNS  ?= -1
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
FUZZ_TARGETS = $(patsubst tests/fuzz/%_fuzz.cpp,%,$(wildcard tests/fuzz/*_fuzz.cpp))

.PHONY: all deps build build-asan test run bench fuzz clean install package

all: build

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPRIMO_SANITIZE=ON -DPRIMO_WITH_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test: build build-asan
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: build
	cd $(BUILD)/run && ./primo64a

bench: build
	$(BUILD)/bench/primo64a-bench

# The prefix is also compiled in, as the last place the programs look for
# their firmware; they look beside their own bin/ directory first.
install: build
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD)

package: build
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

# Each target grows its own corpus in the build tree, starting from the seeds
# checked in under tests/fuzz/corpus (which it never changes). Paths are
# absolute: the targets work in a directory of their own.
fuzz:
	./scripts/install-deps.sh --fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DPRIMO_FUZZ=ON -DPRIMO_SANITIZE=ON -DPRIMO_WITH_QT=OFF -DPRIMO_WITH_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target primo_fuzz_targets
	mkdir -p $(FUZZ_BUILD)/artifacts
	for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$target; \
	  echo "== $$target"; \
	  $(FUZZ_BUILD)/tests/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -runs=$(FUZZ_RUNS) \
	    -print_final_stats=1 -artifact_prefix=$(abspath $(FUZZ_BUILD))/artifacts/$$target- \
	    $(abspath $(FUZZ_BUILD))/corpus/$$target $(CURDIR)/tests/fuzz/corpus/$$target || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
