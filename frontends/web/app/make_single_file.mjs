// Writes the whole game as one HTML file that plays when opened from disk:
//   node make_single_file.mjs SITE OUTPUT
// The page (whose scripts are inline already) gets the WebAssembly programs as base64 before its
// scripts (page.js hands the game's to the runtime instead of fetching vormix.wasm; page_sound.js
// takes the speaker's and the audio thread's script from there) and the runtime, vormix.js,
// after them. The manifest, the preloads and the service worker, which a file cannot use, are
// left out.
import fs from 'node:fs';
import path from 'node:path';

function inlineScript(text) {
  return '<script>' + text.replace(/<\/script/gi, '<\\/script') + '</script>';
}

function main([site, output]) {
  const read = (name) => fs.readFileSync(path.join(site, name));
  let html = read('index.html').toString('utf8');
  html = html.replace(/<link rel="(manifest|apple-touch-icon|preload)"[^>]*>\n?/g, '');
  const first = html.indexOf('<script');
  if (first < 0) throw new Error('index.html: no scripts');
  const wasm = inlineScript(`window.VORMIX_WASM = '${read('vormix.wasm').toString('base64')}';\n` +
    `window.VORMIX_SPEAKER_WASM = '${read('speaker.wasm').toString('base64')}';\n` +
    `window.VORMIX_SPEAKER_WORKLET = ${JSON.stringify(read('speaker_worklet.js').toString('utf8'))};`) + '\n';
  html = html.slice(0, first) + wasm + html.slice(first);
  html = html.replace('</body>', () => inlineScript(read('vormix.js').toString('utf8')) + '\n</body>');
  fs.writeFileSync(output, html);
}

main(process.argv.slice(2));
