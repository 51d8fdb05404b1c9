// Modbus TCP frames as the live test writes and checks them, byte by byte.
#include <gtest/gtest.h>

#include <vector>

#include "live/modbus_frame.h"
#include "live/pcap_file.h"

using namespace quorvel::live;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A read of two holding registers from address 16, shared by the encode and decode tests;
// transaction 0x0102 makes the two id bytes differ in the frame.
FrameRequest read_request() {
    FrameRequest r;
    r.transaction = 0x0102;
    r.unit = 1;
    r.function = kReadHoldingRegisters;
    r.address = 0x0010;
    r.quantity = 2;
    return r;
}

}  // namespace

TEST(ModbusFrame, RequestsAreWrittenFieldByField) {
    const Bytes read = {
        0x01, 0x02,  // transaction id 0x0102
        0x00, 0x00,  // protocol id 0
        0x00, 0x06,  // length 6: unit id and a 5-byte PDU
        0x01,        // unit id 1
        0x03,        // function 3, read holding registers
        0x00, 0x10,  // address 16
        0x00, 0x02,  // quantity 2
    };
    EXPECT_EQ(encode_request(read_request()), read);

    FrameRequest w;
    w.transaction = 7;
    w.unit = 9;
    w.function = kWriteMultipleRegisters;
    w.address = 100;
    w.values = {0x1234, 0xABCD};
    const Bytes write = {
        0x00, 0x07, 0x00, 0x00,  // transaction 7, protocol 0
        0x00, 0x0B,              // length 11
        0x09,                    // unit 9
        0x10,                    // function 16
        0x00, 0x64,              // address 100
        0x00, 0x02,              // quantity 2
        0x04,                    // byte count 4
        0x12, 0x34, 0xAB, 0xCD,  // values, high byte first
    };
    EXPECT_EQ(encode_request(w), write);

    FrameRequest coils = w;
    coils.function = kWriteMultipleCoils;
    // Nine coils pack into two bytes with coil 0 in bit 0: 1, 0, 1, 1 give 1 + 4 + 8 = 0x0D, and
    // coil 8 alone sets bit 0 of the second byte.
    coils.values = {1, 0, 1, 1, 0, 0, 0, 0, 1};
    const Bytes coil_frame = {
        0x00, 0x07, 0x00, 0x00, 0x00, 0x09, 0x09,  // header, length 9
        0x0F, 0x00, 0x64,                          // function 15, address 100
        0x00, 0x09, 0x02,                          // 9 coils in 2 bytes
        0x0D, 0x01,                                // coil 0 in the lowest bit
    };
    EXPECT_EQ(encode_request(coils), coil_frame);

    FrameRequest single = w;
    single.function = kWriteSingleCoil;
    single.values = {1};
    // A single coil that is on is sent as FF 00 in the value field.
    EXPECT_EQ(encode_request(single), (Bytes{0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x09, 0x05, 0x00, 0x64, 0xFF, 0x00}));

    // Past the standard's quantity limits nothing is encoded.
    FrameRequest big = read_request();
    // One more than kMaxReadRegisters breaks the read limit, so an empty frame is the only result.
    big.quantity = kMaxReadRegisters + 1;
    EXPECT_TRUE(encode_request(big).empty());
}

TEST(ModbusFrame, AnAnswerIsCheckedWholeBeforeAnythingIsDecoded) {
    // Length 7 counts the unit, the function, the byte count and four data bytes.
    const Bytes good = {0x01, 0x02, 0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44};
    const FrameAnswer a = decode_answer(read_request(), good);
    ASSERT_EQ(a.kind, AnswerKind::Data) << a.what;
    EXPECT_EQ(a.registers, (std::vector<std::uint16_t>{0x1122, 0x3344}));

    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t value;
        const char* what;
    };
    // Each case changes one byte of the good answer, and the decoder must name that field and
    // return no registers. Byte 1 set to 3 gives transaction 0x0103 = 259 against 0x0102 = 258;
    // byte 4 set to 0xFF gives length 0xFF07 = 65287.
    const Case cases[] = {
        {"transaction", 1, 0x03, "transaction id 259, expected 258"},
        {"protocol", 3, 0x01, "protocol id 1, expected 0"},
        {"length high", 4, 0xFF, "length 65287, expected 3 to 254"},
        {"length zero", 5, 0x00, "length 0, expected 3 to 254"},
        {"length short", 5, 0x06, "length 7, expected 6"},
        {"unit", 6, 0x02, "unit id 2, expected 1"},
        {"function", 7, 0x04, "function code 4, expected 3"},
        {"byte count", 8, 0x02, "byte count 2, expected 4"},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        b[c.at] = c.value;
        const FrameAnswer x = decode_answer(read_request(), b);
        EXPECT_EQ(x.kind, AnswerKind::Invalid) << c.name;
        EXPECT_EQ(x.what, c.what) << c.name;
        EXPECT_TRUE(x.registers.empty()) << c.name;
    }

    // Function 0x83 is function 3 with its high bit set, marking an exception with code 2.
    const Bytes exception = {0x01, 0x02, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02};
    EXPECT_EQ(decode_answer(read_request(), exception).kind, AnswerKind::Exception);
    EXPECT_EQ(decode_answer(read_request(), exception).exception_number, 2);
    Bytes zero = exception;
    // Exception code 0 is not a valid code and is reported in the text.
    zero[8] = 0;
    EXPECT_EQ(decode_answer(read_request(), zero).what, "invalid exception code 0");
}

TEST(ModbusFrame, WriteEchoesMustRepeatTheRequest) {
    FrameRequest single;
    single.transaction = 1;
    single.unit = 1;
    single.function = kWriteSingleRegister;
    single.address = 10;
    single.values = {500};
    const Bytes echo = encode_request(single);  // a right echo repeats the request
    EXPECT_EQ(decode_answer(single, echo).kind, AnswerKind::Data);
    Bytes other_address = echo;
    other_address[9] = 11;
    EXPECT_EQ(decode_answer(single, other_address).what, "echoed address 11, expected 10");
    Bytes other_value = echo;
    // 500 is 0x01F4, so setting its low byte to 0xF5 gives 0x01F5 = 501.
    other_value[11] = 0xF5;
    EXPECT_EQ(decode_answer(single, other_value).what, "echoed value 501, expected 500");

    FrameRequest multi = single;
    multi.function = kWriteMultipleRegisters;
    multi.values = {1, 2, 3};
    // The echo of a multiple write carries only address and quantity; a quantity of 2 against
    // three values sent is refused.
    const Bytes multi_echo = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x10, 0x00, 0x0A, 0x00, 0x02};
    EXPECT_EQ(decode_answer(multi, multi_echo).what, "echoed quantity 2, expected 3");
}

TEST(PcapFile, HeaderAndOnePacketAreLaidOutAsTsharkReadsThem) {
    FrameRecord f;
    // 1,700,000,000,000,123 µs is 1700000000 s plus 123 µs, the two time fields checked below.
    f.time = std::chrono::system_clock::time_point(std::chrono::microseconds(1'700'000'000'000'123));
    f.src_ip = 0x7F000001;
    f.dst_ip = 0x7F000001;
    f.src_port = 40000;
    f.dst_port = 502;
    f.seq = 1000;
    f.ack = 50000;
    f.tcp_flags = 0x18;
    f.bytes = {0xAA, 0xBB};
    const std::string p = pcap_bytes({f});
    // The file is one file header, one record header, the IPv4 and TCP headers and the 2 payload
    // bytes, with nothing else.
    ASSERT_EQ(p.size(), kPcapFileHeaderSize + kPcapRecordHeaderSize + kIpv4HeaderSize + kTcpHeaderSize + 2);
    const auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(p[i]); };
    EXPECT_EQ(u8(0), 0xD4);   // magic a1b2c3d4, little-endian
    EXPECT_EQ(u8(20), 101);   // link type raw IPv4
    // The seconds are little-endian: byte 24 holds the low byte 0x00 and byte 27 the high byte
    // 0x65.
    EXPECT_EQ(u8(24), 0x00);  // seconds 1700000000 = 0x6553F100
    EXPECT_EQ(u8(27), 0x65);
    EXPECT_EQ(u8(28), 123);   // microseconds
    const std::size_t ip = kPcapFileHeaderSize + kPcapRecordHeaderSize;
    EXPECT_EQ(u8(ip), 0x45);      // IPv4, 20-byte header
    EXPECT_EQ(u8(ip + 3), 42);    // total length 20 + 20 + 2
    EXPECT_EQ(u8(ip + 9), 6);     // TCP
    const std::size_t tcp = ip + kIpv4HeaderSize;
    // TCP header fields are big-endian, unlike the pcap headers, so ports and the sequence number
    // are read high byte first.
    EXPECT_EQ((u8(tcp + 2) << 8) | u8(tcp + 3), 502);  // destination port
    EXPECT_EQ((u8(tcp + 6) << 8) | u8(tcp + 7), 1000);  // sequence number
    EXPECT_EQ(u8(tcp + 13), 0x18);                      // PSH ACK
}
