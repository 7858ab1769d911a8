// End-to-end benchmarks of the program against a loopback fake Kuwo, whose
// media come from nginx where it is installed (from the fake itself where
// not), set against the tools a user would reach for instead. Every figure
// is the median of paired runs, with the lowest and highest beside it: in
// each run the program and its reference do the same work one after the
// other. The machine's load (its one-minute average, as the runs began) is
// printed with each row.
//
// A durable run of the program is set against the disk's own limit for that
// work: as many writers as the program has tracks in flight, each writing
// its share of the files one after the other, each file synced and then
// renamed into place (what the program must do at least).
//
//   download_bench table [runs]
//       every figure below at its usual size, as one table
//   download_bench parallel [tracks] [MiB] [runs]
//       tunegrab -n 16 on an album: its wall clock against 16 writers; under
//       eatmydata (fsync a no-op, the pipeline alone) against curl
//       --parallel --parallel-max 16 into files, and that run's CPU time
//       against the same curl's (neither syncs); the peak memory of the
//       first run against curl's
//   download_bench small [tracks] [KiB] [runs]
//       the same for small tracks under eatmydata, and the TCP connections
//       each opened to the media server; the processor time also against
//       curl asking each address before its track, as the program does
//   download_bench serial [tracks] [MiB] [runs]
//       tunegrab -n 1 (the default) against one writer
//   download_bench rerun [tracks] [runs]
//       a second run over an album that is all on disk: the address
//       requests it sends
//   download_bench lyrics [tracks] [KiB] [runs]
//       tunegrab -n 16 on a NetEase album whose songs have lyrics, durable,
//       against the same run with -lyrics=false
//   download_bench prepare [songs] [delay ms] [runs]
//       an album whose address requests each take the delay: the time from
//       the start of the process to the first track request against the
//       floor ceil(songs / 16) x delay
#include <fcntl.h>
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_kuwo.h"
#include "support/fake_netease.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using tunegrab::testing::FakeKuwo;
using tunegrab::testing::FakeNetease;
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
    std::vector<std::string> environment;  // "NAME=value", where the fake names one

    FakeProcess() = default;
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;
    ~FakeProcess() {
        close(keep_alive);
        waitpid(pid, nullptr, 0);
    }
};

// Starts the fake, set up by `set_up`, in a process of its own; `fake`
// learns its host and the environment that points the program at it.
template <class Fake>
void StartFake(FakeProcess& fake, const std::function<void(Fake&)>& set_up) {
    int host_pipe[2], alive_pipe[2];
    if (pipe(host_pipe) != 0 || pipe(alive_pipe) != 0) std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        close(host_pipe[0]);
        close(alive_pipe[1]);
        Fake service;
        set_up(service);
        // Its host, then its environment, a line each, then an empty line.
        std::string said = service.Host() + "\n";
        if constexpr (requires { service.Environment(); }) {
            for (const auto& [name, value] : service.Environment())
                said += name + "=" + value + "\n";
        }
        said += "\n";
        if (write(host_pipe[1], said.data(), said.size()) < 0) _exit(1);
        char ignored;
        while (read(alive_pipe[0], &ignored, 1) > 0) {
        }
        _exit(0);
    }
    close(host_pipe[1]);
    close(alive_pipe[0]);
    fake.pid = child;
    fake.keep_alive = alive_pipe[1];
    std::string line;
    for (char c; read(host_pipe[0], &c, 1) == 1;) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.empty()) break;
        if (fake.host.empty()) {
            fake.host = line;
        } else {
            fake.environment.push_back(line);
        }
        line.clear();
    }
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
            << "; location /media/ { default_type audio/mpeg; rewrite ^ /track.mp3 break; }\n"
            << "  location = /status { stub_status; } } }\n";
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
    // The connections the server has accepted so far (its own status
    // request among them).
    long Accepts() const {
        std::FILE* status = ::popen(("curl -s http://" + host_ + "/status").c_str(), "r");
        if (status == nullptr) return -1;
        long active = 0, accepts = -1;
        if (std::fscanf(status, "Active connections: %ld server accepts handled requests %ld",
                        &active, &accepts) != 2) {
            accepts = -1;
        }
        ::pclose(status);
        return accepts;
    }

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

// The machine's load, its one-minute average.
double Load() {
    double load = 0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = 0;
        std::fclose(file);
    }
    return load;
}

// One row of the table: the program's figures, its reference's, in pairs.
struct Row {
    std::string figure;
    std::string reference;
    std::string unit;
    std::string target;
    std::vector<double> ours = {}, theirs = {}, loads = {};

    void Add(double tunegrab, double other) {
        ours.push_back(tunegrab);
        theirs.push_back(other);
        loads.push_back(Load());
    }
    double Ratio() const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
        return Median(ratios);
    }
};

void PrintHeader() {
    std::printf(
        "| figure | tunegrab | reference | ratio | target | load |\n|---|---|---|---|---|---|\n");
    std::fflush(stdout);  // before any fork, whose child would print it again
}

// "0.82 s (0.80–0.85)": the median, the lowest and the highest; counts
// without decimals.
std::string Spread(const std::vector<double>& values, const std::string& unit) {
    const auto [low, high] = std::ranges::minmax(values);
    const bool counts =
        std::ranges::all_of(values, [](double value) { return value == std::floor(value); });
    const int digits = counts ? 0 : 2;
    return fmt::format("{:.{}f}{}{} ({:.{}f}–{:.{}f})", Median(values), digits,
                       unit.empty() ? "" : " ", unit, low, digits, high, digits);
}

void Print(const Row& row) {
    const std::string reference =
        row.theirs.empty() ? "—" : row.reference + ": " + Spread(row.theirs, row.unit);
    const std::string ratio = row.theirs.empty() ? "—" : fmt::format("{:.2f}", row.Ratio());
    std::printf("| %s | %s | %s | %s | %s | %.1f |\n", row.figure.c_str(),
                Spread(row.ours, row.unit).c_str(), reference.c_str(), ratio.c_str(),
                row.target.c_str(), Median(row.loads));
    std::fflush(stdout);
}

// The disk's limit for writing the files: `writers` threads, each writing
// its share of them one after the other, each synced, then renamed into
// place. Its wall clock.
double Writers(int writers, int files, std::size_t bytes, const std::filesystem::path& directory) {
    ::sync();
    static const std::string chunk(1 << 20, 'x');
    const auto started = Clock::now();
    std::vector<std::thread> threads;
    std::atomic<bool> failed = false;
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([&, writer] {
            for (int file = writer; file < files; file += writers) {
                const std::string name = (directory / std::to_string(file)).string();
                const int fd = ::open((name + ".part").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                bool ok = fd >= 0;
                for (std::size_t done = 0; ok && done < bytes;) {
                    const std::size_t size = std::min(chunk.size(), bytes - done);
                    ok = ::write(fd, chunk.data(), size) == static_cast<ssize_t>(size);
                    done += size;
                }
                ok = ok && ::fsync(fd) == 0;
                if (fd >= 0) ::close(fd);
                ok = ok && ::rename((name + ".part").c_str(), name.c_str()) == 0;
                if (!ok) failed = true;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    if (failed) std::fprintf(stderr, "the writers failed\n"), std::exit(1);
    return std::chrono::duration<double>(Clock::now() - started).count();
}

// The album's tracks, each of the size, on the fake; their media on
// nginx where there is one.
struct Album {
    Album(int count, std::size_t track_bytes) : bytes(track_bytes) {
        if (Installed("nginx")) media.emplace(bytes);
        StartFake<FakeKuwo>(fake, [&](FakeKuwo& kuwo) {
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

    std::vector<std::string> Tunegrab(int parallel, bool eatmydata = false) const {
        std::vector<std::string> command = {TUNEGRAB_BINARY, "-n", std::to_string(parallel),
                                            "http://" + fake.host + "/album_detail/1"};
        if (eatmydata) command.insert(command.begin(), "eatmydata");
        return command;
    }
    // The connections the media server accepted during the run.
    Measured Counting(const std::vector<std::string>& command, const std::filesystem::path& dir,
                      long& connections, const std::vector<std::string>& environment = {}) const {
        const long before = media ? media->Accepts() : -1;
        Measured measured = Measure(command, dir, environment);
        connections = media ? media->Accepts() - before - 1 : -1;
        return measured;
    }
    int Count() const { return static_cast<int>(addresses.size()); }
    std::vector<std::string> Environment() const { return {"TUNEGRAB_KUWO_WEB_HOST=" + fake.host}; }
    // With `asking`, each track's address is asked of the fake first, as
    // the program asks it: twice the requests.
    std::vector<std::string> Curl(bool parallel, bool asking = false) const {
        std::vector<std::string> curl = {"curl", "-s", "-f"};
        if (parallel) curl.insert(curl.end(), {"--parallel", "--parallel-max", "16"});
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            const std::string id = std::to_string(i + 1);
            if (asking) {
                curl.insert(curl.end(), {"-o", "address" + id + ".json",
                                         "http://" + fake.host + "/url?rid=" + id});
            }
            curl.insert(curl.end(), {"-o", "track" + id + ".mp3", addresses[i]});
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

std::string SizeOf(std::size_t bytes) {
    return bytes >= (1 << 20) ? fmt::format("{} MiB", bytes >> 20)
                              : fmt::format("{} KiB", bytes >> 10);
}

// Fails the bench where a run did not do its work.
void Expect(bool done, const char* who) {
    if (!done) std::fprintf(stderr, "%s failed\n", who), std::exit(1);
}

int Parallel(int count, std::size_t bytes, int runs) {
    const Album album(count, bytes);
    const std::string size = fmt::format("{} × {}", count, SizeOf(bytes));
    Row durable{"wall, `-n 16`, " + size + ", each file fsync'd",
                "16 writers, each file written, fsync'd, renamed", "s", "≤ 1.05"};
    Row pipeline{"wall, `-n 16` under eatmydata (the pipeline alone)",
                 "curl --parallel --parallel-max 16", "s", "≤ 0.6"};
    Row cpu{"CPU (user + system), `-n 16`", "the same curl", "s", "≤ 0.9"};
    Row memory{"peak memory, `-n 16`, " + size, "the same curl", "MiB", "≤ 14 MiB"};
    const bool eatmydata = Installed("eatmydata");
    for (int run = 0; run < runs; ++run) {
        Measured ours, quick, theirs;
        double disk = 0;
        {
            TempDir dir;
            ours = Measure(album.Tunegrab(16), dir.path(), album.Environment());
            Expect(Saved(ours, album, dir), "tunegrab");
        }
        {
            TempDir dir;
            disk = Writers(16, count, bytes, dir.path());
        }
        if (eatmydata) {
            TempDir dir;
            quick = Measure(album.Tunegrab(16, true), dir.path(), album.Environment());
            Expect(Saved(quick, album, dir), "tunegrab");
        }
        {
            TempDir dir;
            theirs = Measure(album.Curl(true), dir.path());
            Expect(Fetched(theirs, album, dir), "curl");
        }
        durable.Add(ours.seconds, disk);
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

// Many small tracks: the connections each opens for them, its memory, its
// wall clock and CPU time, with fsync a no-op.
int Small(int count, std::size_t bytes, int runs) {
    const Album album(count, bytes);
    if (!album.media || !Installed("eatmydata")) {
        std::printf("(nginx and eatmydata are needed for the small-track figures)\n");
        return 0;
    }
    const std::string size = fmt::format("{} × {}", count, SizeOf(bytes));
    Row connections{"TCP connections opened for the tracks, `-n 16`, " + size,
                    "curl --parallel --parallel-max 16", "", "≤ 2× curl's"};
    Row memory{"peak memory, `-n 16`, " + size, "the same curl", "MiB", "≤ 14 MiB"};
    Row wall{"wall, `-n 16` under eatmydata, " + size, "the same curl", "s", "≤ 1.0"};
    Row cpu{"CPU (user + system), `-n 16`, " + size, "the same curl", "s", "≤ 1.5"};
    Row asking{"CPU (user + system), `-n 16`, " + size,
               "curl asking each track's address too (twice the requests)", "s", "—"};
    for (int run = 0; run < runs; ++run) {
        long ours_connections = 0, their_connections = 0;
        TempDir ours_dir, theirs_dir;
        const Measured ours = album.Counting(album.Tunegrab(16, true), ours_dir.path(),
                                             ours_connections, album.Environment());
        Expect(Saved(ours, album, ours_dir), "tunegrab");
        const Measured theirs =
            album.Counting(album.Curl(true), theirs_dir.path(), their_connections);
        Expect(Fetched(theirs, album, theirs_dir), "curl");
        connections.Add(static_cast<double>(ours_connections),
                        static_cast<double>(their_connections));
        memory.Add(ours.peak_mib, theirs.peak_mib);
        wall.Add(ours.seconds, theirs.seconds);
        cpu.Add(ours.cpu_seconds, theirs.cpu_seconds);
        TempDir asking_dir;
        const Measured both = Measure(album.Curl(true, true), asking_dir.path());
        Expect(both.status == 0, "curl");
        asking.Add(ours.cpu_seconds, both.cpu_seconds);
    }
    Print(connections);
    Print(memory);
    Print(wall);
    Print(cpu);
    Print(asking);
    return 0;
}

int Serial(int count, std::size_t bytes, int runs) {
    const Album album(count, bytes);
    Row serial{fmt::format("wall, `-n 1`, {} × {}, each file fsync'd", count, SizeOf(bytes)),
               "1 writer, each file written, fsync'd, renamed", "s", count > 1 ? "≤ 1.1" : "≤ 1.2"};
    for (int run = 0; run < runs; ++run) {
        TempDir ours_dir, theirs_dir;
        const Measured ours = Measure(album.Tunegrab(1), ours_dir.path(), album.Environment());
        Expect(Saved(ours, album, ours_dir), "tunegrab");
        serial.Add(ours.seconds, Writers(1, count, bytes, theirs_dir.path()));
    }
    Print(serial);
    return 0;
}

// A second run over an album that is on disk whole: how many address
// requests it sends (none are needed).
int Rerun(int count, int runs) {
    auto* asked = static_cast<std::atomic<int>*>(mmap(nullptr, sizeof(std::atomic<int>),
                                                      PROT_READ | PROT_WRITE,
                                                      MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (asked == MAP_FAILED) return std::fprintf(stderr, "mmap failed\n"), 1;
    new (asked) std::atomic<int>(0);
    FakeProcess fake;
    StartFake<FakeKuwo>(fake, [&](FakeKuwo& kuwo) {
        std::vector<FakeTrack> tracks;
        for (int i = 0; i < count; ++i) {
            FakeTrack track{i + 1, "Song " + std::to_string(i + 1), "Bench", "", {}, 0};
            track.generated_size = 16 << 10;
            tracks.push_back(std::move(track));
        }
        kuwo.SetAlbum("Again", tracks);
        kuwo.OnAddressRequest([asked] { asked->fetch_add(1); });
    });
    Row rerun{fmt::format("a second run of {} tracks, all present: address requests", count), "",
              "", "none"};
    const std::vector<std::string> command = {"eatmydata", TUNEGRAB_BINARY, "-n", "16",
                                              "http://" + fake.host + "/album_detail/1"};
    const std::vector<std::string> environment = {"TUNEGRAB_KUWO_WEB_HOST=" + fake.host};
    for (int run = 0; run < runs; ++run) {
        TempDir dir;
        Expect(Measure(command, dir.path(), environment).status == 0, "tunegrab");
        asked->store(0);
        Expect(Measure(command, dir.path(), environment).status == 0, "tunegrab");
        rerun.ours.push_back(asked->load());
        rerun.loads.push_back(Load());
    }
    Print(rerun);
    return 0;
}

// An album of NetEase songs with lyrics, durable, against the same run with
// -lyrics=false: what lyrics cost (a call each, beside the transfer, and
// an .lrc file each, whole or not at all).
int Lyrics(int count, std::size_t bytes, int runs) {
    if (!Installed("nginx")) {
        std::printf("(nginx is needed for the lyrics figure)\n");
        return 0;
    }
    const MediaServer media(bytes);
    FakeProcess fake;
    StartFake<FakeNetease>(fake, [&](FakeNetease& netease) {
        nlohmann::json songs = nlohmann::json::array(), urls = nlohmann::json::array();
        std::map<std::int64_t, nlohmann::json> by_id;
        for (int id = 1; id <= count; ++id) {
            const nlohmann::json song = {{"id", id},
                                         {"name", "Song " + std::to_string(id)},
                                         {"ar", {{{"id", 1}, {"name", "Bench"}}}},
                                         {"al", {{"id", 3}, {"name", "Lyrics"}}},
                                         {"no", id}};
            songs.push_back(song);
            by_id[id] = song;
            urls.push_back({{"id", id},
                            {"code", 200},
                            {"url", "http://" + media.host() + "/media/" + std::to_string(id)}});
        }
        netease.SetSongs(by_id);
        netease.SetAnswer(
            "/weapi/v1/album/9",
            nlohmann::json{{"code", 200}, {"album", {{"name", "Lyrics"}}}, {"songs", songs}}
                .dump());
        netease.SetAnswer("/weapi/song/enhance/player/url",
                          nlohmann::json{{"code", 200}, {"data", urls}}.dump());
        netease.SetAnswer(
            "/weapi/song/lyric",
            nlohmann::json{{"code", 200}, {"lrc", {{"version", 3}, {"lyric", "[00:01.00]la la"}}}}
                .dump());
    });
    Row lyrics{
        fmt::format("wall, `-n 16`, {} × {} with lyrics, each file fsync'd", count, SizeOf(bytes)),
        "the same run with -lyrics=false", "s", "≤ 1.1"};
    const std::string address = "https://" + fake.host + "/album?id=9";
    Row cpu{"CPU (user + system), the same runs", "the run with -lyrics=false", "s", "—"};
    const auto run_in = [&](const TempDir& dir, bool with_lyrics) {
        std::ofstream(dir / "tunegrab.json")
            << R"({"cookies":[{"Name":"MUSIC_U","Value":"s","Expires":"2099-01-01T00:00:00Z"}]})";
        std::vector<std::string> command = {TUNEGRAB_BINARY, "-n", "16", address};
        if (!with_lyrics) command.insert(command.begin() + 1, "-lyrics=false");
        const Measured measured = Measure(command, dir.path(), fake.environment);
        Expect(measured.status == 0 && BytesBelow(dir.path() / "downloads") >= count * bytes,
               "tunegrab");
        return measured;
    };
    for (int run = 0; run < runs; ++run) {
        TempDir with, without;
        const Measured ours = run_in(with, true);
        const Measured theirs = run_in(without, false);
        lyrics.Add(ours.seconds, theirs.seconds);
        cpu.Add(ours.cpu_seconds, theirs.cpu_seconds);
    }
    Print(lyrics);
    Print(cpu);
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
    StartFake<FakeKuwo>(fake, [&](FakeKuwo& kuwo) {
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
    const auto mebibytes = [&](int index, int fallback) {
        return static_cast<std::size_t>(number(index, fallback)) << 20;
    };
    if (mode == "table") {
        const int runs = number(2, 5);
        PrintHeader();
        for (const auto& figure : std::vector<std::function<int()>>{
                 [&] { return Parallel(64, 8 << 20, runs); },
                 [&] { return Parallel(16, 1024 << 20, runs); },
                 [&] { return Small(1000, 256 << 10, runs); },
                 [&] { return Small(64, 256 << 10, runs); },
                 [&] { return Serial(64, 8 << 20, runs); },
                 [&] { return Serial(1, std::size_t{1024} << 20, runs); },
                 [&] { return Rerun(1000, runs); },
                 [&] { return Lyrics(64, 256 << 10, runs); },
                 [&] { return Prepare(1000, 20, runs); },
             }) {
            if (const int failed = figure()) return failed;
        }
        return 0;
    }
    const std::vector<std::string> modes = {"parallel", "small",  "serial",
                                            "rerun",    "lyrics", "prepare"};
    if (std::ranges::find(modes, mode) != modes.end()) PrintHeader();
    if (mode == "parallel") return Parallel(number(2, 64), mebibytes(3, 8), number(4, 5));
    if (mode == "small") {
        return Small(number(2, 1000), static_cast<std::size_t>(number(3, 256)) << 10, number(4, 5));
    }
    if (mode == "serial") return Serial(number(2, 64), mebibytes(3, 8), number(4, 5));
    if (mode == "rerun") return Rerun(number(2, 1000), number(3, 5));
    if (mode == "lyrics") {
        return Lyrics(number(2, 64), static_cast<std::size_t>(number(3, 256)) << 10, number(4, 5));
    }
    if (mode == "prepare") return Prepare(number(2, 1000), number(3, 20), number(4, 5));
    std::fprintf(stderr,
                 "usage: download_bench table [runs] | parallel [tracks] [MiB] [runs] | small "
                 "[tracks] [KiB] [runs] | serial [tracks] [MiB] [runs] | rerun [tracks] [runs] | "
                 "lyrics [tracks] [KiB] [runs] | "
                 "prepare [songs] [ms] [runs]\n");
    return 2;
}
