#pragma once
// The live benchmarks' Modbus TCP slave (libmodbus's own server in a child
// process on loopback, serving holding registers 0..999, register i holding i)
// and the rules and variables they poll it with.
#include <modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "live/live_poller.h"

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


// `count` read rules of 10 registers each at `poll_ms`, spread over the
// slave's table and the input area, and 100 UInt16 variables over them.
inline quorvel::live::LiveSetup bench_setup(const quorvel::StringTable& texts, std::uint16_t port, int count,
                                            const char* poll_ms) {
    quorvel::ModbusRules rules;
    for (int i = 0; i < count; ++i) {
        quorvel::ModbusReadRule r;
        r.IP_Address = "127.0.0.1";
        r.Port = std::to_string(port);
        r.Slave_ID = "1";
        r.Type = "Holding Register";
        r.Address = std::to_string((i * 10) % 990);
        r.NPoint = "10";
        r.PollTime = poll_ms;
        r.MaxError = "0";
        r.Position = std::to_string((i * 20) % 1480);
        r.Bit = "0";
        r.Swap = "N";
        r.SwapWord = "N";
        rules.Read.push_back(r);
    }
    std::vector<quorvel::OpcUaVariable> vars;
    for (int i = 0; i < 100; ++i) {
        quorvel::OpcUaVariable v;
        v.Type = "UInt16";
        v.Position = std::to_string(i * 2);
        v.Length = "2";
        v.Name = "V" + std::to_string(i);
        vars.push_back(v);
    }
    return quorvel::live::make_setup(rules, vars, texts);
}
