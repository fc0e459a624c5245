// Games shared by a link: after a live game, "Share this game" puts the run's replay into the
// address's fragment (deflated by the browser's CompressionStream, in base64url), which no
// server sees; in the middle of a game it asks first. Opening such a link plays the game back,
// paced, with pause, 1x to 8x and "Play yourself". A replay too long for a link is offered as a
// file instead, which "Play a replay..." plays. A link is read within fixed bounds: its length
// before anything is decoded, and what it unpacks to as it unpacks.
'use strict';

const LINK_PREFIX = '#replay=';
const LINK_MAX_BYTES = 32 * 1024;             // compressed: at most 43,691 characters of base64url
const LINK_MAX_CHARS = 64 * 1024;             // a longer fragment is refused unread
// The games that fit in a link unpack to a few hundred KB; a link that unpacks to more than
// this is refused as soon as its count passes it.
const REPLAY_MAX_BYTES = 4 * 1024 * 1024;
// Packed bytes handed to the decompressor at a time: a piece unpacks to 1 MB at the most.
const INFLATE_PIECE = 1024;
const SHARED_FILE_NAME = 'vormix-man-game.vrp';

const shareButton = document.getElementById('share');
const shareBox = document.getElementById('share-box');
const shareLink = document.getElementById('share-link');
const replayBar = document.getElementById('replay-bar');

// Why a link is refused, in the page's words: a sentence for the player.
class LinkRefused extends Error {}

async function streamBytes(stream, limit) {
  const reader = stream.getReader();
  const chunks = [];
  let total = 0;
  for (;;) {
    let part;
    try {
      part = await reader.read();
    } catch (e) {
      throw new LinkRefused('This link is damaged: the game in it cannot be unpacked.');
    }
    if (part.done) break;
    total += part.value.length;
    if (total > limit) {
      reader.cancel().catch(() => {});
      throw new LinkRefused('The game in this link unpacks to more than any game can be, so it was not played.');
    }
    chunks.push(part.value);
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

// The packed bytes go in piece by piece, each once the unpacked side has taken what the last
// one gave, so that the count stops the unpacking at the limit.
function inflate(bytes) {
  const inflater = new DecompressionStream('deflate');
  const writer = inflater.writable.getWriter();
  (async () => {
    for (let at = 0; at < bytes.length; at += INFLATE_PIECE) await writer.write(bytes.subarray(at, at + INFLATE_PIECE));
    await writer.close();
  })().catch(() => {});
  return streamBytes(inflater.readable, REPLAY_MAX_BYTES);
}

function base64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  if (text.length > LINK_MAX_CHARS) throw new LinkRefused('This link is longer than any link to a game the page makes, so it was not opened.');
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new LinkRefused('This link is damaged: it holds characters no link to a game has.');
  if (text.length % 4 === 1) throw new LinkRefused('This link is damaged: it is cut short.');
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

function share() {
  shareGame().catch((e) => say('The game could not be shared: ' + e.message + '.'));
}

// In the middle of a game, Share asks first whether to end it; the game waits, paused.
const ask = document.getElementById('ask');

function answerAsk(yes) {
  ask.hidden = true;
  if (yes) share();
  else setPaused(false);
  focusPicture();
}

shareButton.addEventListener('click', () => {
  if (!(runState.live && status().running && status().phase === PHASE_GAME)) {
    share();
    return;
  }
  setPaused(true);
  ask.hidden = false;
  document.getElementById('ask-yes').focus();
});
document.getElementById('ask-yes').addEventListener('click', () => answerAsk(true));
document.getElementById('ask-no').addEventListener('click', () => answerAsk(false));
document.getElementById('share-copy').addEventListener('click', () => {
  shareLink.select();
  if (navigator.clipboard) {
    navigator.clipboard.writeText(shareLink.value).then(() => say('The link is copied.'), () => say('Select the link and copy it.'));
  }
});

function forgetLink() {
  if (location.hash.startsWith(LINK_PREFIX)) history.replaceState(null, '', pageAddress());
}

runEvents.addEventListener('launch', () => {
  shareButton.hidden = true;
  replayBar.hidden = runState.live;
  if (!runState.live) return;
  shareBox.hidden = true;
  forgetLink();
});
// A refused link or replay leaves nothing of itself: no replay controls, no fragment to reload.
runEvents.addEventListener('refused', () => {
  replayBar.hidden = true;
  forgetLink();
});
runEvents.addEventListener('game', () => { shareButton.hidden = !runState.live; });
runEvents.addEventListener('end', () => {
  shareButton.hidden = !(runState.recording && runState.sawGame && replayBar.hidden);
});

// ---- Watching a shared game ----------------------------------------------------------------

function showSpeed() {
  for (const b of replayBar.querySelectorAll('button[data-speed]')) b.setAttribute('aria-pressed', String(Number(b.dataset.speed) === clock.speed));
}

for (const b of replayBar.querySelectorAll('button[data-speed]')) {
  b.addEventListener('click', () => {
    setSpeed(Number(b.dataset.speed));
    showSpeed();
  });
}

// The watcher takes over: the replay stops and the game is the player's.
document.getElementById('play-yourself').addEventListener('click', () => {
  say('');
  launch(liveLaunch(0));
});

// Plays the game in the address's fragment; resolves with how it ended.
async function playSharedLink() {
  let bytes;
  try {
    bytes = await inflate(fromBase64url(location.hash.slice(LINK_PREFIX.length)));
  } catch (e) {
    refuse(e instanceof LinkRefused ? e.message : 'This link is damaged: it does not hold a game.');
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
