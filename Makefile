# Murvatek's front door.
#   make run     build and start the program (ARGS="--generate ~/Music" to pass arguments)
#   make test    build and run the tests, then again under AddressSanitizer and UBSan
#   make install install into PREFIX (default /usr/local; DESTDIR=... to stage it), stripped
#   make package a Debian package of the same files (in $(BUILD), murvatek_VERSION_ARCH.deb)
#   make package-test   build the package, install it with dpkg and apt, run it, remove it
#                (as root, on a machine where the package may be installed and removed)

BUILD      ?= build
ASAN_BUILD ?= build-asan
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
ARGS       ?=

.PHONY: all deps build run test test-fast test-asan install package package-test bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/murvatek $(ARGS)

test-fast: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMURVATEK_SANITIZE=ON

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test: test-fast test-asan

install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

package: build
	cd $(BUILD) && cpack -G DEB

package-test: package
	scripts/test-package $(BUILD)

bench:
	bench/run

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
