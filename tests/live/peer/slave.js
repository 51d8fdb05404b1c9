// A Modbus TCP slave for the live test's tests: modbus-serial's ServerTCP on
// loopback, serving the tables of a JSON file. Addresses past a table's end
// answer the exception ILLEGAL DATA ADDRESS. Every write is printed as one line.
//   node slave.js DATA.json [PORT]      (PORT 0 or missing: any free port)
// Prints "LISTENING <port>" once it accepts connections.
"use strict";
const fs = require("fs");
const ModbusRTU = require("modbus-serial");

const data = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const tables = {
    holding: data.holding || [],
    input: data.input || [],
    coils: data.coils || [],
    discrete: data.discrete || [],
};

function get(table, addr) {
    if (addr >= table.length) {
        const e = new Error("illegal data address " + addr);
        e.modbusErrorCode = 0x02;
        throw e;
    }
    return table[addr];
}

function set(table, addr, value) {
    get(table, addr);
    table[addr] = value;
}

const vector = {
    getHoldingRegister: (addr) => get(tables.holding, addr),
    getInputRegister: (addr) => get(tables.input, addr),
    getCoil: (addr) => Boolean(get(tables.coils, addr)),
    getDiscreteInput: (addr) => Boolean(get(tables.discrete, addr)),
    setRegister: (addr, value) => {
        set(tables.holding, addr, value);
        console.log("WRITE register " + addr + " " + value);
    },
    setCoil: (addr, value) => {
        set(tables.coils, addr, value ? 1 : 0);
        console.log("WRITE coil " + addr + " " + (value ? 1 : 0));
    },
};

// ServerTCP takes port 0 for "the default port 502", so a free port is found
// first; a port taken in between is tried again with another.
const net = require("net");
let attempts = 0;
function start(port) {
    const server = new ModbusRTU.ServerTCP(vector, {
        host: "127.0.0.1",
        port: port,
        unitID: 255, // answer every unit id
    });
    server.on("initialized", () => console.log("LISTENING " + port));
    server.on("serverError", (e) => {
        if (!fixedPort && ++attempts < 5) return pickAndStart();
        console.error("slave: " + e.message);
        process.exit(1);
    });
    server.on("socketError", () => {});
}
function pickAndStart() {
    const probe = net.createServer();
    probe.listen(0, "127.0.0.1", () => {
        const port = probe.address().port;
        probe.close(() => start(port));
    });
}
const fixedPort = Number(process.argv[3] || 0);
if (fixedPort) start(fixedPort);
else pickAndStart();
process.on("SIGTERM", () => process.exit(0));
