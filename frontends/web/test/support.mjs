// What the page tests share: the built site served on localhost, headless Chromium from PATH,
// and the native program for the pictures and replays the page is compared with.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { after, before } from 'node:test';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const site = process.env.VORMIX_WEB_SITE || path.join(repo, 'build/web/site');
export const nativeProgram = process.env.VORMIX_BINARY || path.join(repo, 'build/release/vormix');

export const PHASE_TITLE = 1;
export const PHASE_GAME = 2;
export const RUN_ENDED = 0;
export const RUN_STOPPED = 1;
export const REPLAY_MATCHED = 2;
export const REPLAY_REFUSED = 4;
export const REPLAY_DIFFERS = 3;
export const DIR_UP = 0;
export const DIR_LEFT = 3;

// The files of the page the service worker caches, as it names them (the page's download).
export function cachedFiles() {
  const text = fs.readFileSync(path.join(site, 'service_worker.js'), 'utf8');
  return JSON.parse(/const FILES = (\[.*\]);/.exec(text)[1].replace(/'/g, '"')).map(([file]) => file);
}

export function findChromium() {
  const names = [process.env.CHROMIUM, 'chromium', 'chromium-browser'].filter(Boolean);
  for (const name of names) {
    if (name.includes('/') && fs.existsSync(name)) return name;
    for (const dir of (process.env.PATH || '').split(':')) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to the browser)');
}

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// A static server of `root` on a free localhost port, as `python3 -m http.server` would be;
// `requests` lists the paths it was asked for.
export async function serve(root) {
  const requests = [];
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    requests.push(name);
    const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const close = () => new Promise((r) => {
    server.close(r);
    server.closeAllConnections();
  });
  return { url: `http://localhost:${server.address().port}/`, close, requests };
}

export function launchBrowser() {
  return chromium.launch({ executablePath: findChromium(), headless: true, args: ['--no-sandbox'] });
}

// The built site served and one browser, for the tests of one file: started before them, closed
// after them. The tests read `url` and `browser` from what this returns.
export function servedSite() {
  const shared = { server: null, browser: null, get url() { return this.server.url; } };
  before(async () => {
    shared.server = await serve(site);
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

// A browser with a profile on disk, as a player's is (an incognito context cannot install).
export function launchPersistentBrowser(profile, options = {}) {
  return chromium.launchPersistentContext(profile, { executablePath: findChromium(), headless: true, args: ['--no-sandbox'], ...options });
}

export function temporaryDirectory(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// The native program, headless, with a data directory of its own (a fresh VORMIX.EXE).
export function runNative(args) {
  const home = temporaryDirectory('vormix-web-test-');
  const result = spawnSync(nativeProgram, ['--headless', ...args], {
    env: { ...process.env, XDG_DATA_HOME: home },
    encoding: 'utf8',
  });
  fs.rmSync(home, { recursive: true, force: true });
  if (result.error) throw result.error;
  return result;
}

// A page that reports errors, on a fresh browser context (empty storage) unless one is given.
export async function openPage(browser, url, options = {}) {
  const context = options.context || (await browser.newContext(options.contextOptions || {}));
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (options.init) await page.addInitScript(...[].concat(options.init));
  await page.goto(url);
  return { context, page, errors };
}

export function status(page) {
  return page.evaluate(() => vormix.status());
}

export async function waitFor(page, predicate, arg, timeout = 20000) {
  await page.waitForFunction(predicate, arg, { timeout, polling: 'raf' });
}

export async function waitForPhase(page, phase, timeout) {
  await waitFor(page, (p) => vormix.status().phase === p, phase, timeout);
}

// The stored VORMIX.EXE's high-score word, or null.
export function storedHighScore(page) {
  return page.evaluate(() => {
    const hex = localStorage.getItem('vormix-man/VORMIX.EXE');
    if (!hex) return null;
    const lo = parseInt(hex.slice(-4, -2), 16);
    const hi = parseInt(hex.slice(-2), 16);
    return ((hi << 8) | lo) << 16 >> 16;
  });
}

// A one-player game steered along a route that eats a couple of dozen dots in its first seconds
// (seed 7): each turn is given a few display periods before the junction, where the hero's
// remembered wish takes it. Returns when the score has passed `score`.
export async function playUntilScore(page, score) {
  await waitForPhase(page, PHASE_TITLE);
  const start = (await status(page)).retrace;
  await page.keyboard.press('1');
  await waitForPhase(page, PHASE_GAME);
  const route = [[2, 'ArrowLeft'], [113, 'ArrowDown'], [137, 'ArrowRight'], [229, 'ArrowDown'],
    [256, 'ArrowRight'], [309, 'ArrowLeft']];
  for (const [offset, key] of route) {
    await waitFor(page, (r) => vormix.status().retrace >= r, start + offset);
    await page.keyboard.press(key);
    if ((await status(page)).score > score) break;
  }
  await waitFor(page, (s) => vormix.status().score > s, score);
  return (await status(page)).score;
}
