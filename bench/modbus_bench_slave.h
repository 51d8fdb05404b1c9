#pragma once
// The benchmarks' Modbus TCP slave: libmodbus's own server in a child process
// on loopback, serving holding registers 0..999 (register i holds i).
#include <modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// Serves holding registers 0..999 to one master at a time, for ever.
[[noreturn]] inline void serve(int port_pipe) {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", 0);
    modbus_mapping_t* map = modbus_mapping_new(0, 0, 1000, 0);
    for (int i = 0; i < 1000; ++i) map->tab_registers[i] = static_cast<uint16_t>(i);
    int server = modbus_tcp_listen(ctx, 1);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t port = ntohs(a.sin_port);
    (void)!write(port_pipe, &port, sizeof port);
    close(port_pipe);
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        const int client = modbus_tcp_accept(ctx, &server);
        if (client == -1) continue;
        for (;;) {
            const int rc = modbus_receive(ctx, query);
            if (rc > 0) modbus_reply(ctx, query, rc, map);
            else if (rc == -1) break;
        }
        close(client);
    }
}

