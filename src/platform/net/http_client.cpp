#include "platform/net/http_client.h"

#include "platform/core/log.h"
#include "platform/net/trust_store.h"

#include <climits>
#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace qv {

namespace detail {

/// One post: what the caller reads, plus the curl resources while it is in flight. Shared by the
/// caller's handle and, while in flight, the client's table of active transfers.
struct HttpTransfer {
    std::string url;
    HttpResult result;
    std::weak_ptr<HttpMulti> owner;
    CURL* easy = nullptr;
    CURLU* parsedUrl = nullptr;
    curl_slist* headers = nullptr;
    std::size_t maxBodyBytes = 0;
    std::size_t maxHeaderBytes = 0;
    double maxRetryAfterSeconds = 0.0;
    // Header bytes received so far, and whether they passed the limit (the transfer is then ended).
    std::size_t headerBytes = 0;
    bool headersTooLarge = false;
    // True once the blank line that ends a final (non-1xx) answer's headers has come. curl reports
    // success for an answer cut inside its headers; only this says the headers arrived whole.
    bool headersEnded = false;
    bool finalStatusLine = false;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    // The CA bundle this https post trusts, read by the client off the main thread; empty when
    // curl reads its bundle itself (plain loopback http, a TLS library other than OpenSSL). The
    // post waits in the client until its store is ready, then every handshake uses that store.
    std::string trustPath;
    std::shared_ptr<TrustStore> trust;

    HttpTransfer() = default;
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;
    ~HttpTransfer() { freeCurl(); }

    /// Frees the curl side. The easy handle must already be out of the multi handle.
    void freeCurl() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        curl_slist_free_all(headers);
        headers = nullptr;
        curl_url_cleanup(parsedUrl);
        parsedUrl = nullptr;
    }
};

/// The multi handle and the transfers it drives. Owned by the client alone; transfers point back
/// weakly, so a handle that outlives its client still cancels safely.
class HttpMulti {
public:
    HttpMulti() : m_thread(std::this_thread::get_id()) {}
    HttpMulti(const HttpMulti&) = delete;
    HttpMulti& operator=(const HttpMulti&) = delete;
    ~HttpMulti() {
        auto active = std::move(m_active);
        auto waiting = std::move(m_waiting);
        for (auto& [easy, transfer] : active) {
            curl_multi_remove_handle(m_handle, easy);
            shutDown(*transfer);
        }
        for (auto& transfer : waiting) {
            shutDown(*transfer);
        }
        if (m_handle != nullptr) {
            curl_multi_cleanup(m_handle);
        }
    }

    CURLM* m_handle = nullptr;
    std::size_t m_maxActive = 0; // 0: no limit
    std::size_t m_maxStarts = 0; // per poll; 0: no limit
    std::string m_unavailable;   // why no post can be made, when curl did not start
    bool m_started = false;      // curl's start was tried (at the first post)
    // On the wire: inside the multi handle, keyed by easy handle.
    std::unordered_map<CURL*, std::shared_ptr<HttpTransfer>> m_active;
    // Configured but not yet handed to curl, oldest first. curl has a queue of its own for a
    // connection limit, but its timeouts run while a transfer waits there; here they start only
    // when poll() hands the transfer over.
    std::deque<std::shared_ptr<HttpTransfer>> m_waiting;
    // CA bundles read on workers, by path, for the posts in m_waiting.
    TrustStores m_trust;
    bool m_ownTrust = false;     // curl takes our stores (it speaks OpenSSL)
    std::string m_defaultBundle; // curl's built-in bundle path; empty when it has none
    std::thread::id m_thread;

    [[nodiscard]] bool onOwnerThread() const { return std::this_thread::get_id() == m_thread; }
    [[nodiscard]] bool hasRoom() const { return m_maxActive == 0 || m_active.size() < m_maxActive; }

    /// Hands a configured transfer to curl. Returns curl's complaint, if any.
    Status activate(const std::shared_ptr<HttpTransfer>& transfer) {
        if (const CURLMcode added = curl_multi_add_handle(m_handle, transfer->easy); added != CURLM_OK) {
            return makeError(std::string("curl would not take the transfer: ") + curl_multi_strerror(added));
        }
        m_active.emplace(transfer->easy, transfer);
        return Ok{};
    }

    /// Takes a transfer out of curl and out of both tables. The caller keeps it alive.
    void detach(HttpTransfer& transfer) {
        if (transfer.easy != nullptr && m_active.erase(transfer.easy) > 0) {
            curl_multi_remove_handle(m_handle, transfer.easy);
        }
        const auto found = std::find_if(m_waiting.begin(), m_waiting.end(),
                                        [&](const auto& waiting) { return waiting.get() == &transfer; });
        if (found != m_waiting.end()) {
            m_waiting.erase(found);
        }
    }

private:
    static void shutDown(HttpTransfer& transfer) {
        transfer.freeCurl();
        transfer.result.kind = HttpOutcome::Cancelled;
        transfer.result.error = "cancelled: the HTTP client shut down";
    }
};

} // namespace detail

namespace {

using detail::HttpMulti;
using detail::HttpTransfer;

/// curl's process-wide start-up, once, on first use. Never undone: curl_global_cleanup is not safe
/// while any other part of the process might still use curl, and the OS reclaims it at exit.
CURLcode globalInit() {
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    return code;
}

constexpr std::size_t kErrorExcerptBytes = 200;
// How long curl reuses a CA bundle it parsed itself (only when it speaks another TLS library).
constexpr long kCaCacheSeconds = 24L * 60 * 60;

/// Hands a connection's TLS context the store its post trusts (CURLOPT_SSL_CTX_FUNCTION).
CURLcode installTrust(CURL* /*easy*/, void* sslContext, void* user) {
    const auto& transfer = *static_cast<const HttpTransfer*>(user);
    if (transfer.trust == nullptr || !transfer.trust->installOn(sslContext)) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

bool isTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

/// True for a literal IPv4 address in 127.0.0.0/8 or the IPv6 loopback, as curl's URL parser
/// returns hosts (IPv4 already normalised, IPv6 in brackets). Names such as "localhost" are not
/// literals: what they resolve to is up to the machine, so they do not count.
bool isLoopbackLiteral(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr address{};
        const std::string inner = host.substr(1, host.size() - 2);
        return inet_pton(AF_INET6, inner.c_str(), &address) == 1 && IN6_IS_ADDR_LOOPBACK(&address);
    }
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) {
        return false;
    }
    return (ntohl(address.s_addr) >> 24) == 127;
}

std::string takeCurlString(char* text) {
    std::string out = text != nullptr ? text : "";
    curl_free(text);
    return out;
}

/// What the URL check decided: the parsed URL (handed to curl so that what was checked is what
/// is fetched) and whether it is plain http to loopback.
struct UrlPlan {
    CURLU* parsed = nullptr;
    bool plainLoopback = false;
};

Result<UrlPlan> checkUrl(std::string_view url) {
    if (url.find('\0') != std::string_view::npos) {
        return makeError("the URL holds a NUL byte");
    }
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return makeError("out of memory parsing the URL");
    }
    const std::string text(url);
    // Unknown schemes are parsed too, so they are refused by name rather than as "bad URL".
    const CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) {
        curl_url_cleanup(parsed);
        return makeError(std::string("not a valid URL (") + curl_url_strerror(rc) + ")");
    }
    char* raw = nullptr;
    curl_url_get(parsed, CURLUPART_SCHEME, &raw, 0);
    const std::string scheme = takeCurlString(raw);
    raw = nullptr;
    curl_url_get(parsed, CURLUPART_HOST, &raw, 0);
    const std::string host = takeCurlString(raw);

    if (scheme == "https") {
        if (host.empty()) {
            curl_url_cleanup(parsed);
            return makeError("the URL has no host");
        }
        return UrlPlan{parsed, false};
    }
    if (scheme == "http") {
        if (!isLoopbackLiteral(host)) {
            curl_url_cleanup(parsed);
            return makeError(
                "plain http is allowed only to a loopback address (127.0.0.0/8 or [::1]), not '" + host +
                "'; use https");
        }
        return UrlPlan{parsed, true};
    }
    curl_url_cleanup(parsed);
    return makeError("scheme '" + scheme + "' is not allowed; only https is");
}

Status checkOptions(const HttpOptions& options) {
    auto positive = [](double seconds) { return std::isfinite(seconds) && seconds > 0.0; };
    if (!positive(options.connectTimeoutSeconds)) {
        return makeError("the connect timeout must be a positive number of seconds");
    }
    if (!positive(options.totalTimeoutSeconds)) {
        return makeError("the total timeout must be a positive number of seconds");
    }
    if (options.lowSpeedLimitBytesPerSecond <= 0 || options.lowSpeedTimeSeconds <= 0) {
        return makeError("the low-speed limit and its time must both be positive");
    }
    if (options.maxHeaderBytes == 0) {
        return makeError("the limit of the answer's headers must be positive");
    }
    if (!positive(options.maxRetryAfterSeconds)) {
        return makeError("the longest Retry-After must be a positive number of seconds");
    }
    if (options.userAgent.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        return makeError("the user agent has a line break or NUL");
    }
    for (const auto& [name, value] : options.headers) {
        if (name.empty()) {
            return makeError("a request header has an empty name");
        }
        for (char c : name) {
            if (!isTokenChar(c)) {
                return makeError("request header '" + name + "' has a character not allowed in a name");
            }
        }
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            return makeError("request header '" + name + "' has a line break or NUL in its value");
        }
        if (equalsIgnoreCase(name, "Content-Type") || equalsIgnoreCase(name, "Content-Length")) {
            return makeError("request header '" + name + "' belongs to the form and cannot be set");
        }
    }
    return Ok{};
}

long toMilliseconds(double seconds) {
    const double ms = std::ceil(seconds * 1000.0);
    return ms >= static_cast<double>(LONG_MAX) ? LONG_MAX : static_cast<long>(ms);
}

/// A short, single-line part of a body for an error text; cut on a UTF-8 character boundary.
std::string bodyExcerpt(const std::string& body) {
    std::size_t end = std::min(body.size(), kErrorExcerptBytes);
    while (end > 0 && end < body.size() && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) {
        --end;
    }
    std::string out = body.substr(0, end);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (end < body.size()) {
        out += "...";
    }
    return out;
}

std::size_t countHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<HttpTransfer*>(user);
    const std::size_t bytes = size * count;
    transfer.headerBytes += bytes;
    if (transfer.headerBytes > transfer.maxHeaderBytes) {
        // Taking less than was given makes curl end the transfer, before it stores any more.
        transfer.headersTooLarge = true;
        return 0;
    }
    // curl hands over one whole line per call: status lines, header lines, the blank line that
    // ends each answer's headers (interim 1xx answers have one too), then trailers.
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        const std::size_t space = line.find(' ');
        transfer.finalStatusLine =
            !(space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1');
        transfer.headersEnded = false;
    } else if ((line == "\r\n" || line == "\n") && transfer.finalStatusLine) {
        transfer.headersEnded = true;
    }
    return bytes;
}

// --- Retry-After --------------------------------------------------------------------------------

constexpr std::array<std::string_view, 7> kDayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                           "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// More digits than this in a number of seconds is more than any cap: read it as "very long".
constexpr std::size_t kMaxDelayDigits = 12;

/// Reads the fixed layout of an HTTP date token by token, left to right.
class DateReader {
public:
    explicit DateReader(std::string_view text) : m_rest(text) {}

    [[nodiscard]] bool atEnd() const { return m_rest.empty(); }

    bool literal(std::string_view expected) {
        if (!m_rest.starts_with(expected)) {
            return false;
        }
        m_rest.remove_prefix(expected.size());
        return true;
    }

    /// Exactly `count` ASCII digits.
    bool number(std::size_t count, int& value) {
        if (m_rest.size() < count) {
            return false;
        }
        int read = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (m_rest[i] < '0' || m_rest[i] > '9') {
                return false;
            }
            read = read * 10 + (m_rest[i] - '0');
        }
        m_rest.remove_prefix(count);
        value = read;
        return true;
    }

    /// One of `names`, case-sensitive as the grammar has it; `index` is its place in the list.
    template <std::size_t N> bool name(const std::array<std::string_view, N>& names, int& index) {
        for (std::size_t i = 0; i < N; ++i) {
            if (literal(names[i])) {
                index = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }

    /// "hh:mm:ss".
    bool timeOfDay(int& hour, int& minute, int& second) {
        return number(2, hour) && literal(":") && number(2, minute) && literal(":") && number(2, second);
    }

private:
    std::string_view m_rest;
};

struct DateTime {
    int year = 0;
    int month = 0; // 0 for January
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

/// Seconds since the Unix epoch; nothing for a day or a time that does not exist (31 Feb, 24:00).
std::optional<int64_t> toUnixSeconds(const DateTime& t) {
    using namespace std::chrono;
    const year_month_day date{year{t.year}, month{static_cast<unsigned>(t.month + 1)},
                              day{static_cast<unsigned>(t.day)}};
    // A second of 60 is a leap second, which the grammar allows.
    if (!date.ok() || t.hour > 23 || t.minute > 59 || t.second > 60) {
        return std::nullopt;
    }
    const int64_t days = sys_days{date}.time_since_epoch().count();
    return days * 86400 + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
}

/// An HTTP date in any of its three layouts: "Sun, 06 Nov 1994 08:49:37 GMT" (what servers send),
/// and the obsolete "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994", which a
/// recipient must still read. Exactly these layouts: curl_getdate would take far more (trailing
/// words, other zones, bare numbers, 31 February), and a value that keeps the game silent towards a
/// server for hours should only count when it says plainly what it means. The day name is not
/// checked against the date. `thisYear` places the obsolete layout's two-digit year: never more
/// than 50 years ahead.
std::optional<int64_t> parseHttpDate(std::string_view text, int thisYear) {
    int dayName = 0;
    DateTime t;
    {
        DateReader in(text);
        if (in.name(kDayNames, dayName) && in.literal(", ") && in.number(2, t.day) && in.literal(" ") &&
            in.name(kMonthNames, t.month) && in.literal(" ") && in.number(4, t.year) && in.literal(" ") &&
            in.timeOfDay(t.hour, t.minute, t.second) && in.literal(" GMT") && in.atEnd()) {
            return toUnixSeconds(t);
        }
    }
    {
        DateReader in(text);
        int twoDigitYear = 0;
        if (in.name(kLongDayNames, dayName) && in.literal(", ") && in.number(2, t.day) && in.literal("-") &&
            in.name(kMonthNames, t.month) && in.literal("-") && in.number(2, twoDigitYear) &&
            in.literal(" ") && in.timeOfDay(t.hour, t.minute, t.second) && in.literal(" GMT") && in.atEnd()) {
            t.year = thisYear - thisYear % 100 + twoDigitYear;
            if (t.year > thisYear + 50) {
                t.year -= 100;
            }
            return toUnixSeconds(t);
        }
    }
    {
        DateReader in(text);
        // The day of the month is two digits, or a space and one digit.
        if (in.name(kDayNames, dayName) && in.literal(" ") && in.name(kMonthNames, t.month) &&
            in.literal(" ") && (in.literal(" ") ? in.number(1, t.day) : in.number(2, t.day)) &&
            in.literal(" ") && in.timeOfDay(t.hour, t.minute, t.second) && in.literal(" ") &&
            in.number(4, t.year) && in.atEnd()) {
            return toUnixSeconds(t);
        }
    }
    return std::nullopt;
}

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

/// The wait a Retry-After value asks for, seconds from when the answer arrived (uncapped), or why
/// the value cannot be used. `serverDate` is the answer's Date header (empty when it had none) and
/// `now` this device's clock, seconds since the Unix epoch.
Result<double> retryAfterDelay(std::string_view value, std::string_view serverDate, double now) {
    value = trimSpaces(value);
    if (value.empty()) {
        return makeError("it is empty");
    }
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (value.size() > kMaxDelayDigits) {
            return std::numeric_limits<double>::infinity();
        }
        double seconds = 0.0;
        for (char c : value) {
            seconds = seconds * 10.0 + (c - '0');
        }
        return seconds;
    }
    using namespace std::chrono;
    const auto today = floor<days>(sys_seconds{seconds{static_cast<int64_t>(now)}});
    const int thisYear = static_cast<int>(year_month_day{today}.year());
    const std::optional<int64_t> retryAt = parseHttpDate(value, thisYear);
    if (!retryAt) {
        return makeError("neither a whole number of seconds nor an HTTP date");
    }
    // The server's own Date is the better reference: a device's clock may be far off.
    const std::optional<int64_t> sent = parseHttpDate(trimSpaces(serverDate), thisYear);
    const double reference = sent ? static_cast<double>(*sent) : now;
    return std::max(0.0, static_cast<double>(*retryAt) - reference);
}

/// A header of the final answer (not of an interim one, not a trailer); the first when repeated.
std::optional<std::string> answerHeader(CURL* easy, const char* name, std::size_t index = 0) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, name, index, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr) {
        return std::nullopt;
    }
    return std::string(header->value != nullptr ? header->value : "");
}

/// Reads the answer's Retry-After into the result, or logs why it is ignored.
void readRetryAfter(HttpTransfer& transfer) {
    curl_header* header = nullptr;
    if (curl_easy_header(transfer.easy, "Retry-After", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        header == nullptr) {
        return;
    }
    const std::size_t amount = header->amount;
    // Copied at once: curl reuses the struct for the next lookup.
    const std::string value = header->value != nullptr ? header->value : "";
    Result<double> delay = makeError("it is given more than once with different values");
    bool agreed = true;
    for (std::size_t i = 1; i < amount && agreed; ++i) {
        agreed = answerHeader(transfer.easy, "Retry-After", i) == value;
    }
    if (agreed) {
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        delay = retryAfterDelay(value, answerHeader(transfer.easy, "Date").value_or(""), now);
    }
    if (!delay) {
        logWarning("NET: [" + transfer.url + "] ignored Retry-After '" + bodyExcerpt(value) +
                   "': " + delay.error());
        return;
    }
    transfer.result.retryAfterSeconds = std::min(delay.value(), transfer.maxRetryAfterSeconds);
}

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<HttpTransfer*>(user);
    const std::size_t bytes = size * count;
    std::string& body = transfer.result.body;
    const std::size_t room = transfer.maxBodyBytes > body.size() ? transfer.maxBodyBytes - body.size() : 0;
    body.append(data, std::min(room, bytes));
    if (bytes > room) {
        transfer.result.bodyTruncated = true;
    }
    // Always take everything: the cap limits what is kept, not whether the answer counts.
    return bytes;
}

/// False when the answer announced a length that did not arrive. curl itself reports that as a
/// partial file; this holds whatever curl decides.
bool bodyIsWhole(CURL* easy) {
    curl_off_t announced = -1;
    curl_off_t received = 0;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK ||
        announced < 0) {
        return true;
    }
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    return received >= announced;
}

/// Records the outcome of a transfer that curl reports done, then frees its curl side.
void complete(HttpTransfer& transfer, CURLcode code) {
    HttpResult& result = transfer.result;
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    std::string redirect;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location != nullptr) {
        redirect = location;
    }
    result.status = status;

    // A status line came, so headers did: a server's request to wait stands even when the rest of
    // its answer is then lost.
    if (status != 0 && !transfer.headersTooLarge) {
        readRetryAfter(transfer);
    }

    // The status decides success; curl's code only says whether a whole answer arrived.
    if (transfer.headersTooLarge) {
        result.kind = HttpOutcome::NetworkError;
        result.error =
            "the answer's headers passed the limit of " + std::to_string(transfer.maxHeaderBytes) + " bytes";
    } else if (code == CURLE_OK && !transfer.headersEnded) {
        // "HTTP/1.1 200 OK\r\nContent-Le" and then a close: a status, but not an answer.
        result.kind = HttpOutcome::NetworkError;
        result.error = status != 0 ? "the answer was cut off inside its headers (after HTTP " +
                                         std::to_string(status) + ")"
                                   : "the answer had no HTTP status";
    } else if (code == CURLE_OK && !bodyIsWhole(transfer.easy)) {
        result.kind = HttpOutcome::NetworkError;
        result.error = "the answer was cut off: its body is shorter than its Content-Length";
    } else if (code != CURLE_OK) {
        std::string text(transfer.errorBuffer.data());
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        result.kind = HttpOutcome::NetworkError;
        result.error = text.empty() ? curl_easy_strerror(code) : text;
    } else if (status >= 200 && status <= 299) {
        result.kind = HttpOutcome::Completed;
        result.ok = true;
    } else if (status == 0) {
        result.kind = HttpOutcome::NetworkError;
        result.error = "the answer had no HTTP status";
    } else if (status < 100 || status > 599) {
        // curl reads any digits after the version ("HTTP/2 9"): that is no server's answer, and
        // an HTTP error would have the record refused for good.
        result.kind = HttpOutcome::NetworkError;
        result.error = "the answer's status " + std::to_string(status) + " is not an HTTP status";
    } else if (status >= 300 && status <= 399) {
        result.kind = HttpOutcome::HttpError;
        result.error = "HTTP " + std::to_string(status) + ": redirect not followed";
        // The server's address is echoed cut short: it goes into log lines whole otherwise.
        const std::string target = bodyExcerpt(redirect);
        if (!target.empty()) {
            result.error += " (to " + target + ")";
        }
    } else {
        result.kind = HttpOutcome::HttpError;
        result.error = "HTTP " + std::to_string(status);
        const std::string excerpt = bodyExcerpt(result.body);
        if (!excerpt.empty()) {
            result.error += ": " + excerpt;
        }
    }
    transfer.freeCurl();
    if (!result.ok) {
        logWarning("NET: [" + transfer.url + "] failed: " + result.error);
    }
}

/// Builds the easy handle of a checked post. Returns curl's complaint when an option is refused.
Status configure(HttpTransfer& transfer, const UrlPlan& plan, const std::string& body,
                 const HttpOptions& options) {
    CURL* easy = transfer.easy;
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) {
            rc = curl_easy_setopt(easy, option, value);
        }
    };
    const char* protocols = plan.plainLoopback ? "http" : "https";
    set(CURLOPT_CURLU, transfer.parsedUrl);
    set(CURLOPT_PROTOCOLS_STR, protocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, transfer.errorBuffer.data());

    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    set(CURLOPT_COPYPOSTFIELDS, body.c_str());
    set(CURLOPT_HTTPHEADER, transfer.headers);
    set(CURLOPT_USERAGENT, options.userAgent.c_str());

    set(CURLOPT_CONNECTTIMEOUT_MS, toMilliseconds(options.connectTimeoutSeconds));
    set(CURLOPT_TIMEOUT_MS, toMilliseconds(options.totalTimeoutSeconds));
    set(CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedLimitBytesPerSecond);
    set(CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeSeconds);

    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // Trust comes from one bundle file only: the post's, else curl's built-in bundle. A certificate
    // directory as well would widen a bundle meant to narrow trust.
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    if (!transfer.trustPath.empty()) {
        // The client read the bundle on a worker; curl reads no file and each handshake is given
        // the parsed store, so no frame pays for the parse.
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
        set(CURLOPT_SSL_CTX_FUNCTION, &installTrust);
        set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&transfer));
    } else {
        if (!options.caBundlePath.empty()) {
            set(CURLOPT_CAINFO, options.caBundlePath.c_str());
        }
        // curl keeps the parsed bundle in the multi handle, so only the first connection parses it
        // (inside poll()): the fallback for a curl that cannot take our store.
        set(CURLOPT_CA_CACHE_TIMEOUT, kCaCacheSeconds);
    }
    if (plan.plainLoopback) {
        // Plain http is only for this machine: never hand it to a proxy from the environment.
        set(CURLOPT_PROXY, "");
    }

    set(CURLOPT_WRITEFUNCTION, &writeBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    set(CURLOPT_HEADERFUNCTION, &countHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    if (rc != CURLE_OK) {
        return makeError(std::string("curl refused a setting: ") + curl_easy_strerror(rc));
    }
    return Ok{};
}

} // namespace

// ---------------------------------------------------------------------------------------------

Result<std::string> encodeForm(const FormFields& fields) {
    std::string body;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& [name, value] = fields[i];
        if (name.empty()) {
            return makeError("form field " + std::to_string(i + 1) + " has an empty name");
        }
        if (name.size() > INT_MAX || value.size() > INT_MAX) {
            return makeError("form field '" + name.substr(0, 40) + "' is too long");
        }
        if (i > 0) {
            body += '&';
        }
        for (const std::string* part : {&name, &value}) {
            // curl ignores the handle argument of curl_easy_escape since 7.82.
            char* escaped = curl_easy_escape(nullptr, part->data(), static_cast<int>(part->size()));
            if (escaped == nullptr) {
                return makeError("out of memory encoding the form");
            }
            body += escaped;
            curl_free(escaped);
            if (part == &name) {
                body += '=';
            }
        }
    }
    return body;
}

HttpRequest::~HttpRequest() { cancel(); }

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

bool HttpRequest::isDone() const {
    return m_state != nullptr && m_state->result.kind != HttpOutcome::Pending;
}

const HttpResult& HttpRequest::result() const {
    static const HttpResult empty{};
    if (m_state == nullptr) {
        return empty;
    }
    return m_state->result;
}

void HttpRequest::cancel() {
    if (!m_state || m_state->result.kind != HttpOutcome::Pending) {
        return;
    }
    HttpTransfer& transfer = *m_state;
    if (auto multi = transfer.owner.lock()) {
        assert(multi->onOwnerThread() && "an HttpRequest is cancelled on its client's thread");
        multi->detach(transfer);
    }
    transfer.freeCurl();
    transfer.result.kind = HttpOutcome::Cancelled;
    transfer.result.error = "cancelled by its owner";
    logInfo("NET: [" + transfer.url + "] cancelled");
}

HttpClient::HttpClient(const HttpClientSettings& settings) : m_multi(std::make_shared<HttpMulti>()) {
    m_multi->m_maxActive = settings.maxConcurrentPosts;
    m_multi->m_maxStarts = settings.maxStartsPerPoll;
}

void HttpClient::startCurl() {
    // curl (and the TLS library under it) starts at the first post, not with the client: most
    // runs post nothing for minutes, and the start of the game has better things to do.
    if (m_multi->m_started) {
        return;
    }
    m_multi->m_started = true;
    const CURLcode init = globalInit();
    if (init != CURLE_OK) {
        m_multi->m_unavailable = std::string("curl did not start: ") + curl_easy_strerror(init);
    } else if ((m_multi->m_handle = curl_multi_init()) == nullptr) {
        m_multi->m_unavailable = "curl could not make a multi handle";
    }
    if (!m_multi->m_unavailable.empty()) {
        logError("NET: [client] " + m_multi->m_unavailable);
        return;
    }
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if ((info->features & CURL_VERSION_ASYNCHDNS) == 0) {
        logWarning("NET: [client] this curl resolves names synchronously; a lookup may stall a frame");
    }
    m_multi->m_ownTrust = detail::curlTakesTrustStores();
    if (!m_multi->m_ownTrust) {
        logWarning("NET: [client] this curl does not speak OpenSSL; its first handshake reads the CA "
                   "bundle inside a frame");
        return;
    }
    // The built-in bundle's path, as curl would use it for a post that names none.
    if (CURL* probe = curl_easy_init()) {
        char* path = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr) {
            m_multi->m_defaultBundle = path;
        }
        curl_easy_cleanup(probe);
    }
}

bool HttpClient::isCurlStarted() const { return m_multi->m_started; }

HttpClient::~HttpClient() = default;

HttpRequest HttpClient::postForm(std::string_view url, const FormFields& fields, const HttpOptions& options) {
    assert(m_multi->onOwnerThread() && "HttpClient is used from the thread that made it");
    startCurl();
    auto transfer = std::make_shared<HttpTransfer>();
    transfer->url = std::string(url);
    transfer->owner = m_multi;
    transfer->maxBodyBytes = options.maxBodyBytes;
    transfer->maxHeaderBytes = options.maxHeaderBytes;
    transfer->maxRetryAfterSeconds = options.maxRetryAfterSeconds;

    auto refuse = [&](const std::string& why) {
        transfer->freeCurl();
        transfer->result.kind = HttpOutcome::Refused;
        transfer->result.error = why;
        logError("NET: [" + transfer->url + "] refused: " + why);
        return HttpRequest(transfer);
    };
    auto fail = [&](const std::string& why) {
        transfer->freeCurl();
        transfer->result.kind = HttpOutcome::NetworkError;
        transfer->result.error = why;
        logError("NET: [" + transfer->url + "] failed: " + why);
        return HttpRequest(transfer);
    };

    Result<UrlPlan> plan = checkUrl(url);
    if (!plan) {
        return refuse(plan.error());
    }
    transfer->parsedUrl = plan->parsed;
    if (Status checked = checkOptions(options); !checked) {
        return refuse(checked.error());
    }
    Result<std::string> body = encodeForm(fields);
    if (!body) {
        return refuse(body.error());
    }
    if (!m_multi->m_unavailable.empty()) {
        return fail(m_multi->m_unavailable);
    }

    // curl would otherwise wait for "100 Continue" before sending a larger form.
    transfer->headers = curl_slist_append(nullptr, "Expect:");
    for (const auto& [name, value] : options.headers) {
        // "Name;" is curl's way to send a header with an empty value ("Name:" would remove it).
        std::string line = name;
        line += value.empty() ? ";" : ": ";
        line += value;
        curl_slist* grown = curl_slist_append(transfer->headers, line.c_str());
        if (grown == nullptr) {
            return fail("out of memory building headers");
        }
        transfer->headers = grown;
    }
    if (transfer->headers == nullptr) {
        return fail("out of memory building headers");
    }

    if (!plan->plainLoopback && m_multi->m_ownTrust) {
        transfer->trustPath = options.caBundlePath.empty() ? m_multi->m_defaultBundle : options.caBundlePath;
    }
    transfer->easy = curl_easy_init();
    if (transfer->easy == nullptr) {
        return fail("curl could not make a transfer");
    }
    if (Status configured = configure(*transfer, *plan, *body, options); !configured) {
        return fail(configured.error());
    }
    if (!transfer->trustPath.empty()) {
        // Read from now on, on a worker, while the post waits its turn.
        m_multi->m_trust.request(transfer->trustPath);
    }
    m_multi->m_waiting.push_back(transfer);
    return HttpRequest(transfer);
}

void HttpClient::poll() {
    assert(m_multi->onOwnerThread() && "HttpClient is used from the thread that made it");
    HttpMulti& multi = *m_multi;
    std::size_t started = 0;
    while (!multi.m_waiting.empty() && multi.hasRoom() &&
           (multi.m_maxStarts == 0 || started < multi.m_maxStarts)) {
        const std::shared_ptr<HttpTransfer> next = multi.m_waiting.front();
        if (!next->trustPath.empty() && next->trust == nullptr) {
            auto trust = multi.m_trust.ready(next->trustPath);
            if (!trust) {
                multi.m_trust.request(next->trustPath); // after a failed read was forgotten
                break; // still being read: posts go in order, so the rest wait too
            }
            if (!*trust) {
                multi.m_waiting.pop_front();
                next->freeCurl();
                next->result.kind = HttpOutcome::NetworkError;
                next->result.error = trust->error();
                logWarning("NET: [" + next->url + "] failed: " + next->result.error);
                // Every post waiting for this bundle fails the same way in this poll; the next
                // post reads the file again.
                const bool others =
                    std::any_of(multi.m_waiting.begin(), multi.m_waiting.end(),
                                [&](const auto& w) { return w->trustPath == next->trustPath; });
                if (!others) {
                    multi.m_trust.forget(next->trustPath);
                }
                continue; // nothing went on the wire
            }
            next->trust = trust->value();
        }
        multi.m_waiting.pop_front();
        if (Status activated = multi.activate(next); !activated) {
            next->freeCurl();
            next->result.kind = HttpOutcome::NetworkError;
            next->result.error = activated.error();
            logError("NET: [" + next->url + "] failed: " + next->result.error);
        }
        ++started;
    }
    if (multi.m_active.empty()) {
        return;
    }
    int running = 0;
    // Non-blocking by contract: perform only does what the sockets allow right now.
    const CURLMcode performed = curl_multi_perform(multi.m_handle, &running);
    if (performed != CURLM_OK) {
        logError(std::string("NET: [client] curl_multi_perform: ") + curl_multi_strerror(performed));
    }
    // Gather first: a message is only valid until its handle leaves the multi handle.
    std::vector<std::pair<CURL*, CURLcode>> finished;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.m_handle, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            finished.emplace_back(message->easy_handle, message->data.result);
        }
    }
    for (const auto& [easy, code] : finished) {
        const auto found = multi.m_active.find(easy);
        if (found == multi.m_active.end()) {
            continue;
        }
        const std::shared_ptr<HttpTransfer> transfer = found->second;
        multi.detach(*transfer);
        complete(*transfer, code);
    }
}

std::size_t HttpClient::activeCount() const { return m_multi->m_active.size() + m_multi->m_waiting.size(); }

} // namespace qv
