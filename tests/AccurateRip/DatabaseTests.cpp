/*
 * Checks how a disc's identifiers become a database address, what each database error says, and
 * how fetching behaves against a loopback HTTPS server that plays a good file, bad bodies, status
 * codes, slow answers, oversized bodies, redirects and certificate failures. Most fetch tests
 * build a `LoopbackHTTPSServer` with routes and take their settings from it. `fetchDatabase` goes
 * from the disc to the address to parsed submissions, while `downloadDatabaseFile` is called with
 * a URL to test the transport alone. Failures are compared as `DatabaseError` values caught by
 * `databaseErrorOf`.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "PlivonKit/AccurateRip/Database.h"
#include "PlivonKit/AccurateRip/DatabaseError.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/support/DBARBuilder.h"
#include "tests/support/LoopbackHTTPSServer.h"

using namespace PlivonKit;
using namespace PlivonKit::AccurateRip;
using namespace PlivonTest;

namespace {

const DiscIdentification disc = discIDs(9, 0x001ba5a9, 0x00e4d5e6, 0x0a02ab09);
// The three directories are the last three hex digits of disc ID 1 (001ba5a9) in reverse order: 9,
// a, 5.
const std::string discPath = "/accuraterip/9/a/5/dBAR-009-001ba5a9-00e4d5e6-0a02ab09.bin";

std::vector<uint8_t> goodBody()
{
    // One chunk whose identifiers match `disc`, holding nine identical records, so it parses as a
    // valid file of this disc.
    return dbarBytes({{uint8_t(disc.trackCount), disc.arV1, disc.arV2, disc.cddb, std::vector<DBARRecord>(9, DBARRecord{3, 0xabcdef01})}});
}

/// The error a call throws, or absent when it throws none.
template <typename Call>
std::optional<DatabaseError> databaseErrorOf(Call&& call)
{
    // Only `DatabaseError` is caught, so any other exception still escapes and fails the test.
    try {
        call();
    } catch (const DatabaseError& error) {
        return error;
    }
    return std::nullopt;
}

// Holds a handler until the test lets it go (bounded, so a broken client cannot hang the suite).
class Gate {
public:
    void waitForRelease()
    {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and a release that came before the wait; after 30
        // seconds the handler goes on even without a release.
        condition_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the lock so a waiter that checks the predicate cannot miss the
        // notification.
        released_ = true;
        condition_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool released_ = false;
};

} // namespace

TEST(DatabaseAddress, FileNameAndDirectories)
{
    EXPECT_EQ(databaseFileName(disc), "dBAR-009-001ba5a9-00e4d5e6-0a02ab09.bin");
    // Track counts pad to three decimal digits and each identifier to eight lowercase hex digits,
    // so 112 and 0 become "112" and "00000000".
    EXPECT_EQ(databaseFileName(discIDs(112, 0xffffffff, 0, 1)), "dBAR-112-ffffffff-00000000-00000001.bin");

    auto url = databaseURL(disc);
    ASSERT_TRUE(url);
    // With default settings the address goes to the public AccurateRip host.
    EXPECT_EQ(url->absoluteString(), "https://www.accuraterip.com" + discPath);

    // The directories come from disc ID 1 alone, last digit first.
    auto other = databaseURL(discIDs(9, 0x00000123, 0x99999999, 0x88888888));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->path(), "/accuraterip/3/2/1/dBAR-009-00000123-99999999-88888888.bin");
}

TEST(DatabaseAddress, ServerSettingMustBeAPlainHTTPSAddress)
{
    // Rejected in turn: a plain http scheme, no scheme, no host, a path, user info, a space in the
    // host, and an empty setting.
    for (const char* server : {"http://www.accuraterip.com", "www.accuraterip.com", "https://", "https://host/base",
                               "https://user@host", "https://ho st", ""}) {
        DatabaseSettings settings;
        settings.serverURL = server;
        EXPECT_FALSE(databaseURL(disc, settings)) << server;
        // `fetchDatabase` must fail with the same case, before any request is made.
        auto error = databaseErrorOf([&] { fetchDatabase(disc, settings); });
        EXPECT_EQ(error, DatabaseError(DatabaseError::Case::invalidDatabaseURL)) << server;
    }
    DatabaseSettings withPort;
    withPort.serverURL = "https://127.0.0.1:8443/";
    // A port is kept and a trailing slash is dropped, so the disc path is not doubled.
    EXPECT_EQ(databaseURL(disc, withPort)->absoluteString(), "https://127.0.0.1:8443" + discPath);
}

TEST(DatabaseError, Descriptions)
{
    using Case = DatabaseError::Case;
    auto http = DatabaseError::httpError(403);
    // Only the HTTP case carries extra details: the status appears as its failure reason and its
    // recovery suggestion.
    EXPECT_EQ(http.localizedDescription(), "The AccurateRip database answered with the HTTP status 403.");
    EXPECT_EQ(http.failureReason(), "403");
    EXPECT_EQ(http.recoverySuggestion(), "403");
    struct Row {
        Case kind;
        const char* description;
    } rows[] = {
        {Case::invalidDatabaseURL, "No address of the AccurateRip database can be made from the server setting."},
        {Case::noOnlineID,
         "The disc has no AccurateRip identifiers: only a disc opened from a cue sheet over CD audio has them."},
        {Case::invalidHTTPResponse, "The AccurateRip database's answer was not an HTTP response."},
        {Case::discNotInDatabase, "The disc is not in the AccurateRip database."},
        {Case::truncatedHeader, "The AccurateRip database's answer was cut short."},
        {Case::invalidDBARData, "The AccurateRip database's answer is not a checksum file of this disc."},
        {Case::timedOut, "The AccurateRip database didn't answer in time."},
        {Case::tooManyRedirects, "The AccurateRip database redirected the request too many times."},
        {Case::responseTooLarge, "The AccurateRip database's answer was larger than any checksum file."},
    };
    for (const auto& row : rows) {
        DatabaseError error(row.kind);
        EXPECT_EQ(error.localizedDescription(), row.description);
        // Every other case has neither a failure reason nor a recovery suggestion.
        EXPECT_FALSE(error.failureReason());
        EXPECT_FALSE(error.recoverySuggestion());
    }
    EXPECT_EQ(DatabaseError::transportError("Could not resolve host").localizedDescription(),
              "The AccurateRip database couldn't be reached: Could not resolve host");
    EXPECT_EQ(DatabaseError(Case::invalidHTTPResponse).typeName(), "AccurateRip.DatabaseError.invalidHTTPResponse");
}

TEST(DatabaseFetch, FoundFileIsDownloadedFromItsPathAndParsed)
{
    std::string requestedPath;
    LoopbackHTTPSServer server([&](httplib::Server& routes) {
        routes.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
            // The target is recorded so the test can check that the request used the directory
            // layout tested above.
            requestedPath = request.target;
            response.set_content(asString(goodBody()), "application/octet-stream");
        });
    });
    ScopedLogCapture capture(LogLevel::info);
    auto response = fetchDatabase(disc, server.settings());
    EXPECT_EQ(requestedPath, discPath);
    ASSERT_EQ(response.submissions.size(), 1u);
    EXPECT_TRUE(response.submissions[0].validity.isValid());
    EXPECT_EQ(response.submissions[0].tracks.size(), 9u);
    // At info level, exactly one line is logged under this category, and it gives the full
    // address.
    EXPECT_EQ(capture.lines("AccurateRip Database"),
              std::vector<std::string>{"Accessing AccurateRip database: " + server.baseURL() + discPath});
}

TEST(DatabaseFetch, StatusCodes)
{
    LoopbackHTTPSServer server([](httplib::Server& routes) {
        routes.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            response.set_content("<html><body>status page</body></html>", "text/html");
        });
        routes.Get("/empty", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    });
    auto settings = server.settings();
    auto at = [&](const std::string& path) { return *Url::parse(server.baseURL() + path); };

    // 404 alone means the disc is absent; other error statuses keep their code in `httpError`.
    EXPECT_EQ(databaseErrorOf([&] { downloadDatabaseFile(at("/status/404"), settings); }),
              DatabaseError(DatabaseError::Case::discNotInDatabase));
    // 302 is sent without a Location header, so it cannot be followed and counts as an error
    // status.
    for (int status : {500, 403, 503, 302}) {
        EXPECT_EQ(databaseErrorOf([&] { downloadDatabaseFile(at("/status/" + std::to_string(status)), settings); }),
                  DatabaseError::httpError(status))
            << status;
    }
    // 204 with no body gives an empty file rather than an error.
    EXPECT_TRUE(downloadDatabaseFile(at("/empty"), settings).empty());
    // Another 2xx status is accepted and its body returned as is: the status page is 6 + 6 + 11 +
    // 7 + 7 = 37 bytes.
    EXPECT_EQ(downloadDatabaseFile(at("/status/201"), settings).size(), 37u);
}

TEST(DatabaseFetch, BodiesThatAreNotADBARFileForTheDisc)
{
    auto truncated = goodBody();
    truncated.pop_back();
    auto otherDisc = dbarBytes({{9, 1, 2, 3, std::vector<DBARRecord>(9, DBARRecord{3, 0xabcdef01})}});
    // "<" claims 60 tracks: this page happens to end exactly after one whole chunk of 13 + 9 x 60 bytes.
    std::string htmlChunk = "<!DOCTYPE html><html><body>";
    // 553 − 14 = 539 bytes before the 14-byte closing tags, giving exactly 553 bytes.
    htmlChunk.resize(13 + 9 * 60 - 14, 'x');
    htmlChunk += "</body></html>";
    struct Row {
        const char* name;
        std::string body;
    } rows[] = {
        {"HTML page", "<!DOCTYPE html>\n<html><head><title>Not Found</title></head><body>moved</body></html>\n"},
        {"truncated chunk", asString(truncated)},
        {"whole chunks of another disc", asString(otherDisc)},
        {"HTML of whole-chunk length", htmlChunk},
        {"one stray byte after a good file", asString(goodBody()) + "\n"},
    };
    for (const auto& row : rows) {
        LoopbackHTTPSServer server([&](httplib::Server& routes) {
            routes.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
                response.set_content(row.body, "text/html");
            });
        });
        // Every row must give the same data error; the content type the server sends plays no
        // part.
        EXPECT_EQ(databaseErrorOf([&] { fetchDatabase(disc, server.settings()); }),
                  DatabaseError(DatabaseError::Case::invalidDBARData))
            << row.name;
    }
}

TEST(DatabaseFetch, EmptyFileIsAResponseWithoutSubmissions)
{
    LoopbackHTTPSServer server([](httplib::Server& routes) {
        routes.Get(".*", [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
    });
    auto response = fetchDatabase(disc, server.settings());
    EXPECT_TRUE(response.submissions.empty());
    // A 200 with no body counts as a disc with no submissions, not as data cut short.
    EXPECT_FALSE(response.truncationPosition);
}

TEST(DatabaseFetch, SlowServerTimesOut)
{
    Gate gate;
    LoopbackHTTPSServer server([&](httplib::Server& routes) {
        routes.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
            gate.waitForRelease();
            response.set_content(asString(goodBody()), "application/octet-stream");
        });
    });
    auto settings = server.settings();
    settings.totalTimeout = std::chrono::milliseconds(300);
    // The handler stays blocked well past the 300 ms total timeout.
    auto error = databaseErrorOf([&] { fetchDatabase(disc, settings); });
    // Releasing after the call lets the held handler finish, so the server can shut down without
    // waiting out the gate's 30-second bound.
    gate.release();
    EXPECT_EQ(error, DatabaseError(DatabaseError::Case::timedOut));
}

TEST(DatabaseFetch, BodiesOverTheCapAreRefused)
{
    const std::string big(256 * 1024, '\x01');
    LoopbackHTTPSServer server([&](httplib::Server& routes) {
        routes.Get("/sized", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(big, "application/octet-stream");
        });
        // Chunked: no length is announced, so the cap must hold while the body streams in.
        routes.Get("/chunked", [&](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [&](size_t offset, httplib::DataSink& sink) {
                                                      // 16 KiB per call up to 1 MiB: a 64 KiB cap is
                                                      // passed on the fifth write, long before the stream
                                                      // ends.
                                                      if (offset < 1024 * 1024) {
                                                          sink.write(big.data(), 16 * 1024);
                                                      } else {
                                                          sink.done();
                                                      }
                                                      return true;
                                                  });
        });
    });
    auto settings = server.settings();
    settings.maximumBodyBytes = 64 * 1024;
    for (const char* path : {"/sized", "/chunked"}) {
        EXPECT_EQ(databaseErrorOf([&] { downloadDatabaseFile(*Url::parse(server.baseURL() + path), settings); }),
                  DatabaseError(DatabaseError::Case::responseTooLarge))
            << path;
    }
    settings.maximumBodyBytes = big.size();
    // The cap is inclusive: a body exactly as large as the cap is accepted whole.
    EXPECT_EQ(downloadDatabaseFile(*Url::parse(server.baseURL() + "/sized"), settings).size(), big.size());
}

TEST(DatabaseFetch, RedirectsAreFollowedWithinTheLimitAndOnlyToHTTPS)
{
    LoopbackHTTPSServer server([&](httplib::Server& routes) {
        routes.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/target");
        });
        routes.Get("/target", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("here", "text/plain");
        });
        routes.Get("/loop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop"); });
        routes.Get("/plain", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("http://127.0.0.1:9/target");
        });
    });
    auto settings = server.settings();
    auto at = [&](const std::string& path) { return *Url::parse(server.baseURL() + path); };
    // A relative redirect is resolved against the server and followed.
    EXPECT_EQ(asString(downloadDatabaseFile(at("/moved"), settings)), "here");
    // A redirect to itself repeats until the redirect limit is passed.
    EXPECT_EQ(databaseErrorOf([&] { downloadDatabaseFile(at("/loop"), settings); }),
              DatabaseError(DatabaseError::Case::tooManyRedirects));
    auto plain = databaseErrorOf([&] { downloadDatabaseFile(at("/plain"), settings); });
    ASSERT_TRUE(plain);
    // A redirect to plain http is refused as a transport error instead of being followed.
    EXPECT_EQ(plain->kind(), DatabaseError::Case::transportError);
}

TEST(DatabaseFetch, CertificatesAreChecked)
{
    LoopbackHTTPSServer server([](httplib::Server& routes) {
        routes.Get(".*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("here", "text/plain");
        });
    });
    // The system's store does not know the throw-away authority.
    auto settings = server.settings();
    // With no authority file, the client checks the certificate against the system's store.
    settings.certificateAuthorityFile.reset();
    auto error = databaseErrorOf([&] { fetchDatabase(disc, settings); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DatabaseError::Case::transportError);
    // The transport error must carry the underlying message.
    EXPECT_FALSE(error->message().empty());

    // Nothing listens on the port once the server is gone.
    LoopbackHTTPSServer gone([](httplib::Server&) {});
    auto unreachable = gone.settings();
    // The other settings come from a server with no routes, so only the address points at a port
    // where nothing answers.
    unreachable.serverURL = "https://127.0.0.1:1";
    EXPECT_EQ(databaseErrorOf([&] { fetchDatabase(disc, unreachable); })->kind(), DatabaseError::Case::transportError);
}
