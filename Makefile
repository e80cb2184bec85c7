# Front door for the CMake build. `make test` and `make run` install what a fresh Debian bookworm machine lacks.
SHELL := /bin/bash
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# What the build and the app need (Qt Multimedia plays through GStreamer: without its base plugins it crashes).
# ccache: the build uses it when it is there (CMakeLists.txt), so a second clone or build folder compiles little;
# mold: the build links with it when it is there.
BUILD_PKGS := g++ ccache mold cmake ninja-build pkg-config make qt6-base-dev qt6-svg-dev qt6-multimedia-dev \
  qt6-tools-dev qt6-l10n-tools libgl-dev libgtest-dev libgmock-dev libbenchmark-dev librtaudio-dev \
  libpulse-dev libjack-jackd2-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev \
  libsndfile1-dev libglib2.0-dev libcurl4-openssl-dev fonts-dejavu-core \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
# Programs the test suite starts or drives (audio servers on private sockets; ffmpeg and ffprobe, which the
# codec and render tests check their files against; an X server and the accessibility bus, on which the
# program's accessible objects are walked).
TEST_PKGS := jackd2 pulseaudio pulseaudio-utils libasound2-plugins procps xdotool \
  pipewire pipewire-pulse wireplumber dbus-daemon ffmpeg xvfb at-spi2-core
# Peers the benchmarks measure against.
BENCH_PKGS := sox ffmpeg

empty :=
space := $(empty) $(empty)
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

.PHONY: deps test-deps bench-deps configure build test test-shuffled check-sanitize check-tsan bench run clean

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
# (make check-sanitize runs them in a shuffled order too.)
SHUFFLE_SEED = $${GTEST_RANDOM_SEED:-$$(( $$(od -An -N2 -tu2 /dev/urandom) % 99999 + 1 ))}
test-shuffled: test-deps build
	@seed=$(SHUFFLE_SEED); \
	echo "test-shuffled: seed $$seed (replay: GTEST_RANDOM_SEED=$$seed make test-shuffled)"; \
	cd $(BUILD_DIR) && GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$$seed \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -L servers

# The suite under ASan+UBSan (at -O1, without the benchmarks), the tests on the shared servers in a shuffled
# order (the others keep theirs: cmake/AurTargets.cmake).
check-sanitize: test-deps
	[ -f $(ASAN_DIR)/build.ninja ] || cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DAUR_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_DIR) -j $(JOBS)
	@seed=$(SHUFFLE_SEED); \
	echo "check-sanitize: server tests shuffled with seed $$seed (replay: GTEST_RANDOM_SEED=$$seed make check-sanitize)"; \
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp \
	  GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$$seed \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -LE nosanitize

# The threaded tests of the graph, the devices, the audio session, the audio-file player (whose file worker
# runs beside the screen) and the engine under ThreadSanitizer (the device and engine tests on private JACK,
# PulseAudio and PipeWire servers, whose names the build folder picks); only their programs are built. Left out:
# graph_realtime_tests and audio_player_realtime_tests (their allocation guard replaces operator new, which the
# sanitizer owns), engine_plot_tests (a widget; what runs beside it is Qt Widgets' own), codec_tests (neither
# the device nor the session), listen_offline_tests (it drives another program).
TSAN_TESTS := graph_tests engine_reverb2_tests audio_session_tests audio_server_tests audio_player_tests engine_config_tests \
  engine_tests engine_server_tests engine_playback_tests engine_spaces_tests
TSAN_OPTIONS_RUN := halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/support/tsan.supp

check-tsan: test-deps
	[ -f $(TSAN_DIR)/build.ninja ] || cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DAUR_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_DIR) && TSAN_OPTIONS="$(subst $(space),:,$(strip $(TSAN_OPTIONS_RUN)))" \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -LE nosanitize \
	  -R '^($(subst $(space),|,$(strip $(TSAN_TESTS))))(_pipewire)?$$'

bench: bench-deps build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	$(BUILD_DIR)/bench/run_benchmarks.sh $(BUILD_DIR)

run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target aurivander
	$(BUILD_DIR)/app/aurivander

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR)
