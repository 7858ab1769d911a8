// End-to-end benchmarks of the program against a loopback fake Kuwo, whose
// media come from nginx where it is installed (from the fake itself where
// not), set against the tools a user would reach for instead. Every figure
// is the median of paired runs: in each run the program and its reference
// do the same work one after the other.
//
//   download_bench table [runs]
//       every figure below at its usual size, as one table
//   download_bench parallel [tracks] [MiB] [runs]
//       tunegrab -n 16 on an album: its wall clock against dd writing the
//       same bytes with conv=fsync; under eatmydata (fsync a no-op, the
//       pipeline alone) against curl --parallel --parallel-max 16 into
//       files, and that run's CPU time against the same curl's (neither
//       syncs); the peak memory of the first run against curl's
//   download_bench serial [tracks] [MiB] [runs]
//       tunegrab -n 1 against curl fetching the same addresses one at a time
//   download_bench prepare [songs] [delay ms] [runs]
//       an album whose address requests each take the delay: the time from
//       the start of the process to the first track request against the
//       floor ceil(songs / 16) x delay
#include <fmt/format.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_kuwo.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using tunegrab::testing::FakeKuwo;
using tunegrab::testing::FakeTrack;
using tunegrab::testing::TempDir;

struct Measured {
    double seconds = 0;
    double cpu_seconds = 0;  // user and system, of the command and its children
    double peak_mib = 0;
    int status = -1;
    Clock::time_point started;
};

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs the command in the directory with the extra environment, silencing
// its output, and measures it.
Measured Measure(const std::vector<std::string>& command, const std::filesystem::path& directory,
                 const std::vector<std::string>& environment = {}) {
    // What earlier runs left for the disk (curl and eatmydata runs sync
    // nothing) is written first, untimed: it would slow whatever runs next.
    ::sync();
    Measured measured;
    measured.started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
        if (std::getenv("BENCH_VERBOSE") == nullptr) {
            if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
            if (freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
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
    measured.seconds = std::chrono::duration<double>(Clock::now() - measured.started).count();
    measured.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    measured.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return measured;
}

bool Installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs the fake in a process of its own, so that its memory and work stay
// out of what is measured; it serves until the returned descriptor closes.
struct FakeProcess {
    pid_t pid = -1;
    int keep_alive = -1;
    std::string host;

    FakeProcess() = default;
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;
    ~FakeProcess() {
        close(keep_alive);
        waitpid(pid, nullptr, 0);
    }
};

void StartFake(FakeProcess& fake, const std::function<void(FakeKuwo&)>& set_up) {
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
    fake.pid = child;
    fake.keep_alive = alive_pipe[1];
    char c;
    while (read(host_pipe[0], &c, 1) == 1 && c != '\n') fake.host += c;
    close(host_pipe[0]);
}

// A free loopback port, for a server that takes its port from its
// configuration.
int FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::exit(1);
    }
    close(probe);
    return ntohs(address.sin_port);
}

// nginx serving one generated track for every /media/ address, from a
// file it sends straight from the page cache: a server that is never the
// slow side.
class MediaServer {
public:
    MediaServer(std::size_t track_bytes) {
        {
            std::ofstream track(root_ / "track.mp3", std::ios::binary);
            std::string chunk(1 << 20, '\0');
            for (std::size_t offset = 0; offset < track_bytes; offset += chunk.size()) {
                chunk.resize(std::min(chunk.size(), track_bytes - offset));
                for (std::size_t i = 0; i < chunk.size(); ++i) {
                    chunk[i] = tunegrab::testing::GeneratedByte(offset + i);
                }
                track.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            }
        }
        const int port = FreePort();
        host_ = "127.0.0.1:" + std::to_string(port);
        const std::string root = root_.path().string();
        std::ofstream(root_ / "nginx.conf")
            << "daemon off; master_process off; error_log " << root << "/error.log; pid " << root
            << "/nginx.pid;\n"
            << "events { worker_connections 1024; }\n"
            << "http { access_log off; sendfile on; tcp_nopush on; keepalive_requests 100000;\n"
            << "  client_body_temp_path " << root << "; proxy_temp_path " << root
            << "; fastcgi_temp_path " << root << "; uwsgi_temp_path " << root << "; scgi_temp_path "
            << root << ";\n"
            << "  server { listen 127.0.0.1:" << port << "; root " << root
            << "; location /media/ { default_type audio/mpeg; rewrite ^ /track.mp3 break; } } }\n";
        pid_ = fork();
        if (pid_ == 0) {
            if (freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
            execlp("nginx", "nginx", "-p", root.c_str(), "-c", (root + "/nginx.conf").c_str(),
                   nullptr);
            _exit(127);
        }
        // Ready once it answers.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (std::system(("curl -s -f -o /dev/null http://" + host_ + "/media/1.mp3").c_str()) ==
                0) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::fprintf(stderr, "nginx did not start\n");
        std::exit(1);
    }
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;
    ~MediaServer() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    const std::string& host() const { return host_; }

private:
    TempDir root_;
    std::string host_;
    pid_t pid_ = -1;
};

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

// One row of the table: the program's figures, its reference's, in pairs.
struct Row {
    std::string figure;
    std::string reference;
    std::string unit;
    std::string target;
    std::vector<double> ours = {}, theirs = {};

    void Add(double tunegrab, double other) {
        ours.push_back(tunegrab);
        theirs.push_back(other);
    }
    double Ratio() const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
        return Median(ratios);
    }
};

void PrintHeader() {
    std::printf("| figure | tunegrab | reference | ratio | target |\n|---|---|---|---|---|\n");
    std::fflush(stdout);  // before any fork, whose child would print it again
}

void Print(const Row& row) {
    std::printf("| %s | %.2f %s | %s: %.2f %s | %.2f | %s |\n", row.figure.c_str(),
                Median(row.ours), row.unit.c_str(), row.reference.c_str(), Median(row.theirs),
                row.unit.c_str(), row.Ratio(), row.target.c_str());
    std::fflush(stdout);
}

// The album's tracks, each of the size, on the fake; their media on
// nginx where there is one.
struct Album {
    Album(int count, int mebibytes) : bytes(static_cast<std::size_t>(mebibytes) << 20) {
        if (Installed("nginx")) media.emplace(bytes);
        StartFake(fake, [&](FakeKuwo& kuwo) {
            std::vector<FakeTrack> tracks;
            for (int i = 0; i < count; ++i) {
                FakeTrack track{i + 1, "Track " + std::to_string(i + 1), "Bench", "", {}, 0};
                track.generated_size = bytes;
                tracks.push_back(std::move(track));
            }
            kuwo.SetAlbum("Bench", tracks);
            if (media) kuwo.SetMediaHost(media->host());
        });
        for (int i = 1; i <= count; ++i) {
            addresses.push_back("http://" + (media ? media->host() : fake.host) + "/media/" +
                                std::to_string(i) + ".mp3");
        }
    }

    std::vector<std::string> Tunegrab(int parallel) const {
        return {TUNEGRAB_BINARY, "-n", std::to_string(parallel),
                "http://" + fake.host + "/album_detail/1"};
    }
    std::vector<std::string> Environment() const { return {"TUNEGRAB_KUWO_WEB_HOST=" + fake.host}; }
    std::vector<std::string> Curl(bool parallel) const {
        std::vector<std::string> curl = {"curl", "-s", "-f"};
        if (parallel) curl.insert(curl.end(), {"--parallel", "--parallel-max", "16"});
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            curl.insert(curl.end(), {"-o", "track" + std::to_string(i + 1) + ".mp3", addresses[i]});
        }
        return curl;
    }
    std::uintmax_t Total() const { return addresses.size() * bytes; }

    std::size_t bytes;
    std::optional<MediaServer> media;
    FakeProcess fake;
    std::vector<std::string> addresses;
};

// A run of the program that saved the whole album (each file holds the
// track's bytes and the tags written into it).
bool Saved(const Measured& run, const Album& album, const TempDir& dir) {
    return run.status == 0 && BytesBelow(dir.path() / "downloads") >= album.Total();
}

bool Fetched(const Measured& run, const Album& album, const TempDir& dir) {
    return run.status == 0 && BytesBelow(dir.path()) == album.Total();
}

int Parallel(int count, int mebibytes, int runs) {
    const Album album(count, mebibytes);
    const std::string size = fmt::format("{} × {} MiB", count, mebibytes);
    Row durable{"wall, `-n 16`, " + size + ", each file fsync'd", "dd conv=fsync of the bytes", "s",
                "≤ 1.05"};
    Row pipeline{"wall, `-n 16` under eatmydata (the pipeline alone)",
                 "curl --parallel --parallel-max 16", "s", "≤ 0.6"};
    Row cpu{"CPU (user + system), `-n 16`", "the same curl", "s", "≤ 0.9"};
    Row memory{"peak memory, `-n 16`, " + size, "the same curl", "MiB", "≤ 16 MiB"};
    const bool eatmydata = Installed("eatmydata");
    const std::string megabytes = std::to_string(album.Total() >> 20);
    for (int run = 0; run < runs; ++run) {
        Measured ours, disk, quick, theirs;
        {
            TempDir dir;
            ours = Measure(album.Tunegrab(16), dir.path(), album.Environment());
            if (!Saved(ours, album, dir)) return std::fprintf(stderr, "tunegrab failed\n"), 1;
        }
        {
            TempDir dir;
            disk = Measure({"dd", "if=/dev/zero", "of=bytes", "bs=1M", "count=" + megabytes,
                            "conv=fsync", "status=none"},
                           dir.path());
            if (disk.status != 0) return std::fprintf(stderr, "dd failed\n"), 1;
        }
        if (eatmydata) {
            TempDir dir;
            std::vector<std::string> command = album.Tunegrab(16);
            command.insert(command.begin(), "eatmydata");
            quick = Measure(command, dir.path(), album.Environment());
            if (!Saved(quick, album, dir)) return std::fprintf(stderr, "tunegrab failed\n"), 1;
        }
        {
            TempDir dir;
            theirs = Measure(album.Curl(true), dir.path());
            if (!Fetched(theirs, album, dir)) return std::fprintf(stderr, "curl failed\n"), 1;
        }
        durable.Add(ours.seconds, disk.seconds);
        if (eatmydata) pipeline.Add(quick.seconds, theirs.seconds);
        cpu.Add((eatmydata ? quick : ours).cpu_seconds, theirs.cpu_seconds);
        memory.Add(ours.peak_mib, theirs.peak_mib);
    }
    Print(durable);
    if (eatmydata) Print(pipeline);
    Print(cpu);
    Print(memory);
    if (!eatmydata) std::printf("(eatmydata is not installed: no pipeline figure)\n");
    return 0;
}

int Serial(int count, int mebibytes, int runs) {
    const Album album(count, mebibytes);
    Row serial{fmt::format("wall, `-n 1`, {} × {} MiB, each file fsync'd", count, mebibytes),
               "curl, one file at a time", "s", "≤ 1.05"};
    for (int run = 0; run < runs; ++run) {
        TempDir ours_dir, theirs_dir;
        const Measured ours = Measure(album.Tunegrab(1), ours_dir.path(), album.Environment());
        if (!Saved(ours, album, ours_dir)) return std::fprintf(stderr, "tunegrab failed\n"), 1;
        const Measured theirs = Measure(album.Curl(false), theirs_dir.path());
        if (!Fetched(theirs, album, theirs_dir)) return std::fprintf(stderr, "curl failed\n"), 1;
        serial.Add(ours.seconds, theirs.seconds);
    }
    Print(serial);
    return 0;
}

int Prepare(int count, int delay_ms, int runs) {
    // When the first track was asked for, in the fake's process, as
    // nanoseconds of the steady clock both processes share.
    auto* first_request = static_cast<std::atomic<std::int64_t>*>(
        mmap(nullptr, sizeof(std::atomic<std::int64_t>), PROT_READ | PROT_WRITE,
             MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (first_request == MAP_FAILED) return std::fprintf(stderr, "mmap failed\n"), 1;
    new (first_request) std::atomic<std::int64_t>(0);
    FakeProcess fake;
    StartFake(fake, [&](FakeKuwo& kuwo) {
        std::vector<FakeTrack> tracks;
        for (int i = 0; i < count; ++i) {
            // Tracks the media host does not have: the run after the
            // preparation is short.
            tracks.push_back(
                {i + 1, "Song " + std::to_string(i + 1), "Bench", "", FakeTrack::Media::kNotFound});
        }
        kuwo.SetAlbum("Prepared", tracks);
        kuwo.SetAddressDelay(std::chrono::milliseconds(delay_ms));
        kuwo.OnMediaRequest([first_request] {
            std::int64_t none = 0;
            first_request->compare_exchange_strong(
                none, Clock::now().time_since_epoch() / std::chrono::nanoseconds(1));
        });
    });
    const double floor = ((count + 15) / 16) * delay_ms / 1000.0;
    Row prepare{
        fmt::format("preparation, {} songs at {} ms, to the first track request", count, delay_ms),
        "the floor ceil(songs / 16) × delay", "s", "≤ 1.1"};
    for (int run = 0; run < runs; ++run) {
        first_request->store(0);
        TempDir dir;
        const Measured measured =
            Measure({TUNEGRAB_BINARY, "http://" + fake.host + "/album_detail/1"}, dir.path(),
                    {"TUNEGRAB_KUWO_WEB_HOST=" + fake.host});
        const std::int64_t at = first_request->load();
        if (at == 0) return std::fprintf(stderr, "no track was asked for\n"), 1;
        const auto started = measured.started.time_since_epoch() / std::chrono::nanoseconds(1);
        prepare.Add(static_cast<double>(at - started) / 1e9, floor);
    }
    Print(prepare);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const auto number = [&](int index, int fallback) {
        return argc > index ? std::stoi(argv[index]) : fallback;
    };
    if (mode == "table") {
        const int runs = number(2, 5);
        PrintHeader();
        if (const int failed = Parallel(64, 8, runs)) return failed;
        if (const int failed = Parallel(16, 1024, runs)) return failed;
        if (const int failed = Serial(64, 8, runs)) return failed;
        return Prepare(1000, 20, runs);
    }
    if (mode == "parallel" || mode == "serial" || mode == "prepare") PrintHeader();
    if (mode == "parallel") return Parallel(number(2, 64), number(3, 8), number(4, 5));
    if (mode == "serial") return Serial(number(2, 64), number(3, 8), number(4, 5));
    if (mode == "prepare") return Prepare(number(2, 1000), number(3, 20), number(4, 5));
    std::fprintf(stderr,
                 "usage: download_bench table [runs] | parallel [tracks] [MiB] [runs] | serial "
                 "[tracks] [MiB] [runs] | prepare [songs] [ms] [runs]\n");
    return 2;
}
