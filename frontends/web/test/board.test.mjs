// The page with vormix-board: the board serves the page, the page submits a live game, shows it
// on the board, and "watch" plays it back to its hash.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  REPLAY_MATCHED, launchBrowser, nativeProgram, openPage, playUntilScore, repo, site, temporaryDirectory, waitFor,
} from './support.mjs';

const boardProgram = process.env.VORMIX_BOARD || path.join(path.dirname(nativeProgram), 'board/vormix-board');

// vormix-board on a free port of 127.0.0.1, on a fresh SQLite file, serving the built page.
async function startBoard(extra = []) {
  const dir = temporaryDirectory('vormix-board-page-');
  const args = ['--listen', '127.0.0.1:0', '--db', path.join(dir, 'board.sqlite'), '--site', site, ...extra];
  if (process.getuid && process.getuid() === 0) args.push('--allow-root');
  const child = spawn(boardProgram, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  const url = await new Promise((resolve, reject) => {
    child.stderr.on('data', (d) => {
      log += d;
      const m = /serving (http:\/\/127\.0\.0\.1:\d+)\//.exec(log);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`vormix-board ended (${code}): ${log}`)));
  });
  return {
    url,
    log: () => log,
    stop: () => {
      child.kill('SIGTERM');
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

describe('the board', () => {
  let board;
  let other;
  let browser;
  before(async () => {
    board = await startBoard();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    board?.stop();
    other?.stop();
  });

  test('a live game is submitted, shown on the board, and watched back to its hash', async () => {
    const { context, page, errors } = await openPage(browser, `${board.url}/?seed=7`);
    assert.equal(await page.evaluate(() => vormix.board.address), board.url, 'the page\'s own origin');
    const score = await playUntilScore(page, 0);
    await page.locator('#board-submit').click();
    await page.locator('#board-name').fill('  Page   Player ');
    await page.locator('#board-send').click();
    await waitFor(page, () => /On the board: Page Player/.test(document.getElementById('notice').textContent));

    // The board opens on the game sent; closed, it opens again from the menu, at #board.
    await waitFor(page, () => document.querySelectorAll('#board-panel tbody tr').length === 1);
    await page.locator('#board-close').click();
    assert.equal(await page.locator('#board-panel').isHidden(), true);
    await page.locator('#menu-button').click();
    assert.equal(await page.locator('#board-link').getAttribute('href'), '#board');
    await page.locator('#board-link').click();
    await waitFor(page, () => location.hash === '#board' && !document.getElementById('board-panel').hidden &&
      document.querySelectorAll('#board-panel tbody tr').length === 1);
    const row = await page.locator('#board-panel tbody tr').allTextContents();
    assert.match(row[0], /^1Page Player\d+1\d{4}-\d\d-\d\dwatch$/);
    const stored = await (await fetch(`${board.url}/api/board`)).json();
    assert.equal(stored.length, 1);
    assert.equal(stored[0].name, 'Page Player');
    assert.ok(stored[0].score >= score, `the server measured ${stored[0].score}, the page showed ${score}`);

    // "watch": the entry's replay, played here, ends on its hash.
    const watch = page.evaluate(() => new Promise((resolve) => {
      const button = document.querySelector('#board-panel tbody button');
      nextEnd().then(resolve);
      button.click();
    }));
    const end = await watch;
    assert.equal(end.how, REPLAY_MATCHED, end.error);
    assert.equal(end.hash, stored[0].hash);
    assert.equal(end.retrace, stored[0].periods);
    assert.equal(await page.locator('#board-panel').isHidden(), true);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a board named by ?board= is used, names arrive as text, and a run with no game is refused', async () => {
    other = await startBoard(['--cors-origin', board.url]);
    const form = new FormData();
    const { context, page, errors } = await openPage(browser, `${board.url}/?board=${encodeURIComponent(other.url)}#board`);
    assert.equal(await page.evaluate(() => vormix.board.address), other.url);
    await waitFor(page, () => /No games on the board yet/.test(document.getElementById('board-state').textContent));
    // A name with markup stays text.
    const replay = fs.readFileSync(path.join(repo, 'tests/replays/two_players.vrp'));
    form.append('name', '<img src=x>');
    form.append('replay', new Blob([replay]), 'g.vrp');
    assert.equal((await fetch(`${other.url}/api/games`, { method: 'POST', body: form })).status, 201);
    await page.evaluate(() => vormix.board.show('all'));
    assert.equal(await page.locator('#board-panel tbody td:nth-child(2)').textContent(), '<img src=x>');
    assert.equal(await page.locator('#board-panel img').count(), 0);
    // A run with no game in it (the title alone): the board refuses it and the page says why.
    const refused = await page.evaluate(() => vormix.board.submit('jon').then(() => 'stored', (e) => e.message));
    assert.match(refused, /no game was played/);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
