// Games shared by a link: after a live game, "Share this game" puts the run's replay into the
// address's fragment (deflated by the browser's CompressionStream, in base64url), which no
// server sees. Opening such a link plays the game back, paced, with pause and 1x to 8x. A replay
// too long for a link is offered as a file instead, which "Play a replay..." plays.
'use strict';

const LINK_PREFIX = '#replay=';
const LINK_MAX_BYTES = 32 * 1024;             // compressed
const REPLAY_MAX_BYTES = 16 * 1024 * 1024;    // a link that inflates to more is refused
const SHARED_FILE_NAME = 'vormix-man-game.vrp';

const shareButton = document.getElementById('share');
const shareBox = document.getElementById('share-box');
const shareLink = document.getElementById('share-link');
const replayBar = document.getElementById('replay-bar');

async function streamBytes(stream, limit) {
  const reader = stream.getReader();
  const chunks = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > limit) {
      reader.cancel();
      throw new Error('it is larger than a replay can be');
    }
    chunks.push(value);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

function deflate(text) {
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate'));
  return streamBytes(stream, Infinity);
}

function inflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return streamBytes(stream, REPLAY_MAX_BYTES);
}

function base64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('it holds characters a link to a game does not');
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

function pageAddress() {
  return location.href.replace(/#.*$/, '');
}

// A replay's text as a link, or, when too long for one, as a file download. Resolves with what
// was made: { link } or { file, bytes }.
async function shareReplay(text) {
  const packed = await deflate(text);
  if (packed.length <= LINK_MAX_BYTES) {
    const link = pageAddress() + LINK_PREFIX + base64url(packed);
    shareLink.value = link;
    shareBox.hidden = false;
    shareLink.select();
    say('A link to this game: whoever opens it watches the game played back.');
    return { link, bytes: packed.length };
  }
  const anchor = document.createElement('a');
  anchor.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  anchor.download = SHARED_FILE_NAME;
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
  setTimeout(() => URL.revokeObjectURL(anchor.href), 60000);
  shareBox.hidden = true;
  say(`This game is too long for a link (${Math.ceil(packed.length / 1024)} KB packed): it was saved as ` +
      `${SHARED_FILE_NAME}, which "Play a replay" in the menu plays.`);
  return { file: SHARED_FILE_NAME, bytes: packed.length };
}

// Shares the live run: a run under way ends first, cleanly, as a closed window ends it.
async function shareGame() {
  if (runState.live && status().running) {
    setPaused(false);
    const ended = nextEnd();
    vormix.end();
    await ended;
  }
  if (!runState.recording) return null;
  return shareReplay(runState.recording);
}

shareButton.addEventListener('click', () => {
  shareGame().catch((e) => say('The game could not be shared: ' + e.message + '.'));
});
document.getElementById('share-copy').addEventListener('click', () => {
  shareLink.select();
  if (navigator.clipboard) {
    navigator.clipboard.writeText(shareLink.value).then(() => say('The link is copied.'), () => say('Select the link and copy it.'));
  }
});

runEvents.addEventListener('launch', () => {
  shareButton.hidden = true;
  replayBar.hidden = runState.live;
  if (!runState.live) return;
  shareBox.hidden = true;
  if (location.hash.startsWith(LINK_PREFIX)) history.replaceState(null, '', pageAddress());
});
runEvents.addEventListener('game', () => { shareButton.hidden = !runState.live; });
runEvents.addEventListener('end', () => {
  shareButton.hidden = !(runState.recording && runState.sawGame && replayBar.hidden);
});

// ---- Watching a shared game ----------------------------------------------------------------

function showSpeed() {
  for (const b of replayBar.querySelectorAll('button')) b.setAttribute('aria-pressed', String(Number(b.dataset.speed) === clock.speed));
}

for (const b of replayBar.querySelectorAll('button')) {
  b.addEventListener('click', () => {
    setSpeed(Number(b.dataset.speed));
    showSpeed();
  });
}

// Plays the game in the address's fragment; resolves with how it ended.
async function playSharedLink() {
  let bytes;
  try {
    bytes = await inflate(fromBase64url(location.hash.slice(LINK_PREFIX.length)));
  } catch (e) {
    say('This link does not hold a game the page can read: ' + (e.message || e.name) + '.');
    if (!status().running) launch(liveLaunch(0));
    return null;
  }
  setSpeed(1);
  showSpeed();
  say('A shared game, played back.');
  return playReplay(bytes, params.has('fast'));  // ?fast: unpaced, as for ?replay=
}

window.addEventListener('hashchange', () => {
  if (location.hash.startsWith(LINK_PREFIX)) playSharedLink();
});
if (location.hash.startsWith(LINK_PREFIX)) playSharedLink();

vormix.shareReplay = shareReplay;
vormix.shareGame = shareGame;
vormix.playSharedLink = playSharedLink;
