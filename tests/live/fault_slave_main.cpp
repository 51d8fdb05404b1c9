// The misbehaving slave of fault_slave.h as a program, for trying the CLI by
// hand or from a script:  quorvel-fault-slave FAULT   (prints "LISTENING <port>",
// serves until killed).
#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>

#include "fault_slave.h"

using quorvel::testing::Fault;

// Starts the one FaultSlave whose name in the table equals the single argument exactly. No
// argument, extra arguments or an unknown name all fall through to the usage text on stderr and
// exit code 2. When the slave reports port 0, the program exits 1. Otherwise it prints the port
// line, flushed by std::endl so that a script reading the pipe sees it at once. It then blocks
// SIGTERM and SIGINT in the main thread and waits in sigwait for one of them before returning 0.
int main(int argc, char** argv) {
    static const std::pair<const char*, Fault> names[] = {
        {"none", Fault::None},
        {"silent", Fault::Silent},
        {"trickle", Fault::Trickle},
        {"wrong-unit", Fault::WrongUnit},
        {"wrong-transaction", Fault::WrongTransaction},
        {"protocol-one", Fault::ProtocolOne},
        {"length-max", Fault::LengthMax},
        {"length-zero", Fault::LengthZero},
        {"length-short", Fault::LengthShort},
        {"wrong-function", Fault::WrongFunction},
        {"wrong-byte-count", Fault::WrongByteCount},
        {"wrong-echo-address", Fault::WrongEchoAddress},
        {"wrong-echo-value", Fault::WrongEchoValue},
        {"exception-zero", Fault::ExceptionZero},
    };
    for (const auto& [name, fault] : names) {
        if (argc != 2 || std::strcmp(argv[1], name) != 0) continue;
        quorvel::testing::FaultSlave slave(fault);
        if (slave.port() == 0) return 1;
        std::cout << "LISTENING " << slave.port() << std::endl;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        int sig = 0;
        sigwait(&set, &sig);
        return 0;
    }
    std::cerr << "usage: quorvel-fault-slave FAULT  (none, silent, trickle, wrong-unit, wrong-transaction, "
                 "protocol-one, length-max, length-zero, length-short, wrong-function, wrong-byte-count, "
                 "wrong-echo-address, wrong-echo-value, exception-zero)\n";
    return 2;
}
