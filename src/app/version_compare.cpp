/*
 * Holds the network-free rules of the version check. Conv_Version turns a version text into a
 * comparable number; is_newer_version and classify_version_answer judge the server's answer with
 * it, and version_request_text builds the request. On the response side, split_head finds where
 * the headers end, and field and content_length read them. http_expected_size tells the receiver,
 * while bytes arrive, whether the answer is complete; http_response_body then extracts the body.
 */
#include "app/version_compare.h"

#include "common/text.h"

namespace quorvel {

int Conv_Version(std::string_view text) {
    const std::size_t blank = text.find(' ');
    // Example: "VER. 1.002" has its blank at index 4, leaving "1.002", whose digits "1002" give
    // 1002; text shorter than five characters gives -1.
    const std::string_view s = trim_view(blank == std::string_view::npos ? text : text.substr(blank + 1));
    if (s.size() < 5) return -1;
    // The second character is the point and is skipped unchecked; anything after
    // the fifth is ignored, so "1.0025" compares as 1002.
    const std::string digits{s[0], s[2], s[3], s[4]};
    return whole_number_or(digits, -1);
}

bool is_newer_version(std::string_view answer, std::string_view local_version) {
    const std::string r = to_upper_ascii(trim_view(answer));
    // Upper-casing serves only the sentinel test, so "ver. 0.000" also means none; Conv_Version
    // gets the trimmed answer in its own letter case.
    if (r.empty() || r == "VER. 0.000") return false;
    const int local = Conv_Version(local_version);
    const int remote = Conv_Version(trim_view(answer));
    // Example: local "1.001" (1001) against "VER. 1.002" (1002) is newer; an equal or unparseable
    // version is not.
    return local != -1 && remote != -1 && remote > local;
}

VersionAnswer classify_version_answer(std::string_view answer, std::string_view local_version) {
    const std::string r = to_upper_ascii(trim_view(answer));
    if (r.empty()) return VersionAnswer::Failed;
    // Unlike is_newer_version, this tells an empty answer (Failed) apart from the sentinel
    // (Current).
    if (r == "VER. 0.000") return VersionAnswer::Current;
    const int local = Conv_Version(local_version);
    const int remote = Conv_Version(trim_view(answer));
    if (local == -1 || remote == -1) return VersionAnswer::Failed;
    return remote > local ? VersionAnswer::Newer : VersionAnswer::Current;
}

// HTTP/1.0 lets the server end its answer by closing the connection, which the receiver relies on
// when no Content-Length is sent.
std::string version_request_text(std::string_view host_header, std::string_view path_and_query) {
    std::string r;
    r += "GET ";
    r += path_and_query;
    r += " HTTP/1.0\r\nHost: ";
    r += host_header;
    r += "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
    return r;
}

namespace {

struct Head {
    std::string_view status_line;
    std::string_view fields;
    // Offset where the body starts, just past the blank line; the views point into the response
    // and must not outlive it.
    std::size_t body_offset;
};

std::optional<Head> split_head(std::string_view response) {
    std::size_t end = response.find("\r\n\r\n");
    std::size_t sep = 4;
    const std::size_t lf_end = response.find("\n\n");
    // The earlier of CRLF CRLF and LF LF ends the head. Example: "HTTP/1.0 200
    // OK\r\nContent-Length: 10\r\n\r\nVER. 1.002" ends its head at 35, so body_offset is 39.
    if (lf_end != std::string_view::npos && (end == std::string_view::npos || lf_end < end)) {
        end = lf_end;
        sep = 2;
    }
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view head = response.substr(0, end);
    const std::size_t eol = head.find('\n');
    Head h;
    h.status_line = trim_view(head.substr(0, eol));
    h.fields = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 1);
    h.body_offset = end + sep;
    return h;
}

// Value of a header field (name compared ignoring case), nullopt when absent.
std::optional<std::string_view> field(std::string_view fields, std::string_view name) {
    while (!fields.empty()) {
        const std::size_t eol = fields.find('\n');
        const std::string_view line = fields.substr(0, eol);
        fields = eol == std::string_view::npos ? std::string_view() : fields.substr(eol + 1);
        const std::size_t colon = line.find(':');
        // Lines without a colon are skipped; the first matching name wins.
        if (colon == std::string_view::npos) continue;
        if (equals_ignore_case_ascii(trim_view(line.substr(0, colon)), name))
            return trim_view(line.substr(colon + 1));
    }
    return std::nullopt;
}

std::optional<std::size_t> content_length(const Head& h) {
    const auto v = field(h.fields, "Content-Length");
    if (!v) return std::nullopt;
    const auto n = parse_whole_number(*v);
    // A missing, malformed or negative length leaves the size unknown, so the receiver waits for
    // the close.
    if (!n || *n < 0) return std::nullopt;
    return static_cast<std::size_t>(*n);
}

}  // namespace

std::optional<std::size_t> http_expected_size(std::string_view received) {
    const auto h = split_head(received);
    if (!h) return std::nullopt;
    const auto len = content_length(*h);
    if (!len) return std::nullopt;
    // For the example under split_head, this is 39 + 10 = 49 bytes.
    return h->body_offset + *len;
}

std::optional<std::string> http_response_body(std::string_view response) {
    const auto h = split_head(response);
    if (!h) return std::nullopt;
    // "HTTP/1.x 200 Reason": the status code is the second word.
    if (h->status_line.substr(0, 5) != "HTTP/") return std::nullopt;
    const std::size_t sp = h->status_line.find(' ');
    if (sp == std::string_view::npos) return std::nullopt;
    // The three characters after the first space are the code: "HTTP/1.0 404 Not Found" gives 404
    // and so no body.
    const std::string_view code = h->status_line.substr(sp + 1, 3);
    const auto status = parse_whole_number(code);
    if (!status || *status < 200 || *status > 299) return std::nullopt;
    // A chunked body is not a plain-text version; we asked for HTTP/1.0.
    if (const auto te = field(h->fields, "Transfer-Encoding");
        te && !equals_ignore_case_ascii(*te, "identity"))
        return std::nullopt;
    std::string_view body = response.substr(h->body_offset);
    // Bytes past Content-Length are dropped; without it, the body is everything until the close.
    if (const auto len = content_length(*h)) {
        if (body.size() < *len) return std::nullopt;  // the connection ended early
        body = body.substr(0, *len);
    }
    return std::string(body);
}

}  // namespace quorvel
