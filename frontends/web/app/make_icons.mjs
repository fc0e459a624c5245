// Writes the page's icons as PNG files from the hero's pixels, as hero_pixels.cpp (built for
// node) prints them, and the web app manifest that names them:
//   node make_icons.mjs HERO_PIXELS_JS OUTDIR
// Each icon is the hero scaled by a whole number, centred; "maskable" ones stand on the page's
// black inside the safe zone a launcher may crop to, the others on a transparent ground.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const BLACK = 0xff000000;
// [file, side, fraction of the side the hero may fill, ground (0xAARRGGBB), manifest purpose]
const ICONS = [
  ['icon-48.png', 48, 1, 0, 'any'], ['icon-96.png', 96, 1, 0, 'any'], ['icon-144.png', 144, 1, 0, 'any'],
  ['icon-192.png', 192, 1, 0, 'any'], ['icon-512.png', 512, 1, 0, 'any'],
  ['icon-maskable-192.png', 192, 0.7, BLACK, 'maskable'], ['icon-maskable-512.png', 512, 0.7, BLACK, 'maskable'],
  ['apple-touch-icon.png', 180, 0.8, BLACK, null],  // named by the page, for browsers that ignore manifests
];

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An indexed PNG: the hero has a few colours, so each pixel takes the fewest bits that number
// them, with the palette's alpha in tRNS.
function png(side, argbAt) {
  const palette = [];
  const index = new Map();
  const pixels = new Uint8Array(side * side);
  for (let y = 0; y < side; ++y) {
    for (let x = 0; x < side; ++x) {
      const p = argbAt(x, y) >>> 0;
      if (!index.has(p)) {
        index.set(p, palette.length);
        palette.push(p);
      }
      pixels[y * side + x] = index.get(p);
    }
  }
  if (palette.length > 256) throw new Error(`${palette.length} colours: too many for an indexed PNG`);
  const depth = [1, 2, 4, 8].find((bits) => palette.length <= 1 << bits);
  const stride = Math.ceil((side * depth) / 8);
  const raw = Buffer.alloc(side * (stride + 1));  // each row: filter 0, then the packed indices
  for (let y = 0; y < side; ++y) {
    for (let x = 0; x < side; ++x) {
      const bit = x * depth;
      raw[y * (stride + 1) + 1 + (bit >> 3)] |= pixels[y * side + x] << (8 - depth - (bit & 7));
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([depth, 3, 0, 0, 0], 8);  // indexed colour, deflate, no interlace
  const colours = Buffer.from(palette.flatMap((p) => [(p >>> 16) & 0xff, (p >>> 8) & 0xff, p & 0xff]));
  const alpha = Buffer.from(palette.map((p) => p >>> 24));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('PLTE', colours), chunk('tRNS', alpha), chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0))]);
}

function main([pixelsProgram, outDir]) {
  const rows = execFileSync(process.execPath, [pixelsProgram], { encoding: 'utf8' }).trim().split('\n').map((l) => l.trim().split(/\s+/).map((w) => parseInt(w, 16) >>> 0));
  const size = rows.length;
  if (size === 0 || rows.some((r) => r.length !== size)) throw new Error(`${pixelsProgram}: not a square of pixels`);
  fs.mkdirSync(outDir, { recursive: true });
  for (const [name, side, fill, ground] of ICONS) {
    const scale = Math.max(1, Math.floor((side * fill) / size));
    const margin = Math.floor((side - size * scale) / 2);
    const at = (x, y) => {
      const sx = Math.floor((x - margin) / scale);
      const sy = Math.floor((y - margin) / scale);
      const p = sx >= 0 && sy >= 0 && sx < size && sy < size ? rows[sy][sx] : 0;
      return p >>> 24 ? p : ground;
    };
    fs.writeFileSync(path.join(outDir, name), png(side, at));
  }
  const manifest = {
    name: 'VORMIX MAN',
    short_name: 'VORMIX MAN',
    description: 'A maze chase for one or two players, as it ran on a PC with EGA graphics.',
    start_url: './',
    scope: './',
    display: 'standalone',
    background_color: '#000000',
    theme_color: '#000000',
    icons: ICONS.filter((i) => i[4]).map(([src, side, , , purpose]) => ({ src, sizes: `${side}x${side}`, type: 'image/png', purpose })),
  };
  fs.writeFileSync(path.join(outDir, 'manifest.webmanifest'), JSON.stringify(manifest) + '\n');
}

main(process.argv.slice(2));
