// Writes the page as it is served:  node make_index.mjs PAGE ICON SCRIPTS OUTPUT
// The icon is put inline as a data: URL, and each script the page names, from the folder
// SCRIPTS (where they are minified), inline in its place: one script element each, as before,
// which names its file in data-src. The style sheet loses its comments and spare white space.
import fs from 'node:fs';
import path from 'node:path';

const [page, icon, scripts, output] = process.argv.slice(2);
let html = fs.readFileSync(page, 'utf8');
const link = /<link rel="icon" href="[^"]*"/;
if (!link.test(html)) throw new Error(`${page}: no icon link`);
const url = `data:image/png;base64,${fs.readFileSync(icon).toString('base64')}`;
html = html.replace(link, () => `<link rel="icon" href="${url}"`);
html = html.replace(/<script src="([\w.-]+\.js)"><\/script>/g, (_, name) => {
  const text = fs.readFileSync(path.join(scripts, name), 'utf8').trim();
  return `<script data-src="${name}">` + text.replace(/<\/script/gi, '<\\/script') + '</script>';
});
html = html.replace(/<style>([\s\S]*?)<\/style>/, (_, css) => '<style>' + css.replace(/\/\*[\s\S]*?\*\//g, '')
  .replace(/\s+/g, ' ').replace(/ ?([{};,>]) ?/g, '$1').trim() + '</style>');
fs.writeFileSync(output, html);
