# Front door for the CMake build. `make test` and `make run` install what a fresh Debian bookworm machine lacks.
SHELL := /bin/bash
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# What the build and the app need (Qt Multimedia plays through GStreamer: without its base plugins it crashes).
BUILD_PKGS := g++ cmake ninja-build pkg-config make qt6-base-dev qt6-svg-dev qt6-multimedia-dev \
  qt6-tools-dev qt6-l10n-tools libgl-dev libgtest-dev libgmock-dev libbenchmark-dev librtaudio-dev \
  libpulse-dev libjack-jackd2-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev \
  libsndfile1-dev libglib2.0-dev fonts-dejavu-core \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
# Programs the test suite starts or drives (audio servers on private sockets).
TEST_PKGS := jackd2 pulseaudio pulseaudio-utils libasound2-plugins procps \
  pipewire pipewire-pulse wireplumber dbus-daemon
# Peers the benchmarks measure against.
BENCH_PKGS := sox ffmpeg

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  echo "jackd2 jackd/tweak_rt_limits boolean false" | $(SUDO) debconf-set-selections; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

.PHONY: deps test-deps bench-deps configure build test test-shuffled check-sanitize bench run clean

deps:
	$(call install_missing,$(BUILD_PKGS))

test-deps: deps
	$(call install_missing,$(TEST_PKGS))

bench-deps: deps
	$(call install_missing,$(TEST_PKGS) $(BENCH_PKGS))

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: test-deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The tests on the suite's shared audio servers once more, each binary's tests in a random order, so a test
# that leaves a server changed fails the one after it. GTEST_RANDOM_SEED=N replays the order a run printed.
test-shuffled: test-deps build
	@seed=$${GTEST_RANDOM_SEED:-$$(( $$(od -An -N2 -tu2 /dev/urandom) % 99999 + 1 ))}; \
	echo "test-shuffled: seed $$seed (replay: GTEST_RANDOM_SEED=$$seed make test-shuffled)"; \
	cd $(BUILD_DIR) && GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$$seed \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -L servers

check-sanitize: test-deps
	[ -f $(ASAN_DIR)/build.ninja ] || cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DAUR_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -LE nosanitize

bench: bench-deps build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	$(BUILD_DIR)/bench/run_benchmarks.sh $(BUILD_DIR)

run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target aurivander
	$(BUILD_DIR)/app/aurivander

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
