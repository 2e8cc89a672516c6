// The HTTP client under a burst: 100 form posts in flight at once to a loopback server while a
// frame loop calls poll() at a steady 60 Hz. The figure that matters is the worst poll(): the
// longest the main thread spent inside the client in any one frame.
//
// Arguments: server answer delay in ms (0 = at once, 100 = like a distant endpoint); 0/1 for plain
// http or https with the test certificate (TLS handshakes happen inside poll()); 1 for the client's
// default pacing (4 posts on the wire, 1 started per poll), 0 for none (all 100 start at once).

#include "platform/core/log.h"
#include "platform/net/http_client.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kPosts = 100;
constexpr auto kFrame = std::chrono::microseconds(16667);

/// CPU time of this thread, so that a poll() preempted by a busy machine is told from one that worked.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

// Appended rather than concatenated: GCC 12 at -O2 reports a false -Warray-bounds inside
// std::string's operator+ here.
std::string certFile(const char* name) {
    std::string path = QUARVEL_NET_BENCH_CERTS;
    path += '/';
    path += name;
    return path;
}

/// A loopback form endpoint with room for every post at once.
class BenchServer {
public:
    BenchServer(int delayMs, bool tls) : m_scheme(tls ? "https" : "http") {
        if (tls) {
            m_server = std::make_unique<httplib::SSLServer>(certFile("loopback_cert.pem").c_str(),
                                                            certFile("loopback_key.pem").c_str());
        } else {
            m_server = std::make_unique<httplib::Server>();
        }
        m_server->new_task_queue = [] { return new httplib::ThreadPool(kPosts + 16); };
        m_server->set_keep_alive_timeout(1);
        m_server->Post("/form", [delayMs](const httplib::Request& req, httplib::Response& res) {
            if (delayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            }
            res.set_content(req.params.size() == 3 ? "stored" : "bad form", "text/plain");
            res.status = req.params.size() == 3 ? 201 : 400;
        });
        // This cpp-httplib listens with a backlog of 5; a burst of connects needs far more.
        int listening = -1;
        m_server->set_socket_options([&listening](socket_t socket) {
            listening = socket;
            const int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        });
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port > 0 && ::listen(listening, 512) == 0) {
            m_thread = std::thread([this] { m_server->listen_after_bind(); });
        }
    }
    ~BenchServer() {
        if (m_thread.joinable()) {
            while (!m_server->is_running()) {
                std::this_thread::sleep_for(1ms);
            }
            m_server->stop();
            m_thread.join();
        }
    }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    [[nodiscard]] bool isRunning() const { return m_thread.joinable(); }
    [[nodiscard]] std::string url() const {
        return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + "/form";
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::string m_scheme;
    int m_port = -1;
    std::thread m_thread;
};

void BM_HttpBurstAt60Hz(benchmark::State& state) {
    const int delayMs = static_cast<int>(state.range(0));
    const bool tls = state.range(1) != 0;
    qv::HttpClientSettings settings;
    if (state.range(2) == 0) {
        settings.maxConcurrentPosts = 0;
        settings.maxStartsPerPoll = 0;
    }
    qv::LogCapture quiet; // failures are counted below, not printed per post
    BenchServer server(delayMs, tls);
    if (!server.isRunning()) {
        state.SkipWithError("the loopback server did not start");
        return;
    }
    qv::HttpOptions options;
    options.headers = {{"Idempotency-Key", "bench"}};
    if (tls) {
        options.caBundlePath = certFile("loopback_cert.pem");
    }

    double worstMs = 0.0;
    double worstCpuMs = 0.0;
    double totalPollMs = 0.0;
    long polls = 0;
    long frames = 0;
    long failed = 0;
    for (auto _ : state) {
        qv::HttpClient client(settings);
        std::vector<qv::HttpRequest> requests;
        requests.reserve(kPosts);
        for (int i = 0; i < kPosts; ++i) {
            requests.push_back(client.postForm(
                server.url(), {{"round", std::to_string(i)}, {"score", "42"}, {"pupil", "Zoë & co"}},
                options));
        }
        auto nextFrame = std::chrono::steady_clock::now();
        while (client.activeCount() > 0) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMs();
            client.poll();
            worstCpuMs = std::max(worstCpuMs, threadCpuMs() - cpuStart);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            worstMs = std::max(worstMs, ms);
            totalPollMs += ms;
            ++polls;
            ++frames;
            nextFrame += kFrame;
            std::this_thread::sleep_until(nextFrame);
        }
        failed += std::count_if(requests.begin(), requests.end(),
                                [](const qv::HttpRequest& r) { return !r.result().ok; });
    }
    state.counters["worst_poll_ms"] = worstMs;
    state.counters["worst_poll_cpu_ms"] = worstCpuMs;
    state.counters["mean_poll_ms"] = polls > 0 ? totalPollMs / static_cast<double>(polls) : 0.0;
    state.counters["frames_per_burst"] =
        static_cast<double>(frames) /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["failed_posts"] = static_cast<double>(failed);
    if (failed > 0) {
        state.SkipWithError("some posts failed");
    }
}
BENCHMARK(BM_HttpBurstAt60Hz)
    ->ArgNames({"delay_ms", "tls", "paced"})
    ->ArgsProduct({{0, 100}, {0, 1}, {1, 0}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// The first https post of a client that trusts a bundle the size of the system one (Debian's,
/// with the test certificate at its end): the bundle must be read without stalling a frame. Each
/// iteration is a new client, so each reads the bundle again.
void BM_FirstTlsPostWithAFullBundle(benchmark::State& state) {
    const std::string system = "/etc/ssl/certs/ca-certificates.crt";
    const std::string bundle = (std::filesystem::temp_directory_path() /
                                ("quarvel-bench-bundle-" + std::to_string(::getpid()) + ".pem"))
                                   .string();
    {
        std::ifstream whole(system, std::ios::binary);
        std::ifstream ours(certFile("loopback_cert.pem"), std::ios::binary);
        if (!whole) {
            state.SkipWithError("no system CA bundle");
            return;
        }
        std::ofstream out(bundle, std::ios::binary);
        out << whole.rdbuf() << ours.rdbuf();
    }
    qv::LogCapture quiet;
    BenchServer server(0, true);
    if (!server.isRunning()) {
        state.SkipWithError("the loopback server did not start");
        return;
    }
    qv::HttpOptions options;
    options.headers = {{"Idempotency-Key", "bench"}};
    options.caBundlePath = bundle;
    double worstMs = 0.0;
    double worstCpuMs = 0.0;
    double totalFrames = 0.0;
    long failed = 0;
    for (auto _ : state) {
        qv::HttpClient client;
        qv::HttpRequest request =
            client.postForm(server.url(), {{"round", "1"}, {"score", "42"}, {"pupil", "Zoë"}}, options);
        auto nextFrame = std::chrono::steady_clock::now();
        while (!request.isDone()) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMs();
            client.poll();
            worstCpuMs = std::max(worstCpuMs, threadCpuMs() - cpuStart);
            worstMs = std::max(
                worstMs,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            totalFrames += 1.0;
            nextFrame += kFrame;
            std::this_thread::sleep_until(nextFrame);
        }
        failed += request.result().ok ? 0 : 1;
    }
    std::filesystem::remove(bundle);
    state.counters["worst_poll_ms"] = worstMs;
    state.counters["worst_poll_cpu_ms"] = worstCpuMs;
    state.counters["frames_to_answer"] =
        totalFrames / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    if (failed > 0) {
        state.SkipWithError("the post failed");
    }
}
BENCHMARK(BM_FirstTlsPostWithAFullBundle)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
