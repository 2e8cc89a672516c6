// The collector's front gate: requests two HTTP readers could read two ways, or that would make it
// buffer, decode or wait without bound, are refused with a reason and the connection closed at
// once, over raw sockets to the real program; pipelined requests are all answered.

#include "request_gate.h"
#include "telemetry_test_support.h"

#include <gtest/gtest.h>

namespace qv::collector {
namespace {

using namespace std::string_literals;
using telemetry::test::CollectorProcess;
using telemetry::test::RawAnswer;
using telemetry::test::rawExchange;
using telemetry::test::TempDir;

// Ends after a complete header line but without the blank line that closes the head, so callers
// can append more headers and must add the blank line themselves.
const std::string kGatePostHead = "POST /quarvel2halfD/AddToDB.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\n";

// The extra headers go in just before the blank line, so each line in `more` must carry its own
// CRLF. The length is the body's size in bytes, which is where the next pipelined request begins.
std::string gateRoundPost(const std::string& body, const std::string& key, const std::string& more = "") {
    return kGatePostHead + "Idempotency-Key: " + key + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + more + "\r\n" + body;
}

// Splits the body into chunks of at most 500 bytes, each led by its size in hexadecimal, and ends
// with the zero-size chunk. A body of 1200 bytes gives the sizes 1f4, 1f4 and c8; an empty body
// gives the end chunk alone.
std::string gateChunked(const std::string& body) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += 500) {
        const std::string piece = body.substr(at, 500);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        out += std::string(size) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Reads the status codes in the order the answers arrived. It looks for the bare text "HTTP/1.1 "
// anywhere, so an answer body containing that text would be counted as another answer.
std::vector<int> gateStatuses(const std::string& text) {
    std::vector<int> out;
    for (std::size_t at = text.find("HTTP/1.1 "); at != std::string::npos;
         at = text.find("HTTP/1.1 ", at + 1)) {
        // Skips the nine characters of "HTTP/1.1 " and reads the three digits after them.
        out.push_back(std::atoi(text.substr(at + 9, 3).c_str()));
    }
    return out;
}

// The gate reads a request as its bytes arrive: every prefix of a good one asks for more (never a
// refusal), the whole gives it back, and what follows it is left for the next request.
TEST(CollectorGate, EveryPrefixOfAGoodRequestAsksForMore) {
    const std::string body = telemetry::test::roundFormBody(7);
    const std::string chunked =
        kGatePostHead + "Idempotency-Key: k\r\nTransfer-Encoding: chunked\r\n\r\n" + gateChunked(body);
    const std::string next = "GET /health HTTP/1.1\r\nHost: h\r\n\r\n";
    for (const std::string& request : {gateRoundPost(body, "k"), chunked}) {
        const gate::Limits limits;
        // Starts at 0, so the empty input is covered too, and stops one byte short of the whole
        // request.
        for (std::size_t n = 0; n < request.size(); ++n) {
            const gate::Parsed p = gate::parseRequest(std::string_view(request).substr(0, n), limits);
            ASSERT_EQ(p.verdict, gate::Verdict::NeedMore) << n << ": " << p.reason;
        }
        // The joined string is a temporary that is gone after this statement, so the parsed fields
        // read below must not be views into it.
        const gate::Parsed whole = gate::parseRequest(request + next, limits);
        ASSERT_EQ(whole.verdict, gate::Verdict::Complete) << whole.reason;
        // For the chunked request this also shows that the size lines were taken out and the
        // pieces joined again.
        EXPECT_EQ(whole.body, body);
        // Without the bytes of the following request; a caller uses this count to find where the
        // next one starts.
        EXPECT_EQ(whole.consumed, request.size());
        // Sent as "Idempotency-Key" and found by its lower-case name.
        EXPECT_EQ(*whole.head.find("idempotency-key"), "k");
        EXPECT_TRUE(whole.head.keepAlive);
    }
}

class CollectorFraming : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        collector = CollectorProcess::start(dir.path() / "c.sqlite", {}, error);
        // A failed assertion in SetUp keeps the test body from running, so the tests can use the
        // collector without checking it.
        ASSERT_TRUE(collector) << error;
    }
    // Members are destroyed in reverse order, so the process handle goes before the directory
    // holding its database. Swapping the two declarations would turn that round.
    TempDir dir;
    std::unique_ptr<CollectorProcess> collector;
};

TEST_F(CollectorFraming, AmbiguousOrUnboundedRequestsAreRefusedAndClosed) {
    // The head is still open here: each row adds its own headers and the blank line, or leaves the
    // blank line out on purpose.
    const std::string h = kGatePostHead + "Idempotency-Key: k\r\n";
    struct Case {
        const char* name;
        // A std::string rather than a plain pointer, because one row contains a NUL. The s suffix
        // on that literal keeps the bytes after the NUL, which would otherwise be cut off.
        std::string bytes;
        int status;
        const char* says;
    };
    // Several rows sit right at a limit. 18446744073709551616 is one more than the largest 64-bit
    // value. The chunked body over the limit sends 0x1000 = 4096 bytes and then announces 0x1001 =
    // 4097, in all 8193 against a limit of 8192, so it has to be refused on the announced size,
    // before the second chunk's data exists.
    const Case cases[] = {
        {"a length and chunking", h + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400,
         "both Content-Length and Transfer-Encoding"},
        {"two lengths", h + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello", 400,
         "more than one Content-Length"},
        {"a length with a sign", h + "Content-Length: +759\r\n\r\n", 400, "\"+759\" is not a decimal number"},
        {"a negative length", h + "Content-Length: -1\r\n\r\n", 400, "\"-1\" is not a decimal number"},
        {"a length of 2^64", h + "Content-Length: 18446744073709551616\r\n\r\n", 400, "is out of range"},
        {"a list of lengths", h + "Content-Length: 5, 5\r\n\r\nhello", 400, "is not a decimal number"},
        {"an unknown transfer coding", h + "Transfer-Encoding: gzip\r\n\r\n", 400, "only chunked"},
        {"chunking under another coding", h + "Transfer-Encoding: gzip, chunked\r\n\r\n", 400,
         "only chunked"},
        {"two transfer codings", h + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 400,
         "more than one Transfer-Encoding"},
        {"a folded header", h + "X-Note: a\r\n folded\r\nContent-Length: 0\r\n\r\n", 400,
         "folded header lines"},
        {"a bare CR", h + "X-Note: a\rb\r\nContent-Length: 0\r\n\r\n", 400, "a bare CR"},
        {"a NUL", h + "X-Note: a\0b\r\nContent-Length: 0\r\n\r\n"s, 400, "a NUL byte"},
        {"lines ended by LF", "GET /health HTTP/1.1\nHost: h\n\n", 400, "LF alone"},
        {"a space before the colon", h + "Content-Length : 5\r\n\r\nhello", 400, "is not a token"},
        {"no Host", "GET /health HTTP/1.1\r\n\r\n", 400, "needs a Host header"},
        {"another HTTP version", "GET /health HTTP/2.0\r\nHost: h\r\n\r\n", 505, "only HTTP/1.1"},
        {"chunking in HTTP/1.0", "POST /x HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400, "HTTP/1.0"},
        {"a compressed body", h + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd", 415,
         "compressed bodies are not accepted"},
        {"a declared body over the limit", h + "Content-Length: 20000\r\n\r\n", 413,
         "the body is larger than 8192 bytes"},
        {"a chunked body over the limit",
         h + "Transfer-Encoding: chunked\r\n\r\n1000\r\n" + std::string(4096, 'a') + "\r\n1001\r\n", 413,
         "the body is larger than 8192 bytes"},
        {"a chunk extension", h + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n0\r\n\r\n", 400,
         "chunk extensions"},
        {"a trailer", h + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX-T: 1\r\n\r\n", 400,
         "trailer fields"},
        {"a chunk size that is not hex", h + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400,
         "not hexadecimal"},
        {"too many header lines",
         [&] {
             std::string s = h;
             // With the three headers already in h this makes 103 lines against a limit of 48. At
             // 8 bytes each they add only 800 bytes, well under the 8192 allowed for the head, so
             // it is the count that trips and not the size. In the same way the 3000-character
             // request line below passes its own limit of 2048 but not the head's.
             for (int i = 0; i < 100; ++i) {
                 s += "X-A: b\r\n";
             }
             return s + "\r\n";
         }(),
         431, "more than 48 header lines"},
        // Never ended: refused when its bytes pass the limit, not when it ends.
        {"a header line without end", h + "X-A: " + std::string(9000, 'a'), 431,
         "the request head is larger than 8192 bytes"},
        {"a request line without end", "GET /" + std::string(3000, 'a'), 414, "longer than 2048 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The connection stays open for writing: the collector must answer from what it has.
        const RawAnswer got = rawExchange(collector->port(), c.bytes);
        EXPECT_EQ(got.status(), c.status) << got.text;
        // The reason is matched as a part of the body, so the wording around it may change.
        EXPECT_NE(got.body().find(c.says), std::string::npos) << got.text;
        // Both halves are needed: the answer announces the close, and the socket really is closed.
        EXPECT_TRUE(got.closed) << "the connection was left open";
        EXPECT_NE(got.text.find("Connection: close\r\n"), std::string::npos) << got.text;
    }
    // Refusals of a well-framed request keep their reason too.
    const std::pair<std::string, std::string> plain[] = {
        {"GET /nope HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", "404 Not Found"},
        {"GET /quarvel2halfD/AddToDB.php HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
         "405 Method Not Allowed"},
    };
    for (const auto& [bytes, status] : plain) {
        const RawAnswer got = rawExchange(collector->port(), bytes);
        // rfind with position 0 matches only at the very start, so this is a test for the prefix.
        EXPECT_EQ(got.text.rfind("HTTP/1.1 " + status, 0), 0u) << got.text;
        EXPECT_FALSE(got.body().empty()) << got.text;
    }
    std::string error;
    EXPECT_EQ(telemetry::test::collectorRows(dir.path() / "c.sqlite", error).size(), 1u) << error;
}

TEST_F(CollectorFraming, PipelinedRequestsAreAllAnsweredInOrder) {
    std::string burst;
    for (int i = 1; i <= 5; ++i) {
        // Each request has its own body and key. The third is sent chunked, so the fourth can be
        // read only if the end of the chunks was found exactly.
        const std::string body = telemetry::test::roundFormBody(100 + i);
        burst += i == 3 ? kGatePostHead + "Idempotency-Key: p-3\r\nTransfer-Encoding: chunked\r\n\r\n" +
                              gateChunked(body)
                        : gateRoundPost(body, "p-" + std::to_string(i));
    }
    // Placed after five rounds and before the sixth, so the "rounds 5" in its answer shows that
    // requests are carried out in the order they were sent.
    burst += "GET /health HTTP/1.1\r\nHost: h\r\n\r\n";
    // Only the last request asks for the close; it ends the exchange after the final answer.
    burst += gateRoundPost(telemetry::test::roundFormBody(106), "p-6", "Connection: close\r\n");
    const RawAnswer got = rawExchange(collector->port(), burst);
    EXPECT_TRUE(got.closed);
    // Five rounds, the health request and the sixth round make seven answers, each with status
    // 200.
    EXPECT_EQ(gateStatuses(got.text), std::vector<int>(7, 200)) << got.text;
    EXPECT_NE(got.text.find("rounds 5\n"), std::string::npos) << got.text;
    std::string error;
    EXPECT_EQ(telemetry::test::collectorKeys(dir.path() / "c.sqlite"),
              (std::vector<std::string>{"p-1", "p-2", "p-3", "p-4", "p-5", "p-6"}));

    // A refused request in a pipeline ends it: what came before is answered, nothing after it.
    const std::string mixed = gateRoundPost(telemetry::test::roundFormBody(201), "q-1") + kGatePostHead +
                              "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab" +
                              gateRoundPost(telemetry::test::roundFormBody(202), "q-2");
    const RawAnswer cut = rawExchange(collector->port(), mixed);
    EXPECT_TRUE(cut.closed);
    // One answer for q-1 and one refusal for the two lengths that disagree. There is no third
    // status, because the bytes after a refused request are not read as a new one.
    EXPECT_EQ(gateStatuses(cut.text), (std::vector<int>{200, 400})) << cut.text;
    // q-2 was well formed, but it must not have been stored either.
    EXPECT_EQ(telemetry::test::collectorKeys(dir.path() / "c.sqlite").back(), "q-1");
}

} // namespace
} // namespace qv::collector
