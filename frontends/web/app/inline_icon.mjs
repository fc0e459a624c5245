// Puts the page's icon inline, as a data: URL:  node inline_icon.mjs PAGE ICON OUTPUT
import fs from 'node:fs';

const [page, icon, output] = process.argv.slice(2);
const html = fs.readFileSync(page, 'utf8');
const link = /<link rel="icon" href="[^"]*"/;
if (!link.test(html)) throw new Error(`${page}: no icon link`);
const url = `data:image/png;base64,${fs.readFileSync(icon).toString('base64')}`;
fs.writeFileSync(output, html.replace(link, () => `<link rel="icon" href="${url}"`));
