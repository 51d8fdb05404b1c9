/*
 * Encodes and decodes the update protocol's datagrams: the TFTP-style requests, data,
 * acknowledgements, errors and option acknowledgements, plus command and reply packets that carry
 * memory operations. All fields are big-endian, written by put16 and put32 and read by Reader.
 * Decoders return nullopt on a wrong opcode or a short or unterminated packet. Beside these are
 * helpers that quote device text for display, name statuses and commands, build and parse region
 * file names, and compute the CRC-32 used to check firmware.
 */
#include "update/update_wire.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "common/text.h"

namespace quorvel::update {

namespace {

// High byte first: 0x1234 gives 12 34.
void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void put32(Bytes& b, std::uint32_t v) {
    // 0x08001000 gives 08 00 10 00.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put_text(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    // The zero ends the text for Reader::text, so a zero byte inside s would cut it there when
    // read back.
    b.push_back(0);
}

// Bounds-checked big-endian reader: a read past the end fails and is remembered.
class Reader {
public:
    // Holds only a view: the bytes must outlive the Reader and any span that rest() returns.
    explicit Reader(std::span<const std::uint8_t> d) : d_(d) {}
    std::uint8_t u8() {
        // A failed read gives 0 and leaves ok_ false, so every later fixed-size read fails too and
        // callers can read all fields and check ok() once.
        if (!fits(1)) return 0;
        return d_[at_++];
    }
    std::uint16_t u16() {
        if (!fits(2)) return 0;
        const auto v = static_cast<std::uint16_t>((d_[at_] << 8) | d_[at_ + 1]);
        at_ += 2;
        return v;
    }
    std::uint32_t u32() {
        if (!fits(4)) return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | d_[at_ + i];
        at_ += 4;
        return v;
    }
    // A zero-terminated text; fails when the terminator is missing.
    std::string text() {
        // On a missing terminator the position stays put; ok_ is only ever cleared, so an earlier
        // failure still shows.
        for (std::size_t i = at_; i < d_.size(); ++i)
            if (d_[i] == 0) {
                std::string s(d_.begin() + at_, d_.begin() + i);
                at_ = i + 1;
                return s;
            }
        ok_ = false;
        return {};
    }
    // May be empty; afterwards at_end() is true.
    std::span<const std::uint8_t> rest() {
        auto r = d_.subspan(at_);
        at_ = d_.size();
        return r;
    }
    bool ok() const { return ok_; }
    bool at_end() const { return at_ == d_.size(); }

private:
    bool fits(std::size_t n) {
        // Compared as n against the bytes left, which cannot wrap because at_ never passes
        // d_.size().
        if (ok_ && n <= d_.size() - at_) return true;
        ok_ = false;
        return false;
    }
    std::span<const std::uint8_t> d_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// ASCII case-insensitive; the casts keep tolower defined for bytes above 127.
bool iequal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Reads name/value pairs up to the end: no bytes give an empty list, and a name without a value
// fails the whole packet. Duplicates are kept in order.
std::optional<Options> read_options(Reader& r) {
    Options options;
    while (!r.at_end()) {
        std::string name = r.text();
        std::string value = r.text();
        if (!r.ok()) return std::nullopt;
        options.emplace_back(std::move(name), std::move(value));
    }
    return options;
}

}  // namespace

// First match wins, ignoring case: "BLKSIZE" finds a "blksize" entry.
std::optional<std::string> find_option(const Options& options, const std::string& name) {
    for (const auto& [n, v] : options)
        if (iequal(n, name)) return v;
    return std::nullopt;
}

// Opcode, file name, zero, mode, zero, then each option name and value, both zero-terminated.
Bytes encode_request(const Request& r) {
    Bytes b;
    put16(b, static_cast<std::uint16_t>(r.write ? Opcode::Wrq : Opcode::Rrq));
    put_text(b, r.file_name);
    put_text(b, r.mode);
    for (const auto& [n, v] : r.options) {
        put_text(b, n);
        put_text(b, v);
    }
    return b;
}

Bytes encode_data(std::uint16_t block, std::span<const std::uint8_t> payload) {
    Bytes b;
    b.reserve(4 + payload.size());
    put16(b, static_cast<std::uint16_t>(Opcode::Data));
    put16(b, block);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes encode_ack(std::uint16_t block) {
    Bytes b;
    put16(b, static_cast<std::uint16_t>(Opcode::Ack));
    put16(b, block);
    return b;
}

Bytes encode_error(std::uint16_t code, const std::string& message) {
    Bytes b;
    put16(b, static_cast<std::uint16_t>(Opcode::Error));
    put16(b, code);
    put_text(b, message);
    return b;
}

// Same pair layout as the request options, with no file name or mode.
Bytes encode_oack(const Options& options) {
    Bytes b;
    put16(b, static_cast<std::uint16_t>(Opcode::Oack));
    for (const auto& [n, v] : options) {
        put_text(b, n);
        put_text(b, v);
    }
    return b;
}

// Looks only at the first two bytes; a one-byte datagram or any unlisted number gives nullopt.
std::optional<Opcode> opcode_of(std::span<const std::uint8_t> d) {
    Reader r(d);
    const auto op = r.u16();
    if (!r.ok()) return std::nullopt;
    switch (op) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 0x51: case 0x52:
        return static_cast<Opcode>(op);
    default:
        return std::nullopt;
    }
}

std::optional<Request> decode_request(std::span<const std::uint8_t> d) {
    Reader r(d);
    const auto op = r.u16();
    // A datagram shorter than two bytes reads as 0 and is refused here as well.
    if (op != 1 && op != 2) return std::nullopt;
    Request q;
    q.write = op == 2;
    q.file_name = r.text();
    q.mode = r.text();
    if (!r.ok()) return std::nullopt;
    auto options = read_options(r);
    if (!options) return std::nullopt;
    q.options = std::move(*options);
    return q;
}

// The payload points into d and is valid only while d's buffer lives; a four-byte datagram gives
// an empty payload.
std::optional<DataPacket> decode_data(std::span<const std::uint8_t> d) {
    Reader r(d);
    if (r.u16() != 3) return std::nullopt;
    DataPacket p;
    p.block = r.u16();
    if (!r.ok()) return std::nullopt;
    p.payload = r.rest();
    return p;
}

std::optional<AckPacket> decode_ack(std::span<const std::uint8_t> d) {
    Reader r(d);
    if (r.u16() != 4) return std::nullopt;
    AckPacket p;
    p.block = r.u16();
    if (!r.ok()) return std::nullopt;
    return p;
}

std::optional<ErrorPacket> decode_error(std::span<const std::uint8_t> d) {
    Reader r(d);
    if (r.u16() != 5) return std::nullopt;
    ErrorPacket p;
    p.code = r.u16();
    if (!r.ok()) return std::nullopt;
    // Some peers omit the terminator: take what is there.
    auto rest = r.rest();
    p.message.assign(rest.begin(), rest.end());
    // Only one trailing zero is dropped: "disk full\0" and "disk full" both give "disk full".
    if (!p.message.empty() && p.message.back() == '\0') p.message.pop_back();
    return p;
}

std::optional<OackPacket> decode_oack(std::span<const std::uint8_t> d) {
    Reader r(d);
    if (r.u16() != 6) return std::nullopt;
    auto options = read_options(r);
    if (!options) return std::nullopt;
    return OackPacket{std::move(*options)};
}

// Wraps text in quotes, writes control characters (C0, DEL, C1) and bytes that utf8_sequence
// rejects (it gives 0) as \xHH per byte, and shows at most 120 characters. Each rejected byte
// counts as one character, and counting goes on past the limit.
std::string device_text(std::string_view text) {
    constexpr std::size_t kShownChars = 120;
    std::string out = "\"";
    std::size_t chars = 0, i = 0;
    for (; i < text.size(); ++chars) {
        char32_t c = 0;
        const std::size_t n = utf8_sequence(text, i, &c);
        if (chars < kShownChars) {
            // C1 controls too: some terminals act on U+009B as on ESC [.
            if (n == 0 || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
                static const char hex[] = "0123456789ABCDEF";
                for (std::size_t k = 0; k < (n == 0 ? 1 : n); ++k) {
                    const auto b = static_cast<unsigned char>(text[i + k]);
                    out += "\\x";
                    out += hex[b >> 4];
                    out += hex[b & 0xF];
                }
            } else {
                out.append(text, i, n);
            }
        }
        i += n == 0 ? 1 : n;
    }
    // 130 characters give the first 120, then ...", then " (130 characters)"; exactly 120 give no
    // suffix.
    if (chars > kShownChars) return out + "...\" (" + std::to_string(chars) + " characters)";
    return out + "\"";
}

const char* status_text(ReplyStatus s) {
    switch (s) {
    case ReplyStatus::Ok: return "ok";
    case ReplyStatus::NotInBoot: return "not in boot mode";
    case ReplyStatus::Protected: return "memory is protected";
    case ReplyStatus::BadAddress: return "address outside the memory";
    case ReplyStatus::BadProtectionWord: return "wrong protection word or address";
    case ReplyStatus::BadArgument: return "bad argument";
    case ReplyStatus::UnknownCommand: return "unknown command";
    case ReplyStatus::NotStored: return "the memory could not store it";
    }
    // Reached by status bytes outside the enum, since decode_reply casts any byte.
    return "unknown status";
}

const char* command_name(Command c) {
    switch (c) {
    case Command::Ping: return "ping";
    case Command::EnterBoot: return "enter boot mode";
    case Command::GoToApp: return "go to application";
    case Command::Protection: return "protection word";
    case Command::Erase: return "erase";
    case Command::WriteCss: return "CSS write";
    case Command::WriteInternalData: return "internal-data write";
    case Command::Crc: return "CRC-32";
    }
    return "command";
}

// 16-byte header: opcode, sequence, command, memory type, bank, a zero byte, address, value; then
// the data.
Bytes encode_command(const CommandPacket& c) {
    Bytes b;
    put16(b, static_cast<std::uint16_t>(Opcode::Command));
    put16(b, c.sequence);
    b.push_back(static_cast<std::uint8_t>(c.command));
    b.push_back(c.memory_type);
    b.push_back(c.bank);
    b.push_back(0);
    put32(b, c.address);
    put32(b, c.value);
    b.insert(b.end(), c.data.begin(), c.data.end());
    return b;
}

// 12-byte header: opcode, sequence, command, status, two zero bytes, value; the text follows
// without a terminator.
Bytes encode_reply(const ReplyPacket& r) {
    Bytes b;
    put16(b, static_cast<std::uint16_t>(Opcode::Reply));
    put16(b, r.sequence);
    b.push_back(static_cast<std::uint8_t>(r.command));
    b.push_back(static_cast<std::uint8_t>(r.status));
    put16(b, 0);
    put32(b, r.value);
    b.insert(b.end(), r.text.begin(), r.text.end());
    return b;
}

std::optional<CommandPacket> decode_command(std::span<const std::uint8_t> d) {
    Reader r(d);
    if (r.u16() != 0x51) return std::nullopt;
    CommandPacket c;
    c.sequence = r.u16();
    const auto command = r.u8();
    c.memory_type = r.u8();
    c.bank = r.u8();
    // The padding byte is skipped without being checked.
    r.u8();
    c.address = r.u32();
    c.value = r.u32();
    if (!r.ok()) return std::nullopt;
    auto rest = r.rest();
    // Data longer than kMaxCommandData refuses the whole packet.
    if (rest.size() > kMaxCommandData) return std::nullopt;
    c.data.assign(rest.begin(), rest.end());
    // Any byte is accepted as a command; command_name falls back to "command" for values outside
    // the enum.
    c.command = static_cast<Command>(command);
    return c;
}

std::optional<ReplyPacket> decode_reply(std::span<const std::uint8_t> d) {
    Reader r(d);
    if (r.u16() != 0x52) return std::nullopt;
    ReplyPacket p;
    p.sequence = r.u16();
    p.command = static_cast<Command>(r.u8());
    p.status = static_cast<ReplyStatus>(r.u8());
    r.u16();
    p.value = r.u32();
    if (!r.ok()) return std::nullopt;
    auto rest = r.rest();
    p.text.assign(rest.begin(), rest.end());
    return p;
}

// Memory type 1, bank 0, address 0x08000000, length 0x1000 gives "M1-B0-A08000000-L00001000";
// without a length the -L part is left out.
std::string region_file_name(const MemoryRegion& r) {
    char buf[64];
    if (r.length)
        std::snprintf(buf, sizeof buf, "M%u-B%u-A%08X-L%08X", r.memory_type, r.bank, r.address, *r.length);
    else
        std::snprintf(buf, sizeof buf, "M%u-B%u-A%08X", r.memory_type, r.bank, r.address);
    return buf;
}

std::optional<MemoryRegion> parse_region_file_name(const std::string& name) {
    // Strict: decimal memory type and bank, exactly eight upper- or lower-case hex digits.
    std::size_t at = 0;
    // The tag letter matches in either case, so "m1-b0-a08000000" is read too. A field runs to the
    // next dash or the end; digits 0 allows one to eight digits, otherwise exactly that many.
    auto number = [&](char tag, unsigned base, std::size_t digits) -> std::optional<std::uint32_t> {
        if (at >= name.size() || std::toupper(static_cast<unsigned char>(name[at])) != tag) return std::nullopt;
        ++at;
        const std::size_t end = std::min(name.find('-', at), name.size());
        const std::string_view field = std::string_view(name).substr(at, end - at);
        at = end;
        if (field.size() > 8 || (digits && field.size() != digits)) return std::nullopt;
        const auto v = base == 16 ? parse_hex_digits(field) : parse_unsigned_number(field);
        if (!v || *v > 0xFFFFFFFFu) return std::nullopt;
        return static_cast<std::uint32_t>(*v);
    };
    auto dash = [&] {
        if (at < name.size() && name[at] == '-') {
            ++at;
            return true;
        }
        return false;
    };
    MemoryRegion r;
    auto mem = number('M', 10, 0);
    // Memory type and bank must fit a byte: "M256-…" is refused.
    if (!mem || *mem > 255 || !dash()) return std::nullopt;
    auto bank = number('B', 10, 0);
    if (!bank || *bank > 255 || !dash()) return std::nullopt;
    auto address = number('A', 16, 8);
    if (!address) return std::nullopt;
    r.memory_type = static_cast<std::uint8_t>(*mem);
    r.bank = static_cast<std::uint8_t>(*bank);
    r.address = *address;
    // The length part is optional; a name that ends after the address has none.
    if (at == name.size()) return r;
    if (!dash()) return std::nullopt;
    auto length = number('L', 16, 8);
    // Anything after the eight length digits refuses the name.
    if (!length || at != name.size()) return std::nullopt;
    r.length = *length;
    return r;
}

// Takes the previous result as crc, so the CRC can be built in pieces: crc32(b, crc32(a, 0))
// equals the CRC of a followed by b started from 0, because the inversion at entry undoes the one
// at exit.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    // Eight bytes a step (slicing by eight): a megabyte of firmware is checked
    // on both sides of every update, and bytewise that was milliseconds each.
    static const auto table = [] {
        std::array<std::array<std::uint32_t, 256>, 8> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Bytewise table of the reflected CRC-32 polynomial.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i)
            for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    crc = ~crc;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        // The first four bytes are combined with the CRC low byte first, the order in which a
        // reflected CRC takes them.
        const std::uint32_t lo = crc ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                        std::uint32_t(p[3]) << 24);
        crc = table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^ table[4][lo >> 24] ^
              table[3][p[4]] ^ table[2][p[5]] ^ table[1][p[6]] ^ table[0][p[7]];
    }
    // The last 0 to 7 bytes go through the bytewise table.
    for (; n > 0; ++p, --n) crc = table[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace quorvel::update
