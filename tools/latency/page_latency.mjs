// Measures how long the page takes to answer a key, in headless Chromium: from the keydown event's
// time stamp to the first picture put on the canvas that the run without that key never shows.
// A one-player game; the hero sent left along the corridor below the monsters' pen, then turned
// right and left again every 20 display periods, at random phases of the display period. The
// page's own recording, played by latency_reference, gives for each key the pictures of the run
// without it and the game's own delay.
//   node tools/latency/page_latency.mjs [--presses 50] [--per-run 5]
// (after `npm ci` in frontends/web/test; the site from the web preset, latency_reference from
// release-tests, or VORMIX_WEB_SITE and VORMIX_LATENCY_REFERENCE).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { launchBrowser, repo, serve, site, temporaryDirectory } from '../../frontends/web/test/support.mjs';

const PERIOD_MS = 1000 / 60;
const PRESS_GAP = 20;  // display periods between two turns
const reference = process.env.VORMIX_LATENCY_REFERENCE || path.join(repo, 'build/release-tests/tools/latency/latency_reference');

const { values } = parseArgs({ options: { presses: { type: 'string', default: '50' }, 'per-run': { type: 'string', default: '5' } } });
const presses = Number(values.presses);
const perRun = Number(values['per-run']);

// Before the page's own scripts: the keydown time stamps, and a hash of every picture put on the
// canvas with the moment it was put (32-bit FNV-1a over 0xRRGGBB, as latency_reference hashes).
function watch() {
  window.latency = { keys: [], puts: [] };
  addEventListener('keydown', (e) => { if (e.key.startsWith('Arrow')) window.latency.keys.push(e.timeStamp); }, true);
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    const at = performance.now();
    const d = image.data;
    let h = 0x811c9dc5;
    for (let i = 0; i < d.length; i += 4) h = Math.imul(h ^ ((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]), 0x01000193);
    window.latency.puts.push([at, h >>> 0]);
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const status = (page) => page.evaluate(() => vormix.status());

async function waitUntil(page, predicate, timeout = 20000) {
  const until = Date.now() + timeout;
  for (;;) {
    if (predicate(await status(page))) return;
    if (Date.now() > until) throw new Error('page_latency: the game did not get there');
    await sleep(5);
  }
}

// One game: its keydowns and pictures, and what latency_reference makes of its recording.
async function measureRun(browser, url, count, work) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(watch);
  await page.goto(`${url}?seed=7`);
  await waitUntil(page, (s) => s.phase === 1);
  await page.keyboard.press('1');
  await waitUntil(page, (s) => s.phase === 2 && s.heroX === 192);
  await sleep(100);
  await page.keyboard.press('ArrowLeft');
  await waitUntil(page, (s) => s.heroX <= 160);
  for (let i = 0; i < count; ++i) {
    await page.keyboard.press(i % 2 === 0 ? 'ArrowRight' : 'ArrowLeft');
    await sleep(PRESS_GAP * PERIOD_MS + Math.random() * PERIOD_MS);
  }
  await sleep(300);
  const seen = await page.evaluate(() => window.latency);
  await page.evaluate(() => vormix.end());
  await page.waitForFunction(() => vormix.recording() !== '', null, { timeout: 20000 });
  const recording = await page.evaluate(() => vormix.recording());
  await context.close();
  const file = path.join(work, 'page.vrp');
  fs.writeFileSync(file, recording);
  // Its keys: "1", the first turn left, then the measured ones.
  const out = spawnSync(reference, ['--replay', file, '--skip', '2'], { encoding: 'utf8' });
  if (out.status !== 0) throw new Error(`page_latency: latency_reference: ${out.stderr}`);
  const lines = out.stdout.trim().split('\n').map((l) => l.split(' ').map(Number));
  const keys = seen.keys.slice(1);
  if (lines.length !== keys.length) throw new Error(`page_latency: ${keys.length} keydowns, ${lines.length} keys recorded`);
  return keys.map((at, j) => {
    const [, delay, ...hashes] = lines[j];
    // The page goes forward in time: a picture is the run's without the key only if it is that of
    // a period the page has not yet passed (a turn can look like a picture of a moment before).
    let floor = 0;
    const expected = (h) => {
      const i = hashes.indexOf(h, floor);
      if (i >= 0) floor = i;
      return i >= 0;
    };
    // The picture up when the key went must be the reference's, or the reference is not this run's.
    const before = seen.puts.filter(([t]) => t < at).at(-1);
    if (!before || !expected(before[1])) throw new Error('page_latency: the page showed a picture the run never shows');
    const changed = seen.puts.find(([t, h]) => t >= at && !expected(h));
    return changed ? { latencyMs: changed[0] - at, gameMs: delay * PERIOD_MS } : null;
  });
}

function percentile(values, q) {
  const v = [...values].sort((a, b) => a - b);
  return v.length ? v[Math.round(q * (v.length - 1))] : 0;
}

const work = temporaryDirectory('vormix-page-latency-');
const server = await serve(site);
const browser = await launchBrowser();
const results = [];
try {
  for (let done = 0; done < presses; done += perRun) results.push(...(await measureRun(browser, server.url, Math.min(perRun, presses - done), work)));
} finally {
  await browser.close();
  await server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
const found = results.filter(Boolean);
const latency = found.map((r) => r.latencyMs);
const game = found.map((r) => r.gameMs);
const port = found.map((r) => r.latencyMs - r.gameMs);
console.log(`presses measured: ${found.length} (no answer found: ${results.length - found.length})`);
console.log(`keydown to the first changed canvas picture: median ${percentile(latency, 0.5).toFixed(1)} ms, ` +
  `95th percentile ${percentile(latency, 0.95).toFixed(1)} ms, worst ${percentile(latency, 1).toFixed(1)} ms, best ${percentile(latency, 0).toFixed(1)} ms`);
console.log(`the game's own delay: median ${percentile(game, 0.5).toFixed(1)} ms, worst ${percentile(game, 1).toFixed(1)} ms`);
console.log(`the port's part (the rest): median ${percentile(port, 0.5).toFixed(1)} ms, worst ${percentile(port, 1).toFixed(1)} ms`);
process.exitCode = found.length === results.length ? 0 : 1;
