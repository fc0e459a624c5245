// Writes the names Closure must leave alone in emscripten's runtime:
//   node page_externs.mjs OUTPUT LIBRARY.js...
// The libraries call the page (Module.page) and read and make its objects, whose properties
// Closure would otherwise rename: every name a library puts after a dot or before a colon is
// declared as a property of every object. A few more names than needed only rename a little less.
import fs from 'node:fs';

const [output, ...libraries] = process.argv.slice(2);
const names = new Set();
for (const library of libraries) {
  const text = fs.readFileSync(library, 'utf8').replace(/\/\/.*$/gm, '').replace(/\/\*[\s\S]*?\*\//g, '');
  for (const [, name] of text.matchAll(/\.\s*([A-Za-z_$][\w$]*)/g)) names.add(name);
  for (const [, name] of text.matchAll(/([A-Za-z_$][\w$]*)\s*:/g)) names.add(name);
}
const lines = [...names].sort().map((name) => `Object.prototype.${name};`);
fs.writeFileSync(output, `/** @externs */\n${lines.join('\n')}\n`);
