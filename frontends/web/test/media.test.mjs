// The page's video and speaker sound in headless Chromium: "Save as video" makes a .webm with the
// picture at 4:3 and the sound, as long as the recording; the speaker's cone answers as its
// design does (the window's figures, frontends/common/speaker_cone.h).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { openPage, repo, servedSite, temporaryDirectory } from './support.mjs';

const served = servedSite();

function probe(file) {
  const run = spawnSync('ffprobe', ['-v', 'error', '-count_frames', '-show_entries',
    'stream=codec_type,codec_name,width,height,nb_read_frames:format=duration', '-of', 'json', file], { encoding: 'utf8' });
  assert.equal(run.status, 0, `ffprobe: ${run.error || run.stderr}`);
  return JSON.parse(run.stdout);
}

describe('save as video', () => {
  test('a recording of a replay is a .webm of the picture at 4:3 and the sound, as long as it ran', async (t) => {
    const { context, page, errors } = await openPage(served.browser, served.url, { contextOptions: { acceptDownloads: true } });
    await page.waitForFunction(() => vormix.status().running === 1);
    await page.keyboard.press('Shift');  // a gesture: the sound may start
    await page.waitForFunction(() => vormix.soundLatency().ready && vormix.soundLatency().state === 'running');
    const text = fs.readFileSync(path.join(repo, 'tests/replays/one_player.vrp'), 'utf8');
    await page.evaluate((s) => { vormix.playReplay(s, false); }, text);
    await page.waitForFunction(() => vormix.viewer.final() > 0 && vormix.status().running === 1);
    await page.evaluate(() => document.getElementById('input-display').click());
    const download = page.waitForEvent('download');
    await page.evaluate(() => document.getElementById('video').click());
    const started = Date.now();
    await page.waitForTimeout(4000);
    await page.evaluate(() => document.getElementById('video').click());
    const seconds = (Date.now() - started) / 1000;
    const saved = await download;
    assert.equal(saved.suggestedFilename(), 'vormix-man.webm');
    const file = path.join(temporaryDirectory('vormix-video-'), 'game.webm');
    await saved.saveAs(file);
    const info = probe(file);
    const video = info.streams.find((s) => s.codec_type === 'video');
    const audio = info.streams.find((s) => s.codec_type === 'audio');
    t.diagnostic(`${fs.statSync(file).size} bytes, ${JSON.stringify(info.streams)} over ${seconds} s`);
    assert.ok(video && ['vp8', 'vp9'].includes(video.codec_name), JSON.stringify(info));
    assert.deepEqual([video.width, video.height], [640, 480]);
    // Frames as often as the page paints, at most 60 a second, for the time it recorded.
    const frames = Number(video.nb_read_frames);
    assert.ok(frames >= seconds * 20 && frames <= seconds * 62, `${frames} frames in ${seconds} s`);
    assert.ok(audio && audio.codec_name === 'opus', JSON.stringify(info));
    assert.deepEqual(errors, []);
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
    await context.close();
  });
});

describe('the speaker sound', () => {
  test('the cone answers at five frequencies as its design does, and the setting is kept', async () => {
    const { context, page, errors } = await openPage(served.browser, served.url);
    await page.waitForFunction(() => vormix.status().running === 1);
    // A steady sine through the page's cone in an audio context of its own: its gain in dB.
    const measured = await page.evaluate(async (frequencies) => {
      const out = {};
      for (const hz of frequencies) {
        const rate = 48000;
        const offline = new OfflineAudioContext(1, rate, rate);
        const tone = new OscillatorNode(offline, { frequency: hz });
        const { input, output } = pageSound.cone(offline);
        tone.connect(input);
        output.connect(offline.destination);
        tone.start();
        const samples = (await offline.startRendering()).getChannelData(0).subarray(rate / 2);
        const power = samples.reduce((a, x) => a + x * x, 0) / samples.length;
        out[hz] = 10 * Math.log10(power / 0.5);
      }
      return out;
    }, [100, 400, 1000, 2500, 5000, 7000]);
    // The design's gains (speaker_cone.h), to the window's measured tolerance.
    const design = { 100: -24.98, 400: -1.93, 1000: 0, 2500: 4.91, 5000: -0.93, 7000: -3.6 };
    for (const [hz, db] of Object.entries(design)) assert.ok(Math.abs(measured[hz] - db) <= 0.5, `${hz} Hz: ${measured[hz]} dB, the design ${db} dB`);

    await page.evaluate(() => document.getElementById('speaker-sound').click());
    assert.equal(await page.getAttribute('#speaker-sound', 'aria-pressed'), 'true');
    await page.reload();
    await page.waitForFunction(() => vormix.status().running === 1);
    assert.equal(await page.getAttribute('#speaker-sound', 'aria-pressed'), 'true');
    assert.equal(await page.evaluate(() => settings.sound), 'speaker');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
