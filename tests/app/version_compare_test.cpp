/*
 * Exercises, with fixed inputs and no network, the pieces that make up the version check: reading
 * a version number out of text, judging a server answer against the local version, building the
 * request text, and cutting the body out of a raw HTTP response. Each test runs a table of cases
 * through one function and streams the input into any failure message.
 */
#include "app/version_compare.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(VersionCompare, ConvVersion) {
    struct Case {
        const char* text;
        int expected;
    };
    // The version is read as thousandths, so "VER. 1.002" gives 1002. Exactly three decimals
    // count: a fourth is dropped ("1.0025" gives 1002) and fewer give -1. The leading word is
    // skipped whatever it is ("x 9.999" gives 9999), and the character between the parts is not
    // checked ("1x002" gives 1002).
    const Case cases[] = {
        {"1.001", 1001},       {"VER. 1.002", 1002}, {"VER.   1.002  ", 1002},
        {"VER. 1.0025", 1002}, {"VER. 2.0", -1},     {"", -1},
        {"VER.", -1},          {"VER. 1x002", 1002}, {"VER. 1.0a2", -1},
        {"VER. a.002", -1},    {"x 9.999", 9999},    {"VER. 0.000", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Conv_Version(c.text), c.expected) << '"' << c.text << '"';
}

TEST(VersionCompare, AnswerAgainstOwnVersion) {
    struct Case {
        const char* answer;
        bool newer;
    };
    // Against "1.001", only a strictly higher answer is newer: "1.001" and "1.000" are false. The
    // label's case and trailing line breaks do not matter, and empty, blank or non-version text is
    // false.
    const Case cases[] = {
        {"VER. 1.002", true},  {"VER. 1.001", false},    {"ver. 0.000", false}, {"VER. 2.0", false},
        {"1.002", true},       {"VER. 1.0025", true},    {"", false},           {"  \r\n", false},
        {"VER. 1.000", false}, {"VER. 1.002\r\n", true}, {"ver. 1.002", true},  {"<html>busy</html>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_newer_version(c.answer, "1.001"), c.newer) << '"' << c.answer << '"';
    // A local version without a number never reports an update.
    EXPECT_FALSE(is_newer_version("VER. 9.999", "dev"));
}

TEST(VersionCompare, RequestIsOneHttp10Get) {
    // The request is a bare HTTP/1.0 GET: four lines and the closing empty line, with no
    // Connection or body headers.
    EXPECT_EQ(version_request_text("www.velqor.example", "/home/download/GetversionSW.asp?nomesw=DA4D71U"),
              "GET /home/download/GetversionSW.asp?nomesw=DA4D71U HTTP/1.0\r\n"
              "Host: www.velqor.example\r\n"
              "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n");
}

TEST(VersionCompare, ResponseBody) {
    struct Case {
        const char* name;
        std::string response;
        std::optional<std::string> body;
    };
    // Only a 200 or 204 status gives a body. Content-Length cuts it, dropping trailing bytes, and
    // lines ending in a bare line feed are accepted. A body shorter than its length, unfinished
    // headers, a missing status code, chunked transfer and 3xx, 4xx or 5xx statuses all give
    // nullopt.
    const Case cases[] = {
        {"until close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nVER. 1.002", "VER. 1.002"},
        {"with length", "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n1.002 trailing", "1.002"},
        {"bare line feeds", "HTTP/1.0 200 OK\nServer: x\n\nVER. 1.002\n", "VER. 1.002\n"},
        {"empty body", "HTTP/1.0 204 No Content\r\n\r\n", ""},
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\nVER. 9.999", std::nullopt},
        {"server error", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\n\r\nbad", std::nullopt},
        {"redirect", "HTTP/1.1 302 Found\r\nLocation: http://x/\r\n\r\n", std::nullopt},
        {"truncated", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nVER. 1.002", std::nullopt},
        {"headers unfinished", "HTTP/1.0 200 OK\r\nServer: x\r\n", std::nullopt},
        {"not http", "VER. 1.002", std::nullopt},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nVER. 1.002\r\n0\r\n\r\n",
         std::nullopt},
        {"no status code", "HTTP/1.0\r\n\r\nVER. 1.002", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(http_response_body(c.response), c.body) << c.name;

    EXPECT_EQ(http_expected_size("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"), 43u);
    // Without the blank line that ends the headers, or without a Content-Length header, as in the
    // next case, no size is known.
    EXPECT_EQ(http_expected_size("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"), std::nullopt);
    EXPECT_EQ(http_expected_size("HTTP/1.0 200 OK\r\n\r\nVER."), std::nullopt);
}
