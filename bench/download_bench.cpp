// End-to-end benchmarks of the program against a loopback fake Kuwo.
//
//   download_bench throughput [tracks] [MiB] [runs]
//       tunegrab -n 16 on an album against curl --parallel --parallel-max 16
//       fetching the same addresses into files: wall-clock medians and
//       tunegrab's peak memory
//   download_bench prepare [songs] [delay ms] [runs]
//       an album whose address requests each take the delay: the run's wall
//       clock against the floor ceil(songs / 16) x delay
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_kuwo.h"
#include "support/temp_dir.h"

namespace {

using tunegrab::testing::FakeKuwo;
using tunegrab::testing::FakeTrack;

struct Measured {
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;
};

// Runs the command in the directory with the extra environment, silencing
// its output, and measures it.
Measured Measure(const std::vector<std::string>& command, const std::filesystem::path& directory,
                 const std::vector<std::string>& environment) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
        if (std::getenv("BENCH_VERBOSE") == nullptr) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
        }
        std::vector<char*> argv;
        for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Measured measured;
    measured.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    measured.peak_kib = usage.ru_maxrss;
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return measured;
}

// Runs the fake in a process of its own, so that its memory and work stay
// out of what is measured; it serves until the returned descriptor closes.
struct FakeProcess {
    pid_t pid = -1;
    int keep_alive = -1;
    std::string host;

    ~FakeProcess() {
        close(keep_alive);
        waitpid(pid, nullptr, 0);
    }
};

FakeProcess StartFake(const std::function<void(FakeKuwo&)>& set_up) {
    int host_pipe[2], alive_pipe[2];
    if (pipe(host_pipe) != 0 || pipe(alive_pipe) != 0) std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        close(host_pipe[0]);
        close(alive_pipe[1]);
        FakeKuwo kuwo;
        set_up(kuwo);
        const std::string host = kuwo.Host() + "\n";
        if (write(host_pipe[1], host.data(), host.size()) < 0) _exit(1);
        char ignored;
        while (read(alive_pipe[0], &ignored, 1) > 0) {
        }
        _exit(0);
    }
    close(host_pipe[1]);
    close(alive_pipe[0]);
    FakeProcess fake{child, alive_pipe[1], ""};
    char c;
    while (read(host_pipe[0], &c, 1) == 1 && c != '\n') fake.host += c;
    close(host_pipe[0]);
    return fake;
}

// Bytes in the regular files below the directory.
std::uintmax_t BytesBelow(const std::filesystem::path& directory) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) bytes += entry.file_size();
    }
    return bytes;
}

double Median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

int Throughput(int count, int mebibytes, int runs) {
    const FakeProcess fake = StartFake([&](FakeKuwo& kuwo) {
        std::vector<FakeTrack> tracks;
        for (int i = 0; i < count; ++i) {
            FakeTrack track{i + 1, "Track " + std::to_string(i + 1), "Bench", "", {}, 0};
            track.generated_size = static_cast<std::size_t>(mebibytes) << 20;
            tracks.push_back(std::move(track));
        }
        kuwo.SetAlbum("Bench", tracks);
    });
    const std::string environment = "TUNEGRAB_KUWO_WEB_HOST=" + fake.host;
    const std::string base = "http://" + fake.host;

    std::vector<double> ours, theirs;
    long peak = 0;
    for (int run = 0; run < runs; ++run) {
        tunegrab::testing::TempDir ours_dir, theirs_dir;
        const Measured tunegrab = Measure({TUNEGRAB_BINARY, "-n", "16", base + "/album_detail/1"},
                                          ours_dir.path(), {environment});
        const std::uintmax_t expected = static_cast<std::uintmax_t>(count) *
                                        (std::uintmax_t{1} << 20) *
                                        static_cast<std::uintmax_t>(mebibytes);
        // Each file holds the track's bytes and the tags written into it.
        if (tunegrab.status != 0 || BytesBelow(ours_dir.path() / "downloads") < expected) {
            return std::fprintf(stderr, "tunegrab failed\n"), 1;
        }
        ours.push_back(tunegrab.seconds);
        peak = std::max(peak, tunegrab.peak_kib);

        std::vector<std::string> curl = {"curl", "-s", "-f", "--parallel", "--parallel-max", "16"};
        for (int i = 1; i <= count; ++i) {
            curl.push_back("-o");
            curl.push_back("track" + std::to_string(i) + ".mp3");
            curl.push_back(base + "/media/" + std::to_string(i) + ".mp3");
        }
        const Measured reference = Measure(curl, theirs_dir.path(), {});
        if (reference.status != 0 || BytesBelow(theirs_dir.path()) != expected) {
            return std::fprintf(stderr, "curl failed\n"), 1;
        }
        theirs.push_back(reference.seconds);
    }
    std::printf(
        "throughput %d x %d MiB, %d runs: tunegrab -n 16 %.3f s, curl --parallel %.3f s, "
        "ratio %.2f; tunegrab peak memory %.1f MiB\n",
        count, mebibytes, runs, Median(ours), Median(theirs), Median(ours) / Median(theirs),
        static_cast<double>(peak) / 1024.0);
    return 0;
}

int Prepare(int count, int delay_ms, int runs) {
    const FakeProcess fake = StartFake([&](FakeKuwo& kuwo) {
        std::vector<FakeTrack> tracks;
        for (int i = 0; i < count; ++i) {
            // No download address: the run is the preparation alone.
            tracks.push_back({i + 1, "Song " + std::to_string(i + 1), "Bench", "",
                              FakeTrack::Media::kNoAddress});
        }
        kuwo.SetAlbum("Prepared", tracks);
        kuwo.SetAddressDelay(std::chrono::milliseconds(delay_ms));
    });
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        tunegrab::testing::TempDir dir;
        const Measured measured =
            Measure({TUNEGRAB_BINARY, "http://" + fake.host + "/album_detail/1"}, dir.path(),
                    {"TUNEGRAB_KUWO_WEB_HOST=" + fake.host});
        if (measured.status != 0) return std::fprintf(stderr, "tunegrab failed\n"), 1;
        times.push_back(measured.seconds);
    }
    const double floor = ((count + 15) / 16) * delay_ms / 1000.0;
    std::printf("prepare %d songs at %d ms, %d runs: %.3f s against the floor %.3f s, ratio %.2f\n",
                count, delay_ms, runs, Median(times), floor, Median(times) / floor);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const auto number = [&](int index, int fallback) {
        return argc > index ? std::stoi(argv[index]) : fallback;
    };
    if (mode == "throughput") return Throughput(number(2, 64), number(3, 8), number(4, 3));
    if (mode == "prepare") return Prepare(number(2, 1000), number(3, 20), number(4, 3));
    std::fprintf(stderr,
                 "usage: download_bench throughput [tracks] [MiB] [runs] | prepare [songs] [ms] "
                 "[runs]\n");
    return 2;
}
