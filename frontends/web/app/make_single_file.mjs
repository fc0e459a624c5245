// Writes the whole game as one HTML file that plays when opened from disk:
//   node make_single_file.mjs SITE OUTPUT
// The page's scripts are put inline, the WebAssembly programs as base64 before them (page.js hands
// the game's to the runtime instead of fetching vormix.wasm; page_sound.js takes the speaker's and
// the audio thread's script from there) and the runtime, vormix.js, after them. The
// manifest and service worker, which a file cannot use, are left out; the icon is put inline.
import fs from 'node:fs';
import path from 'node:path';

function inlineScript(text) {
  return '<script>' + text.replace(/<\/script/gi, '<\\/script') + '</script>';
}

function main([site, output]) {
  const read = (name) => fs.readFileSync(path.join(site, name));
  let html = read('index.html').toString('utf8');
  const scripts = /<script src="([\w.-]+\.js)"><\/script>/g;
  if (!scripts.test(html)) throw new Error('index.html: no scripts to put inline');
  html = html.replace(/<link rel="(manifest|apple-touch-icon)"[^>]*>\n?/g, '');
  html = html.replace(/<link rel="icon"[^>]*>/, () => `<link rel="icon" href="data:image/png;base64,${read('icon-48.png').toString('base64')}">`);
  let first = true;
  html = html.replace(scripts, (_, name) => {
    const wasm = first
      ? inlineScript(`window.VORMIX_WASM = '${read('vormix.wasm').toString('base64')}';\n` +
          `window.VORMIX_SPEAKER_WASM = '${read('speaker.wasm').toString('base64')}';\n` +
          `window.VORMIX_SPEAKER_WORKLET = ${JSON.stringify(read('speaker_worklet.js').toString('utf8'))};`) + '\n'
      : '';
    first = false;
    return wasm + inlineScript(read(name).toString('utf8'));
  });
  html = html.replace('</body>', () => inlineScript(read('vormix.js').toString('utf8')) + '\n</body>');
  fs.writeFileSync(output, html);
}

main(process.argv.slice(2));
