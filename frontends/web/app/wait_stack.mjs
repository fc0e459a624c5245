// Lists the functions of a WebAssembly program that can be on the stack while it waits, one name
// a line, for Asyncify to instrument those alone:
//   node wait_stack.mjs PROGRAM.wasm OUTPUT.txt WAIT_IMPORT...
// PROGRAM.wasm is a link of the program with its function names kept. A function can be on the
// stack during a wait when it calls a waiting import, or a function that can be; through a
// function pointer it can reach any function of the table whose type is the pointer's (the
// engine refuses any other), and an emscripten invoke_* import (a call under a catch) reaches
// the table's functions of any type. The list is therefore whole whatever new path to a wait
// the program grows. A name may stand for more than one function (see listed()), which only
// instruments a little more.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

function reader(bytes) {
  let at = 0;
  const r = {
    get at() { return at; },
    set at(v) { at = v; },
    byte: () => bytes[at++],
    u32() {
      let value = 0;
      let shift = 0;
      for (;;) {
        const b = bytes[at++];
        value += (b & 0x7f) * 2 ** shift;
        shift += 7;
        if (b < 0x80) return value;
      }
    },
    skipLeb() { while (bytes[at++] & 0x80); },
    skip(n) { at += n; },
    name() {
      const n = r.u32();
      const text = new TextDecoder().decode(bytes.subarray(at, at + n));
      at += n;
      return text;
    },
  };
  return r;
}

const BLOCK_TYPES = new Set([0x40, 0x7f, 0x7e, 0x7d, 0x7c, 0x7b, 0x70, 0x6f]);

// The calls of one function body: direct callees and the types of its indirect calls.
function scanBody(r, end, calls) {
  const locals = r.u32();
  for (let i = 0; i < locals; ++i) {
    r.u32();
    r.byte();
  }
  while (r.at < end) {
    const op = r.byte();
    if (op === 0x02 || op === 0x03 || op === 0x04) {
      if (!BLOCK_TYPES.has(r.byte())) {
        r.at -= 1;
        r.skipLeb();
      }
    } else if (op === 0x0c || op === 0x0d || (op >= 0x20 && op <= 0x26) || op === 0x41 || op === 0x42) {
      r.skipLeb();
    } else if (op === 0x0e) {
      const n = r.u32();
      for (let i = 0; i <= n; ++i) r.skipLeb();
    } else if (op === 0x10 || op === 0x12) {
      calls.direct.push(r.u32());
    } else if (op === 0x11 || op === 0x13) {
      calls.indirect.push(r.u32());
      r.skipLeb();
    } else if (op === 0x1c) {
      const n = r.u32();
      r.skip(n);
    } else if (op >= 0x28 && op <= 0x3e) {
      r.skipLeb();
      r.skipLeb();
    } else if (op === 0x3f || op === 0x40 || op === 0xd0) {
      r.byte();
    } else if (op === 0x43) {
      r.skip(4);
    } else if (op === 0x44) {
      r.skip(8);
    } else if (op === 0xd2) {
      calls.taken.push(r.u32());
    } else if (op === 0xfc) {
      const sub = r.u32();
      const immediates = [0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 1, 1][sub];
      if (immediates === undefined) throw new Error(`unknown instruction 0xfc ${sub}`);
      for (let i = 0; i < immediates; ++i) r.skipLeb();
    } else if (op > 0xd2 || (op >= 0x14 && op <= 0x19) || (op >= 0x06 && op <= 0x0a) || (op >= 0x1d && op <= 0x1f)) {
      throw new Error(`instruction 0x${op.toString(16)} is not understood here`);
    }
  }
}

// A constant expression (an offset): only its end is wanted.
function skipExpression(r) {
  for (;;) {
    const op = r.byte();
    if (op === 0x0b) return;
    if (op === 0x41 || op === 0x42 || op === 0x23 || op === 0xd2) r.skipLeb();
    else if (op !== 0xd0 && op !== 0xd1) throw new Error(`constant instruction 0x${op.toString(16)} is not understood here`);
    else if (op === 0xd0) r.byte();
  }
}

export function parseProgram(bytes) {
  const r = reader(bytes);
  if (bytes.length < 8 || bytes.readUInt32LE(0) !== 0x6d736100) throw new Error('not a WebAssembly program');
  r.at = 8;
  const types = [];
  const imports = [];      // the names of the imported functions, by index
  const functionTypes = []; // by function index, imports first
  const bodies = [];
  const table = new Set();
  const names = new Map();
  while (r.at < bytes.length) {
    const id = r.byte();
    const size = r.u32();
    const end = r.at + size;
    if (id === 1) {
      for (let n = r.u32(); n > 0; --n) {
        if (r.byte() !== 0x60) throw new Error('a type that is not a function type');
        const params = r.u32();
        r.skip(params);
        const results = r.u32();
        r.skip(results);
        types.push(bytes.subarray(r.at - results - 1 - params - 1, r.at).join(','));
      }
    } else if (id === 2) {
      for (let n = r.u32(); n > 0; --n) {
        const module = r.name();
        const field = r.name();
        const kind = r.byte();
        if (kind === 0) {
          imports.push(`${module}.${field}`);
          functionTypes.push(r.u32());
        } else if (kind === 1) {
          r.byte();
          const flags = r.u32();
          r.u32();
          if (flags & 1) r.u32();
        } else if (kind === 2) {
          const flags = r.u32();
          r.u32();
          if (flags & 1) r.u32();
        } else if (kind === 3) {
          r.byte();
          r.byte();
        } else {
          throw new Error(`import kind ${kind} is not understood here`);
        }
      }
    } else if (id === 3) {
      for (let n = r.u32(); n > 0; --n) functionTypes.push(r.u32());
    } else if (id === 9) {
      for (let n = r.u32(); n > 0; --n) {
        const flags = r.u32();
        if (flags > 3) throw new Error(`element segment form ${flags} is not understood here`);
        if (flags === 2) r.u32();
        if (flags === 0 || flags === 2) skipExpression(r);
        if (flags !== 0) r.byte();
        for (let k = r.u32(); k > 0; --k) table.add(r.u32());
      }
    } else if (id === 10) {
      for (let n = r.u32(); n > 0; --n) {
        const length = r.u32();
        const bodyEnd = r.at + length;
        const calls = { direct: [], indirect: [], taken: [] };
        scanBody(r, bodyEnd, calls);
        for (const f of calls.taken) table.add(f);
        bodies.push(calls);
        r.at = bodyEnd;
      }
    } else if (id === 0 && r.name() === 'name') {
      while (r.at < end) {
        const sub = r.byte();
        const subEnd = r.u32() + r.at;
        if (sub === 1) {
          for (let k = r.u32(); k > 0; --k) {
            const index = r.u32();
            names.set(index, r.name());
          }
        }
        r.at = subEnd;
      }
    }
    r.at = end;
  }
  return { types, imports, functionTypes, bodies, table, names };
}

// The functions (by index) that can be on the stack while one of the imports named `waits` runs.
export function waitingFunctions(program, waits) {
  const { types, imports, functionTypes, bodies, table, names } = program;
  const typeName = (index) => types[index];
  const byType = new Map();
  for (const f of table) {
    const t = typeName(functionTypes[f]);
    if (!byType.has(t)) byType.set(t, []);
    byType.get(t).push(f);
  }
  // The link minifies the imports' own names; the name section keeps what the program calls them.
  const field = (f) => names.get(f) ?? imports[f].slice(imports[f].indexOf('.') + 1);
  const waiting = new Set();
  imports.forEach((_, f) => { if (waits.includes(field(f))) waiting.add(f); });
  if (waiting.size !== waits.length) {
    const found = [...waiting].map(field);
    throw new Error(`waiting imports not in the program: ${waits.filter((w) => !found.includes(w)).join(', ')}`);
  }
  const invokes = new Set();
  imports.forEach((_, f) => { if (field(f).startsWith('invoke_')) invokes.add(f); });
  // Who calls whom, backwards, to spread "can be waiting" from the imports to their callers.
  const callers = new Map();
  const edge = (from, to) => {
    if (!callers.has(to)) callers.set(to, new Set());
    callers.get(to).add(from);
  };
  const ANY_TABLE_FUNCTION = -1;
  bodies.forEach((calls, k) => {
    const f = imports.length + k;
    for (const g of calls.direct) {
      if (invokes.has(g)) edge(f, ANY_TABLE_FUNCTION);
      else edge(f, g);
    }
    for (const t of calls.indirect) for (const g of byType.get(typeName(t)) || []) edge(f, g);
  });
  const pending = [...waiting];
  const reach = (g) => {
    for (const f of callers.get(g) || []) {
      if (waiting.has(f)) continue;
      waiting.add(f);
      pending.push(f);
    }
  };
  let anyTableReached = false;
  while (pending.length > 0) {
    const g = pending.pop();
    reach(g);
    if (!anyTableReached && table.has(g)) {
      anyTableReached = true;
      reach(ANY_TABLE_FUNCTION);
    }
  }
  return [...waiting].filter((f) => f >= imports.length);
}

// A name as emcc's lists take it: emcc reads '?' as a comma, '.' as a space and '#' as '&', and
// a '*' matches anything, which stands in for the characters it cannot say.
function listed(name) {
  return name.replace(/[.#?*]/g, '*').replace(/,/g, '?');
}

function main([input, output, ...waits]) {
  const program = parseProgram(fs.readFileSync(input));
  if (program.names.size === 0) throw new Error(`${input}: no function names (link it with --profiling-funcs)`);
  const functions = waitingFunctions(program, waits);
  const names = new Set();
  for (const f of functions) {
    const name = program.names.get(f);
    if (name === undefined) throw new Error(`${input}: function ${f} has no name`);
    names.add(listed(name));
  }
  if (!names.has('main') && !names.has('__main_argc_argv') && !names.has('__original_main')) {
    throw new Error(`${input}: main is not among the functions that wait`);
  }
  fs.writeFileSync(output, [...names].sort().join('\n') + '\n');
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    main(process.argv.slice(2));
  } catch (e) {
    console.error(`wait_stack.mjs: ${e.message}`);
    process.exit(1);
  }
}
