// The research collector: forms it must refuse and why, and the real program's answers over HTTP
// (content type, body limit, de-duplication, the token-guarded export, the schema report).

#include "round_form.h"
#include "telemetry_test_support.h"

#include "platform/net/http_client.h"
#include "telemetry/dataquarvel.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>

namespace qv::collector {
namespace {

using telemetry::test::CollectorProcess;
using telemetry::test::TempDir;

std::string goodBody() {
    telemetry::Dataquarvel r;
    r.random_id = 12345;
    r.drag_average = 2.5f;
    return encodeForm(telemetry::toForm(r)).value();
}

std::string replaced(std::string body, const std::string& from, const std::string& to) {
    const std::size_t at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? body : body.replace(at, from.size(), to);
}

TEST(CollectorForm, RefusedFormsNameTheFirstFieldAtFault) {
    const std::string good = goodBody();
    ASSERT_TRUE(checkRoundForm(good).ok()) << checkRoundForm(good).error();
    const std::pair<std::string, const char*> cases[] = {
        {"", "field 1: \"\" is not name=value"},
        {replaced(good, "question_on=", "questions_on="),
         "field 19: expected \"question_on\", got \"questions_on\""},
        {replaced(good, "&gravity=0", ""), "expected 43 fields, got 42: field 43 (gravity) is missing"},
        {good + "&extra=1", "expected 43 fields, got more: field 44 is \"extra\""},
        {replaced(good, "random_id=12345", "random_id=12.5"),
         "field 1 (random_id): \"12.5\" is not a 32-bit integer"},
        {replaced(good, "random_id=12345", "random_id=2147483648"), "is not a 32-bit integer"},
        {replaced(good, "drag_average=2.5", "drag_average=2,5"),
         "field 34 (drag_average): \"2,5\" is not a decimal"},
        {replaced(good, "drag_average=2.5", "drag_average=NaN"), "\"NaN\" is not a decimal number"},
        {replaced(good, "drag_average=2.5", "drag_average=1E39"), "\"1E39\" is out of a float's range"},
        {replaced(good, "drag_average=2.5", "drag_average=%4"), "field 34: a broken %-escape"},
        {replaced(good, "&dock_id=0", "&dock_id"), "field 6: \"dock_id\" is not name=value"},
    };
    for (const auto& [body, reason] : cases) {
        auto checked = checkRoundForm(body);
        ASSERT_FALSE(checked.ok()) << reason;
        EXPECT_NE(checked.error().find(reason), std::string::npos) << checked.error();
    }
    // Escapes, exponents and signs that a float may carry are fine.
    EXPECT_TRUE(checkRoundForm(replaced(good, "drag_average=2.5", "drag_average=-1.5E-05")).ok());
    EXPECT_TRUE(checkRoundForm(replaced(good, "drag_average=2.5", "drag_average=%33")).ok());
}

class CollectorHttp : public ::testing::Test {
protected:
    void startWith(std::vector<std::string> args) {
        std::string error;
        collector = CollectorProcess::start(dir.path() / "c.sqlite", args, error);
        ASSERT_TRUE(collector) << error;
        client = std::make_unique<httplib::Client>("127.0.0.1", collector->port());
    }
    httplib::Result post(const std::string& body, const std::string& key = "",
                         const std::string& type = "application/x-www-form-urlencoded") {
        httplib::Headers headers;
        if (!key.empty()) {
            headers.emplace("Idempotency-Key", key);
        }
        return client->Post("/quarvel2halfD/AddToDB.php", headers, body, type.c_str());
    }
    TempDir dir;
    std::unique_ptr<CollectorProcess> collector;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(CollectorHttp, AnswersEachKindOfPost) {
    startWith({});
    const std::string good = goodBody();
    struct Case {
        const char* name;
        std::string body;
        std::string key;
        std::string type;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"a round", good, "k-1", "application/x-www-form-urlencoded", 200, "stored"},
        {"its retry", good, "k-1", "application/x-www-form-urlencoded", 200, "duplicate"},
        {"the key again with another round", replaced(good, "random_id=12345", "random_id=12346"), "k-1",
         "application/x-www-form-urlencoded", 422, "used before for a different round"},
        {"a round without a key", good, "", "application/x-www-form-urlencoded; charset=UTF-8", 400,
         "the Idempotency-Key header is required"},
        {"a round with parameters on its type", replaced(good, "random_id=12345", "random_id=12347"), "k-7",
         "application/x-www-form-urlencoded; charset=UTF-8", 200, "stored"},
        {"a malformed form", "random_id=1", "k-2", "application/x-www-form-urlencoded", 400,
         "expected 43 fields"},
        {"another content type", good, "k-3", "application/json", 415, "x-www-form-urlencoded"},
        {"a body over the limit", std::string(20000, 'a'), "k-4", "application/x-www-form-urlencoded", 413,
         "the body is larger than 8192 bytes"},
        // The one limit there is, which the README names.
        {"a body just over it", std::string(8193, 'a'), "k-5", "application/x-www-form-urlencoded", 413,
         "the body is larger than 8192 bytes"},
        {"a body at it", std::string(8192, 'a'), "k-6", "application/x-www-form-urlencoded", 400,
         "is not name=value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = post(c.body, c.key, c.type);
        ASSERT_TRUE(res) << "no answer";
        EXPECT_EQ(res->status, c.status);
        EXPECT_NE(res->body.find(c.says), std::string::npos) << res->body;
    }
    // One row for the round and its retry, one for the round with parameters on its type.
    std::string error;
    EXPECT_EQ(telemetry::test::collectorRows(dir.path() / "c.sqlite", error).size(), 3u) << error;
    auto health = client->Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->body, "quarvel-collector schema 1 round schema 1 rounds 2\n");
}

TEST_F(CollectorHttp, TheExportNeedsTheToken) {
    const std::string token = "a-long-enough-test-token";
    const auto tokenFile = dir.path() / "token";
    std::ofstream(tokenFile) << token << "\n";
    startWith({"--export-token-file", tokenFile.string()});
    ASSERT_EQ(post(goodBody(), "k")->status, 200);

    const std::pair<std::string, int> cases[] = {{"", 401},
                                                 {"Bearer wrong-token-of-some-length", 401},
                                                 {"Basic " + token, 401},
                                                 {"Bearer " + token, 200}};
    for (const auto& [authorization, status] : cases) {
        httplib::Headers headers;
        if (!authorization.empty()) {
            headers.emplace("Authorization", authorization);
        }
        auto res = client->Get("/export.csv", headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, status) << authorization;
        if (status == 200) {
            EXPECT_EQ(res->body.substr(0, 24), "random_id,key_id_1,key_i");
            EXPECT_EQ(std::count(res->body.begin(), res->body.end(), '\n'), 2);
        }
    }
}

TEST_F(CollectorHttp, WithoutATokenTheExportIsOff) {
    startWith({});
    auto res = client->Get("/export.csv", {{"Authorization", "Bearer anything-at-all-here"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST(CollectorProgram, RefusesBadSettingsAndForeignFiles) {
    TempDir dir;
    const std::string binary = telemetry::test::collectorBinary().string();
    std::ofstream(dir.path() / "short") << "short";
    std::ofstream(dir.path() / "junk.sqlite") << std::string(4096, 'j');
    const std::pair<std::string, int> cases[] = {
        {"--db " + (dir.path() / "a.sqlite").string() + " --port 0 --export-token-file " +
             (dir.path() / "short").string(),
         2},
        {"--db " + (dir.path() / "junk.sqlite").string() + " --export-csv " + (dir.path() / "o.csv").string(),
         2},
        {"--port 80", 106}, // --db is required: CLI11's own code
    };
    for (const auto& [args, code] : cases) {
        const int status = std::system((binary + " " + args + " > /dev/null 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), code) << args;
    }
}

} // namespace
} // namespace qv::collector
