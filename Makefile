# make run      install what is missing, build, start the program
# make test     install what is missing, build, run every test (also under
#               AddressSanitizer + UndefinedBehaviorSanitizer)
# make install  build and install into PREFIX (default /usr/local; DESTDIR
#               is honoured for staged installs)
# make package  build the Debian package primo64a_<version>_<arch>.deb in BUILD
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local

.PHONY: all deps build build-asan test run bench clean install package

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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
