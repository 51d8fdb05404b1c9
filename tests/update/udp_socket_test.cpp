#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "update/udp_socket.h"

using namespace quorvel::update;

// A failed socket call is worded from the socket's own error. On Windows that error
// lives with Winsock: errno still holds whatever failed before and must not be named.
TEST(UdpSocket, ABindFailureNamesTheSocketsOwnError) {
    auto first = UdpSocket::open("127.0.0.1", 0);
    ASSERT_TRUE(first.ok()) << first.message();
    errno = ENOENT;  // an earlier, unrelated failure
    auto second = UdpSocket::open("127.0.0.1", first->local_port());
    ASSERT_FALSE(second.ok());
    const std::string m = second.message();
    EXPECT_NE(m.find("cannot bind UDP 127.0.0.1 port " + std::to_string(first->local_port())), std::string::npos)
        << m;
    EXPECT_EQ(m.find(std::strerror(ENOENT)), std::string::npos) << m;
#ifdef _WIN32
    EXPECT_NE(m.find("(error 10048)"), std::string::npos) << m;  // WSAEADDRINUSE
#else
    EXPECT_NE(m.find(std::strerror(EADDRINUSE)), std::string::npos) << m;
#endif
}
