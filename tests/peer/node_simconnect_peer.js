'use strict';
// An independent SimConnect client, node-simconnect, against the stand-in
// simulator: it opens with a newer simulator's protocol, reads the Open
// answer and an 8.33 kHz COM frequency that only a frequency in Hz or kHz can
// carry, and sees the stand-in refuse a protocol its persona does not take.
//
// Usage: node node_simconnect_peer.js CASE ZELNORA_SIM MODULES_DIR
//   CASE         kittyhawk | sunrise | sunrise-refuses-fsx-sp2
//   ZELNORA_SIM  the stand-in simulator's executable
//   MODULES_DIR  the node_modules folder that holds node-simconnect
// Exits 0 when the case passes, 1 when it fails, 77 when it cannot run here.

const { spawn } = require('child_process');
const net = require('net');
const path = require('path');
const readline = require('readline');

const kSkip = 77;
// Generous: a deadline only fires when something is broken.
const kStepTimeoutMs = 30000;
// 118.005 MHz, an 8.33 kHz channel: a BCD16 frequency (two decimals) cannot hold it.
const kChannel = { mhz: '118.005', hz: 118005000, khz: 118005 };

const [caseName, simProgram, modulesDir] = process.argv.slice(2);
if (!caseName || !simProgram || !modulesDir) {
  console.error('usage: node node_simconnect_peer.js CASE ZELNORA_SIM MODULES_DIR');
  process.exit(2);
}

let simconnect;
try {
  simconnect = require(path.join(path.resolve(modulesDir), 'node-simconnect'));
} catch (error) {
  console.log(`SKIP: node-simconnect is not installed in ${modulesDir} (${error.code || error.message}): ` +
              'run scripts/setup.sh, which installs it with npm ci from tests/peer/package-lock.json');
  process.exit(kSkip);
}

class Failure extends Error {}

function check(condition, message) {
  if (!condition) throw new Failure(message);
}

// `promise`, or a rejection naming `what` once the step's deadline passes.
function withDeadline(promise, what) {
  let timer;
  const deadline = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Failure(`timed out after ${kStepTimeoutMs} ms: ${what}`)), kStepTimeoutMs);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// The stand-in as a process on loopback, and its control channel.
class StandIn {
  constructor(persona) {
    this.persona = persona;
    this.errors = [];
    this.process = spawn(simProgram,
                         ['--as', persona, '--port', '0', '--control-port', '0', '--no-stdin'],
                         { stdio: ['ignore', 'pipe', 'pipe'] });
    readline.createInterface({ input: this.process.stderr }).on('line', line => this.errors.push(line));
    this.exited = new Promise(resolve => this.process.on('exit', (code, signal) => resolve({ code, signal })));
  }

  // Waits for both "... port N" lines, then opens the control channel.
  async start() {
    const ports = {};
    const lines = readline.createInterface({ input: this.process.stdout });
    await withDeadline(new Promise((resolve, reject) => {
      this.process.on('error', reject);
      this.exited.then(({ code, signal }) => reject(new Failure(
          `zelnora-sim --as ${this.persona} ended before it printed its ports (status ${code}, signal ${signal})`)));
      lines.on('line', line => {
        const match = /^(simconnect|control) port (\d+)$/.exec(line);
        if (match) ports[match[1]] = Number(match[2]);
        if (ports.simconnect && ports.control) resolve();
      });
    }), `the ports of zelnora-sim --as ${this.persona}`);
    this.port = ports.simconnect;
    this.control = await ControlChannel.connect(ports.control);
  }

  async stop() {
    if (this.control) this.control.close();
    if (this.process.exitCode === null && this.process.signalCode === null) this.process.kill('SIGTERM');
    const { code, signal } = await withDeadline(this.exited, 'the end of zelnora-sim');
    check(code === 0 || signal === 'SIGTERM', `zelnora-sim ended with status ${code}, signal ${signal}`);
  }
}

// One command at a time: its answer is every line up to the one that starts with ok or error.
class ControlChannel {
  static connect(port) {
    return withDeadline(new Promise((resolve, reject) => {
      const socket = net.connect(port, '127.0.0.1');
      socket.once('error', reject);
      socket.once('connect', () => resolve(new ControlChannel(socket)));
    }), `the control channel on port ${port}`);
  }

  constructor(socket) {
    this.socket = socket;
    this.pending = null;
    readline.createInterface({ input: socket }).on('line', line => {
      if (!this.pending) return;
      this.pending.lines.push(line);
      if (/^(ok|error)\b/.test(line)) {
        const { resolve, lines } = this.pending;
        this.pending = null;
        resolve(lines);
      }
    });
  }

  // The final line of the answer to `line`.
  async command(line) {
    check(!this.pending, 'a control command is still waiting for its answer');
    const answer = new Promise(resolve => { this.pending = { resolve, lines: [] }; });
    this.socket.write(`${line}\n`);
    const lines = await withDeadline(answer, `the answer to "${line}"`);
    return lines[lines.length - 1];
  }

  close() { this.socket.destroy(); }
}

function versionText(major, minor, buildMajor, buildMinor) {
  return `${major}.${minor}.${buildMajor}.${buildMinor}`;
}

// Opens with `protocol`, checks the Open answer against the persona, then
// reads COM1's active frequency once, in Hz as FLOAT64 and in kHz as INT32.
async function openAndReadChannel(sim, protocol, persona) {
  check(await sim.control.command(`set COM ACTIVE FREQUENCY:1 ${kChannel.mhz} MHz`) === `ok ${kChannel.mhz}`,
        `the stand-in did not take COM1 = ${kChannel.mhz} MHz`);
  const { recvOpen, handle } = await withDeadline(
      simconnect.open('Zelnora node peer', protocol, { remote: { host: '127.0.0.1', port: sim.port } }),
      `the Open answer over protocol ${protocol}`);
  try {
    const exceptions = [];
    handle.on('exception', e => exceptions.push(`${e.exceptionName} (${e.exception}) for packet ${e.sendId}`));
    check(recvOpen.applicationName === persona.name,
          `Open answered application "${recvOpen.applicationName}", expected "${persona.name}"`);
    const application = versionText(recvOpen.applicationVersionMajor, recvOpen.applicationVersionMinor,
                                     recvOpen.applicationBuildMajor, recvOpen.applicationBuildMinor);
    check(application === persona.version, `Open answered application version ${application}, expected ${persona.version}`);
    const simConnect = versionText(recvOpen.simConnectVersionMajor, recvOpen.simConnectVersionMinor,
                                   recvOpen.simConnectBuildMajor, recvOpen.simConnectBuildMinor);
    check(simConnect === persona.simConnect, `Open answered SimConnect ${simConnect}, expected ${persona.simConnect}`);
    console.log(`Open over protocol ${protocol}: "${recvOpen.applicationName}" ${application}, SimConnect ${simConnect}`);

    const { SimConnectDataType, SimConnectPeriod, SimConnectConstants } = simconnect;
    const definition = 1;
    const request = 7;
    handle.addToDataDefinition(definition, 'COM ACTIVE FREQUENCY:1', 'Hz', SimConnectDataType.FLOAT64);
    handle.addToDataDefinition(definition, 'COM ACTIVE FREQUENCY:1', 'kHz', SimConnectDataType.INT32);
    const data = new Promise((resolve, reject) => {
      handle.on('simObjectData', message => {
        if (message.requestID === request) resolve(message);
      });
      handle.on('exception', e => reject(new Failure(`exception ${e.exceptionName} (${e.exception}) for packet ${e.sendId}`)));
      handle.on('close', () => reject(new Failure('the stand-in closed the link before the data came')));
    });
    handle.requestDataOnSimObject(request, definition, SimConnectConstants.OBJECT_ID_USER, SimConnectPeriod.ONCE);
    const message = await withDeadline(data, 'the COM1 data');
    check(message.defineID === definition, `the data names definition ${message.defineID}, expected ${definition}`);
    const hz = message.data.readFloat64();
    const khz = message.data.readInt32();
    console.log(`COM ACTIVE FREQUENCY:1: ${hz} Hz (FLOAT64), ${khz} kHz (INT32)`);
    check(hz === kChannel.hz, `COM1 read ${hz} Hz, expected exactly ${kChannel.hz}`);
    check(khz === kChannel.khz, `COM1 read ${khz} kHz, expected exactly ${kChannel.khz}`);
    check(exceptions.length === 0, `exceptions: ${exceptions.join(', ')}`);
  } finally {
    handle.close();
  }
}

// Opens with protocol 4 against a persona that does not take it: the
// stand-in answers VERSION_MISMATCH for the Open packet and closes the link.
async function expectRefusal(sim, protocol) {
  const connection = new simconnect.SimConnectConnection('Zelnora node peer', protocol);
  const seen = { exceptions: [], opened: false };
  const closed = new Promise((resolve, reject) => {
    connection.on('exception', e => seen.exceptions.push(e));
    connection.on('open', () => { seen.opened = true; });
    connection.on('error', reject);
    connection.on('close', resolve);
  });
  connection.connect({ host: '127.0.0.1', port: sim.port });
  try {
    await withDeadline(closed, `the stand-in closing a protocol-${protocol} link`);
  } finally {
    // Also stops the library's own Open timer.
    connection.close();
  }
  check(!seen.opened, `the stand-in answered Open over protocol ${protocol}`);
  check(seen.exceptions.length === 1, `expected one exception before the close, saw ${seen.exceptions.length}`);
  const [e] = seen.exceptions;
  check(e.exception === simconnect.SimConnectException.VERSION_MISMATCH,
        `the refusal was ${e.exceptionName} (${e.exception}), expected VERSION_MISMATCH`);
  check(e.sendId === 0, `the refusal names packet ${e.sendId}, expected the Open (packet 0)`);
  console.log(`Open over protocol ${protocol}: ${e.exceptionName}, then the link closed`);
}

const kittyHawk = { name: 'KittyHawk', version: '11.0.282174.999', simConnect: '11.0.62651.3' };
const sunRise = { name: 'SunRise', version: '12.0.282174.999', simConnect: '12.2.282174.999' };

const cases = {
  kittyhawk: { persona: 'msfs2020', run: sim => openAndReadChannel(sim, simconnect.Protocol.KittyHawk, kittyHawk) },
  sunrise: {
    persona: 'msfs2024',
    skip: simconnect.Protocol.SunRise === undefined
              ? 'this node-simconnect has no SunRise protocol (its newer releases need a newer Node.js than ' +
                    "Debian 12's)"
              : null,
    run: sim => openAndReadChannel(sim, simconnect.Protocol.SunRise, sunRise),
  },
  'sunrise-refuses-fsx-sp2': { persona: 'msfs2024', run: sim => expectRefusal(sim, simconnect.Protocol.FSX_SP2) },
};

async function main() {
  const chosen = cases[caseName];
  if (!chosen) {
    console.error(`unknown case "${caseName}": ${Object.keys(cases).join(', ')}`);
    return 2;
  }
  if (chosen.skip) {
    console.log(`SKIP: ${chosen.skip}`);
    return kSkip;
  }
  const sim = new StandIn(chosen.persona);
  try {
    await sim.start();
    await chosen.run(sim);
  } catch (error) {
    console.error(`FAIL (${caseName}, zelnora-sim --as ${chosen.persona}): ${error.message}`);
    if (!(error instanceof Failure)) console.error(error.stack);
    if (sim.errors.length > 0) console.error(`zelnora-sim said:\n  ${sim.errors.join('\n  ')}`);
    await sim.stop().catch(() => {});
    return 1;
  }
  await sim.stop();
  console.log(`PASS (${caseName})`);
  return 0;
}

main().then(status => { process.exitCode = status; });
