// Benchmarks of the request layer against a loopback server.
//
//   kite_bench body [MiB] [runs]   CPU time and peak memory of reading one large
//                                  body through kite, against `curl -s -o /dev/null`
//   kite_bench reuse [threads] [requests]
//                                  many small GETs through one client from many
//                                  threads, and the TCP connections they opened
#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kite/kite.h"

namespace {

// Adds user and system time. Whole seconds and microseconds are summed apart, so 1 s 500000 µs
// user plus 0 s 700000 µs system gives 1 + 1.2 = 2.2.
double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sorts its own copy, so the caller's order stays. An even count yields the upper middle value: of
// 4 runs, index 2, the third smallest. The list must not be empty.
double Median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// Serves /body of the given size from a child process, so that the server's
// own work and memory stay out of the measurement.
pid_t StartBodyServer(std::size_t size, int& port) {
    int ready[2];
    if (pipe(ready) != 0) std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        httplib::Server server;
        const std::string chunk(1 << 20, 'x');
        server.Get("/body", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                size, "application/octet-stream",
                [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // httplib calls this again with a growing offset until size bytes are out. The
                    // min caps the last piece at what is left.
                    return sink.write(chunk.data(), std::min(chunk.size(), size - offset));
                });
        });
        const int bound = server.bind_to_any_port("127.0.0.1");
        // The port exists only once the socket is bound. The parent blocks in its read until this
        // write, so it cannot ask for a port too early.
        if (write(ready[1], &bound, sizeof bound) != sizeof bound) std::_Exit(1);
        server.listen_after_bind();
        std::_Exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies before writing makes the
    // read return 0 instead of blocking forever.
    close(ready[1]);
    if (read(ready[0], &port, sizeof port) != sizeof port) std::exit(1);
    close(ready[0]);
    return child;
}

// Both sides fetch the same URL from the same server child. The result is 0, or 1 as soon as one
// transfer fails.
int Body(std::size_t mebibytes, int runs) {
    const std::size_t size = mebibytes << 20;
    int port = 0;
    const pid_t server = StartBodyServer(size, port);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/body";

    std::vector<double> kite_times;
    auto client = kite::New();
    for (int run = 0; run < runs; ++run) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        auto response = client->Get(url);
        std::int64_t received = 0;
        if (response.R) {
            // The callback drops each piece, so the body is read in full but not collected here.
            // No response leaves the count at 0 and a failed copy makes it -1.
            auto copied =
                response.R->Body.CopyTo([](std::string_view) -> tunegrab::Result<> { return {}; });
            received = copied ? *copied : -1;
        }
        getrusage(RUSAGE_SELF, &after);
        if (received != static_cast<std::int64_t>(size)) {
            std::fprintf(stderr, "kite read %lld of %zu bytes\n", static_cast<long long>(received),
                         size);
            return 1;
        }
        // RUSAGE_SELF accumulates over the whole process, so one run is the difference of two
        // readings.
        kite_times.push_back(CpuSeconds(after) - CpuSeconds(before));
    }
    rusage own{};
    // ru_maxrss is a high-water mark of this process alone, covering all the kite runs. Linux
    // gives it in KiB, hence the division by 1024 below.
    getrusage(RUSAGE_SELF, &own);

    std::vector<double> curl_times;
    for (int run = 0; run < runs; ++run) {
        const pid_t curl = fork();
        if (curl == 0) {
            execlp("curl", "curl", "-s", "-o", "/dev/null", url.c_str(), nullptr);
            // Reached only when exec fails; the status 127 then ends the benchmark as a curl
            // failure.
            std::_Exit(127);
        }
        int status = 0;
        rusage usage{};
        // wait4 reports the usage of this one child, so no subtraction is needed. It includes
        // curl's own start-up.
        wait4(curl, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        curl_times.push_back(CpuSeconds(usage));
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    const double kite_median = Median(kite_times);
    const double curl_median = Median(curl_times);
    std::printf(
        "body %zu MiB, %d runs: kite %.3f s CPU, curl %.3f s CPU, ratio %.2f; "
        "peak memory %.1f MiB\n",
        mebibytes, runs, kite_median, curl_median, kite_median / curl_median,
        static_cast<double>(own.ru_maxrss) / 1024.0);
    return 0;
}

int Reuse(int threads, int requests) {
    httplib::Server server;
    // httplib keeps a pool thread on a connection while it stays alive, so the pool must exceed
    // the connections open at once.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // A low limit would make the server close connections itself and inflate the count of those
    // opened.
    server.set_keep_alive_max_count(1'000'000);
    server.set_tcp_nodelay(true);
    std::mutex mu;
    std::set<int> connections;
    server.Get("/small", [&](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(mu);
            // Every client comes from loopback, so the remote port tells connections apart, and
            // the set counts a port once however many requests it carries.
            connections.insert(request.remote_port);
        }
        response.set_content("{\"ok\":true}", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/small";

    auto client = kite::New();
    std::atomic<int> failures{0};
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < requests; ++i) {
                if (!client->Get(url).EnsureStatusOk().Raw()) ++failures;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    // Read before the shutdown below, so that stopping the server does not count as request time.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    client.reset();
    server.stop();
    // Once this returns no handler runs, so connections is read below without the lock.
    serving.join();
    std::printf(
        "reuse: %d threads x %d GETs in %.2f s (%.0f per second), %d failed, "
        "%zu TCP connections\n",
        threads, requests, seconds, threads * requests / seconds, failures.load(),
        connections.size());
    return failures.load() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "body") {
        return Body(argc > 2 ? std::stoul(argv[2]) : 256, argc > 3 ? std::stoi(argv[3]) : 5);
    }
    if (mode == "reuse") {
        return Reuse(argc > 2 ? std::stoi(argv[2]) : 16, argc > 3 ? std::stoi(argv[3]) : 1000);
    }
    std::fprintf(stderr, "usage: kite_bench body [MiB] [runs] | reuse [threads] [requests]\n");
    return 2;
}
