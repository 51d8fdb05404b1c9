// A bare libmodbus master, the reference of poller_bench: reads 10 holding
// registers at a time, walking the addresses as the benchmark's rules do, as
// fast as the slave answers, for the given time. Prints the number of answers.
//   modbus_read_loop PORT MILLISECONDS
#include <modbus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: modbus_read_loop PORT MILLISECONDS\n");
        return 2;
    }
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", std::atoi(argv[1]));
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "cannot connect\n");
        return 1;
    }
    modbus_set_slave(ctx, 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
    uint16_t regs[10];
    long answers = 0, failures = 0;
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        if (modbus_read_registers(ctx, (i * 10) % 990, 10, regs) == 10)
            ++answers;
        else
            ++failures;
    }
    std::printf("%ld %ld\n", answers, failures);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
