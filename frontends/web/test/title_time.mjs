// Measures navigation to the game's first title picture in headless Chromium, over fresh browser
// contexts (an empty cache, as a first visit), for one built site or several taken in turns:
//   node title_time.mjs [RUNS] [SITE...]        (the default: 21 runs of build/web/site)
// Each run gives the moment the page put the title picture on the canvas and the animation frame
// that shows it, from navigation (performance.now()); the median, quartiles and extremes are
// printed per site.
import { launchBrowser, serve, site as builtSite } from './support.mjs';

const [runsArgument, ...siteArguments] = process.argv.slice(2);
const runs = Number(runsArgument || 21);
const sites = siteArguments.length > 0 ? siteArguments : [builtSite];
if (!Number.isInteger(runs) || runs < 1) {
  console.error('usage: node title_time.mjs [RUNS] [SITE...]');
  process.exit(2);
}

// The frame showing the title: the first animation frame that finds the picture put (when its
// callbacks run: the frame's own time stamp may come before the task that put the picture).
function watchFrames() {
  const poll = () => {
    if (window.vormix && vormix.firstTitlePictureMs() !== null) {
      window.titleFrameMs = performance.now();
      return;
    }
    requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);
}

async function once(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(watchFrames);
  await page.goto(url);
  await page.waitForFunction(() => window.titleFrameMs !== undefined, undefined, { timeout: 20000 });
  const times = await page.evaluate(() => ({ put: vormix.firstTitlePictureMs(), frame: window.titleFrameMs }));
  await context.close();
  return times;
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(1)} ms (quartiles ${at(0.25).toFixed(1)}-${at(0.75).toFixed(1)}, ` +
    `${sorted[0].toFixed(1)}-${sorted[sorted.length - 1].toFixed(1)})`;
}

const servers = await Promise.all(sites.map((s) => serve(s)));
const browser = await launchBrowser();
try {
  const results = sites.map(() => []);
  for (const server of servers) await once(browser, server.url);  // the browser warmed up, not timed
  for (let i = 0; i < runs; ++i) {
    for (let k = 0; k < sites.length; ++k) results[k].push(await once(browser, servers[k].url));
  }
  sites.forEach((s, k) => {
    console.log(`${s}: ${runs} runs`);
    console.log(`  title picture put:   ${summary(results[k].map((r) => r.put))}`);
    console.log(`  frame that shows it: ${summary(results[k].map((r) => r.frame))}`);
  });
} finally {
  await browser.close();
  for (const server of servers) await server.close();
}
