// quarvel-collector: the research endpoint the game's rounds are posted to, and their CSV export.

#include "collector_db.h"
#include "collector_server.h"

#include "telemetry/round_record_schema.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <thread>

namespace {

// Read only when no token file is named on the command line.
constexpr const char* kTokenVariable = "QUARVEL_COLLECTOR_EXPORT_TOKEN";
constexpr std::size_t kMinimumTokenLength = 16;

// The 2 becomes the process's exit code, since main returns the result of this call directly; a
// failed start or export can so be told from a finished run, which exits with 0.
int fail(const std::string& message) {
    std::fprintf(stderr, "quarvel-collector: %s\n", message.c_str());
    return 2;
}

} // namespace

// Runs in one of two modes once the options are parsed and the database is open. With --export-csv
// it writes the file and exits before the token, signals or port are touched. Otherwise it settles
// the token, blocks the stop signals, binds, starts the signal thread and serves until stopped;
// these steps depend on that order.
int main(int argc, char** argv) {
    CLI::App cli{"quarvel-collector - the research endpoint for Quarvel's round records"};
    std::string dbFile;
    std::string exportCsv;
    std::string tokenFile;
    qv::collector::CollectorOptions options;
    std::string cert;
    std::string key;
    cli.add_option("--db", dbFile, "SQLite file of the rounds (made when missing)")->required();
    cli.add_option("--port", options.port, "port to listen on; 0 picks a free one")
        ->check(CLI::Range(0, 65535));
    cli.add_option("--bind", options.bindAddress, "address to listen on (default 127.0.0.1)");
    auto* certOpt = cli.add_option("--cert", cert, "PEM certificate chain: serve https");
    auto* keyOpt = cli.add_option("--key", key, "PEM private key of the certificate");
    // Each option requires the other, so parsing fails when only one is given, and the later test
    // of certFile alone is enough to tell https from http.
    certOpt->needs(keyOpt);
    keyOpt->needs(certOpt);
    cli.add_option("--export-token-file", tokenFile,
                   std::string("file holding the bearer token of GET /export.csv (else $") + kTokenVariable +
                       "; neither: the export is off)");
    cli.add_option("--export-csv", exportCsv, "write every stored round to this CSV file and exit");
    cli.add_option("--max-body-bytes", options.maxBodyBytes,
                   "largest round form accepted, bytes (at most " +
                       std::to_string(qv::collector::kMaxFormBodyBytes) + ")")
        ->check(CLI::Range(std::size_t{1024}, qv::collector::kMaxFormBodyBytes));
    cli.add_option("--head-seconds", options.loop.headSeconds,
                   "a request's head must arrive within this (from the connection's start, TLS included)")
        ->check(CLI::Range(0.01, 3600.0));
    cli.add_option("--body-seconds", options.loop.bodySeconds, "and its body within this after the head")
        ->check(CLI::Range(0.01, 3600.0));
    cli.add_option("--idle-seconds", options.loop.idleSeconds,
                   "a kept-alive connection is closed after this without a request")
        ->check(CLI::Range(0.01, 3600.0));
    cli.add_option("--max-connections-per-address", options.loop.maxConnectionsPerAddress,
                   "open connections one client address (an IPv6 /64) may hold")
        ->check(CLI::Range(std::size_t{1}, std::size_t{100000}));
    cli.add_option("--max-connections", options.loop.maxConnections, "open connections in all")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    cli.add_option("--posts-per-minute-per-address", options.postsPerMinutePerAddress,
                   "round posts one address may make a minute (0: no limit)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--post-burst-per-address", options.postBurstPerAddress, "and how many of them at once")
        ->check(CLI::Range(1.0, 1e9));
    cli.add_option("--rounds-per-minute-per-player", options.roundsPerMinutePerPlayer,
                   "rounds stored for one random_id a minute (0: no limit)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--round-burst-per-player", options.roundBurstPerPlayer, "and how many of them at once")
        ->check(CLI::Range(1.0, 1e9));
    cli.add_option("--max-db-bytes", options.maxDatabaseBytes,
                   "posts are refused with 507 once the database file is this large (0: no cap)");
    cli.add_flag("--log-requests", options.logRequests, "one line per round post on stderr");
    cli.add_option("--test-drop-every", options.testDropEvery,
                   "TEST ONLY: cut the connection of every N-th round post after storing it")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--test-fail-every", options.testFailEvery,
                   "TEST ONLY: answer every M-th round post with --test-fail-status, unstored")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--test-fail-status", options.testFailStatus, "status of the failing posts (default 500)")
        ->check(CLI::Range(400, 599));
    cli.add_option("--test-retry-after", options.testRetryAfter,
                   "TEST ONLY: Retry-After header of the failing posts, sent as given");
    // Returns from main here on a bad option or --help. Options bound to fields of `options` keep
    // that type's defaults when left out.
    CLI11_PARSE(cli, argc, argv);
    options.certFile = cert;
    options.keyFile = key;

    // Declared before the server that is built on it, so it is destroyed after it.
    auto db = qv::collector::CollectorDb::open(dbFile);
    if (!db) {
        return fail(db.error());
    }

    if (!exportCsv.empty()) {
        // Rows go to a side file in the same directory, which is renamed onto the target only once
        // complete. A failed export leaves an earlier file of that name untouched.
        const std::string temp = exportCsv + ".part";
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        auto rows =
            out ? db.value()->exportCsv(out) : qv::Result<std::size_t>(qv::makeError("cannot write " + temp));
        // Closing flushes the last buffered bytes. A full disk may show up only now, as a failed
        // stream, so this has to come before `out` is tested and the file renamed.
        out.close();
        if (!rows || !out || std::rename(temp.c_str(), exportCsv.c_str()) != 0) {
            std::remove(temp.c_str());
            return fail(rows ? "cannot write " + exportCsv : rows.error());
        }
        std::printf("quarvel-collector: wrote %zu rounds to %s\n", rows.value(), exportCsv.c_str());
        return 0;
    }

    // A token file wins over the environment variable, which is not even read when a file is
    // named.
    if (!tokenFile.empty()) {
        std::ifstream in(tokenFile);
        if (!in) {
            return fail("cannot read the token file " + tokenFile);
        }
        options.exportToken.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (const char* env = std::getenv(kTokenVariable)) {
        options.exportToken = env;
    }
    // Text files usually end in a newline, which would otherwise become part of the token. Spaces
    // and line ends are cut from the end only; the length test below counts what is left.
    while (!options.exportToken.empty() &&
           (options.exportToken.back() == '\n' || options.exportToken.back() == '\r' ||
            options.exportToken.back() == ' ')) {
        options.exportToken.pop_back();
    }
    if (!options.exportToken.empty() && options.exportToken.size() < kMinimumTokenLength) {
        return fail("the export token must be at least 16 characters long");
    }

    // A client that hangs up, or a closed standard output, must not end the collector.
    std::signal(SIGPIPE, SIG_IGN);
    // Signals are taken by one thread that stops the server, so a handler never runs inside it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, so it has to be set before the server and the signal thread
    // exist. A thread started earlier would leave the signals unblocked, and SIGTERM could then
    // end the process by its default action instead of waiting for sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    qv::collector::CollectorServer server(*db.value(), options);
    auto port = server.bind();
    if (!port) {
        return fail(port.error());
    }
    // Started only after bind has succeeded: returning from main with a joinable std::thread would
    // terminate the process.
    std::thread signalWaiter([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    const bool tls = !options.certFile.empty();
    const std::string host = options.bindAddress.find(':') != std::string::npos
                                 ? "[" + options.bindAddress + "]"
                                 : options.bindAddress;
    std::printf("quarvel-collector: listening on %s://%s:%d/%s (collector schema %d, round schema %d)\n",
                tls ? "https" : "http", host.c_str(), port.value(),
                std::string(qv::telemetry::kResearchEndpointPath).c_str(),
                qv::collector::kCollectorSchemaVersion, qv::telemetry::kRoundSchemaVersion);
    if (options.testDropEvery > 0 || options.testFailEvery > 0) {
        std::printf(
            "quarvel-collector: TEST FAULTS ON: cut every %d-th post, fail every %d-th with %d%s%s\n",
            options.testDropEvery, options.testFailEvery, options.testFailStatus,
            options.testRetryAfter.empty() ? "" : " and Retry-After: ", options.testRetryAfter.c_str());
    }
    // Output to a pipe or file is buffered, and run blocks, so without the flush a program waiting
    // for the port would not see the line.
    std::fflush(stdout);
    server.run();
    // Stopped by a signal, or the listener failed: make sure the signal thread ends either way.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    // The thread holds a reference to `server`, so it must have ended before main returns and
    // destroys it.
    signalWaiter.join();
    return 0;
}
