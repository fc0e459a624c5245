// The list of functions Asyncify instruments (app/wait_stack.mjs): a small program, assembled by
// binaryen's wasm-as, with every way a function can come to be under a wait, and the ways it
// cannot; and the page's own program.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { parseProgram, waitingFunctions } from '../app/wait_stack.mjs';
import { repo, temporaryDirectory } from './support.mjs';

// The waiting import is "wait". Called through the table: by type (ii) only the table's
// functions of that type, and through invoke_vi any of them.
const PROGRAM = `
(module
  (type $v (func))
  (type $ii (func (param i32) (result i32)))
  (import "env" "wait" (func $wait))
  (import "env" "draw" (func $draw))
  (import "env" "invoke_vi" (func $invoke_vi (param i32 i32)))
  (table 4 funcref)
  (elem (i32.const 1) $waits_by_pointer $plain_by_pointer $plain_void)
  (func $main (call $run) (call $paint))
  (func $run (call $step) (drop (call_indirect (type $ii) (i32.const 0) (i32.const 1))))
  (func $step (block (br_if 0 (i32.const 1)) (call $wait)))
  (func $paint (call $draw) (drop (call_indirect (type $ii) (i32.const 2) (i32.const 2))))
  (func $waits_by_pointer (param i32) (result i32) (call $step) (local.get 0))
  (func $plain_by_pointer (param i32) (result i32) (local.get 0))
  (func $plain_void (call $draw))
  (func $void_pointer_caller (call_indirect (type $v) (i32.const 3)))
  (func $catching (call $invoke_vi (i32.const 1) (i32.const 0)))
  (func $unreached (call $draw))
)`;

function assemble(text) {
  const dir = temporaryDirectory('vormix-wait-stack-');
  const source = path.join(dir, 'program.wat');
  const binary = path.join(dir, 'program.wasm');
  fs.writeFileSync(source, text);
  const result = spawnSync('wasm-as', ['-g', '--enable-reference-types', source, '-o', binary], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  const bytes = fs.readFileSync(binary);
  fs.rmSync(dir, { recursive: true, force: true });
  return bytes;
}

test('the functions that can be under a wait, through calls, pointers and invoke_*', () => {
  const program = parseProgram(assemble(PROGRAM));
  const names = waitingFunctions(program, ['wait']).map((f) => program.names.get(f)).sort();
  // $void_pointer_caller calls through a pointer whose type no waiting function has; $paint's
  // pointer of type (ii) may reach $waits_by_pointer, so it is in, and so is $main twice over.
  assert.deepEqual(names, ['catching', 'main', 'paint', 'run', 'step', 'waits_by_pointer']);
});

test('a waiting import the program lacks is an error, not an empty list', () => {
  const program = parseProgram(assemble(PROGRAM));
  assert.throws(() => waitingFunctions(program, ['wait', 'sleep']), /waiting imports not in the program: sleep/);
});

test('the page\'s program: its waits come from main through the host', () => {
  const list = path.join(repo, 'build/web/frontends/web/wait_stack.txt');
  const names = fs.readFileSync(list, 'utf8').trim().split('\n');
  for (const name of ['main', 'vormix::frontend::WebHost::before_advance(vormix::platform::Machine&? unsigned long long)',
    'vormix::run_cycle(vormix::Program&)']) {
    assert.ok(names.includes(name), `${name} is not in ${list}`);
  }
});
