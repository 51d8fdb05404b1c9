#pragma once
// Bounded little-endian access to image buffers. Every multi-byte value is
// written and read byte by byte, least significant first, so the images never
// depend on struct packing or the host's byte order. An access outside the
// buffer is dropped and remembered; the caller checks ok() once at the end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvel::image {

class LeWriter {
public:
    explicit LeWriter(std::span<std::uint8_t> buffer) : buf_(buffer) {}

    void u8(std::size_t offset, std::uint8_t v) {
        if (fits(offset, 1)) buf_[offset] = v;
    }
    void u16(std::size_t offset, std::uint16_t v) {
        if (!fits(offset, 2)) return;
        buf_[offset] = static_cast<std::uint8_t>(v);
        buf_[offset + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void u32(std::size_t offset, std::uint32_t v) {
        if (!fits(offset, 4)) return;
        for (std::size_t i = 0; i < 4; ++i) buf_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void bytes(std::size_t offset, std::span<const std::uint8_t> src) {
        if (!fits(offset, src.size())) return;
        for (std::size_t i = 0; i < src.size(); ++i) buf_[offset + i] = src[i];
    }
    void text(std::size_t offset, std::string_view device_bytes) {
        if (!fits(offset, device_bytes.size())) return;
        for (std::size_t i = 0; i < device_bytes.size(); ++i)
            buf_[offset + i] = static_cast<std::uint8_t>(device_bytes[i]);
    }

    bool ok() const { return ok_; }

private:
    bool fits(std::size_t offset, std::size_t n) {
        if (offset <= buf_.size() && n <= buf_.size() - offset) return true;
        ok_ = false;
        return false;
    }
    std::span<std::uint8_t> buf_;
    bool ok_ = true;
};

class LeReader {
public:
    explicit LeReader(std::span<const std::uint8_t> buffer) : buf_(buffer) {}

    std::uint8_t u8(std::size_t offset) { return fits(offset, 1) ? buf_[offset] : 0; }
    std::uint16_t u16(std::size_t offset) {
        if (!fits(offset, 2)) return 0;
        return static_cast<std::uint16_t>(buf_[offset] | (buf_[offset + 1] << 8));
    }
    std::uint32_t u32(std::size_t offset) {
        if (!fits(offset, 4)) return 0;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(buf_[offset + i]) << (8 * i);
        return v;
    }

    bool ok() const { return ok_; }

private:
    bool fits(std::size_t offset, std::size_t n) {
        if (offset <= buf_.size() && n <= buf_.size() - offset) return true;
        ok_ = false;
        return false;
    }
    std::span<const std::uint8_t> buf_;
    bool ok_ = true;
};

}  // namespace quorvel::image
