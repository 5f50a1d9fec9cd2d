# make run   install what is missing, build, start the program
# make test  install what is missing, build, run every test (also under
#            AddressSanitizer + UndefinedBehaviorSanitizer)
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)

.PHONY: all deps build build-asan test run bench clean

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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
