// The search below the prompt under node against the native program: from
// the prompt's first bytes on a pipe (the line is waiting there already) to
// the end of the run, for N = 8192, seven runs each, medians.
//   node bench/wasm/node-search.mjs build-wasm/velta.js build/velta
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

function timeRun(command, args, dir) {
  return new Promise((resolve) => {
    const child = spawn(command, args, { cwd: dir, stdio: ['pipe', 'pipe', 'inherit'] });
    let firstBytes = null;
    child.stdout.on('data', () => {
      if (firstBytes === null) firstBytes = process.hrtime.bigint();
    });
    child.on('exit', () => resolve(Number(process.hrtime.bigint() - firstBytes) / 1e6));
    child.stdin.end('8192\n');
  });
}

async function median(command, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velta-bench-'));
  const times = [];
  for (let run = 0; run < 7; ++run) times.push(await timeRun(command, args, dir));
  fs.rmSync(dir, { recursive: true, force: true });
  times.sort((a, b) => a - b);
  return times[3];
}

const wasm = await median(process.execPath, [path.resolve(process.argv[2])]);
const native = await median(path.resolve(process.argv[3]), []);
console.log(`node ${wasm.toFixed(1)} ms, native ${native.toFixed(1)} ms, ratio ${(wasm / native).toFixed(2)}`);
