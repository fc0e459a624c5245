// The board of best scores (vormix-board): "#board" (and "The board" in the menu) shows the best
// games, today, this month or of all time; "watch" plays a game's replay here to its hash; after
// a live game "Submit to the board" sends its replay with a name. The board is the page's own
// origin, or the one the build names (its <meta name="vormix-board">), or ?board=URL. Everything
// from the board is shown as text.
'use strict';

const BOARD_HASH = '#board';
const boardAddress = (() => {
  const given = params.get('board') || document.querySelector('meta[name="vormix-board"]')?.content || '';
  try {
    const url = new URL(given || location.origin, location.href);
    if (url.protocol === 'http:' || url.protocol === 'https:') return url.href.replace(/\/+$/, '');
  } catch (e) {
    console.warn('not a board address:', given);
  }
  return location.protocol === 'file:' ? '' : location.origin;
})();

const boardStyle = document.createElement('style');
boardStyle.textContent = `
  #board-panel { position: fixed; inset: 5% 10%; z-index: 5; background: #111; color: #ddd; border: 1px solid #555;
    border-radius: 6px; padding: 1em; overflow: auto; font: 14px system-ui, sans-serif; }
  #board-panel table { border-collapse: collapse; width: 100%; margin-top: 0.6em; }
  #board-panel th, #board-panel td { text-align: left; padding: 0.2em 0.6em; border-bottom: 1px solid #333; }
  #board-panel td.number { text-align: right; font-variant-numeric: tabular-nums; }
  #board-panel button[aria-pressed="true"] { background: #446; }
  #board-submit-box input { width: 10em; }`;
document.head.appendChild(boardStyle);

function element(tag, properties = {}, children = []) {
  const { dataset, ...rest } = properties;
  const e = Object.assign(document.createElement(tag), rest);
  Object.assign(e.dataset, dataset || {});
  for (const c of children) e.append(c);
  return e;
}

const boardPeriods = [['today', 'Today'], ['month', 'This month'], ['all', 'All time']];
let boardPeriod = 'all';
const boardTable = element('tbody');
const boardState = element('p', { id: 'board-state', role: 'status' });
const boardPanel = element('div', { id: 'board-panel', hidden: true, role: 'dialog', ariaLabel: 'The board' }, [
  element('h2', { textContent: 'The board' }),
  ...boardPeriods.map(([period, label]) =>
    element('button', { type: 'button', textContent: label, dataset: { period }, onclick: () => showBoard(period) })),
  element('button', { type: 'button', id: 'board-close', textContent: 'Close', onclick: () => closeBoard() }),
  boardState,
  element('table', {}, [
    element('thead', {}, [element('tr', {}, ['#', 'Name', 'Score', 'Level', 'Date', ''].map((t) => element('th', { textContent: t })))]),
    boardTable,
  ]),
]);
document.body.appendChild(boardPanel);

const boardLink = element('a', { href: BOARD_HASH, textContent: 'The board', id: 'board-link' });
document.getElementById('menu').appendChild(boardLink);

const submitButton = element('button', { type: 'button', id: 'board-submit', textContent: 'Submit to the board', hidden: true });
const submitName = element('input', { id: 'board-name', maxLength: 16, placeholder: 'Your name', ariaLabel: 'Your name on the board' });
const submitSend = element('button', { type: 'button', id: 'board-send', textContent: 'Send' });
const submitBox = element('span', { id: 'board-submit-box', hidden: true }, [submitName, submitSend]);
document.getElementById('share').after(submitButton, submitBox);

function boardFetch(path, options) {
  return fetch(boardAddress + path, options).then(async (r) => {
    const body = await r.text();
    if (!r.ok) {
      let reason = r.statusText;
      try {
        reason = JSON.parse(body).error || reason;
      } catch (e) { /* not the board's JSON */ }
      throw new Error(reason);
    }
    return body;
  });
}

async function showBoard(period = boardPeriod) {
  boardPeriod = period;
  boardPanel.hidden = false;
  for (const b of boardPanel.querySelectorAll('button[data-period]')) b.setAttribute('aria-pressed', String(b.dataset.period === period));
  boardState.textContent = 'Reading the board\u2026';
  let entries;
  try {
    entries = JSON.parse(await boardFetch('/api/board?period=' + period));
  } catch (e) {
    boardState.textContent = 'The board cannot be read: ' + e.message + '.';
    return null;
  }
  boardTable.replaceChildren(...entries.map((g, i) => element('tr', { dataset: { id: String(g.id) } }, [
    element('td', { className: 'number', textContent: String(i + 1) }),
    element('td', { textContent: String(g.name) }),
    element('td', { className: 'number', textContent: String(g.score) }),
    element('td', { className: 'number', textContent: String(g.level) }),
    element('td', { textContent: String(g.date).slice(0, 10) }),
    element('td', {}, [element('button', { type: 'button', textContent: 'watch', onclick: () => watchGame(g.id) })]),
  ])));
  boardState.textContent = entries.length ? '' : 'No games on the board yet.';
  return entries;
}

function closeBoard() {
  boardPanel.hidden = true;
  if (location.hash === BOARD_HASH) history.replaceState(null, '', location.href.replace(/#.*$/, ''));
}

// Plays a game of the board to its hash; resolves with how it ended.
async function watchGame(id) {
  let text;
  try {
    text = await boardFetch('/api/games/' + encodeURIComponent(id) + '/replay');
  } catch (e) {
    boardState.textContent = 'That game cannot be read: ' + e.message + '.';
    return null;
  }
  closeBoard();
  setSpeed(1);
  say('A game of the board, played back.');
  return playReplay(new TextEncoder().encode(text), params.has('fast'));
}

// Sends the last live game; resolves with the board's entry. A run under way ends first.
async function submitGame(name) {
  if (runState.live && status().running) {
    setPaused(false);
    const ended = nextEnd();
    vormix.end();
    await ended;
  }
  if (!runState.recording) throw new Error('there is no game to send');
  const form = new FormData();
  form.append('name', name);
  form.append('replay', new Blob([runState.recording], { type: 'text/plain' }), 'game.vrp');
  const entry = JSON.parse(await boardFetch('/api/games', { method: 'POST', body: form }));
  say(`On the board: ${entry.name}, ${entry.score} points, level ${entry.level}.`);
  submitBox.hidden = true;
  submitButton.hidden = true;
  return entry;
}

submitButton.addEventListener('click', () => {
  submitBox.hidden = false;
  submitName.focus();
});
function sendFromBox() {
  submitGame(submitName.value).then(() => showBoard()).catch((e) => say('The game was not put on the board: ' + e.message + '.'));
}
submitSend.addEventListener('click', sendFromBox);
submitName.addEventListener('keydown', (e) => {
  e.stopPropagation();  // typing a name steers nothing
  if (e.key === 'Enter') sendFromBox();
});

// Whether the run under way is a live one (the page marks every ended run not live); the first
// run was launched before this script ran.
let boardRunLive = runState.live;
runEvents.addEventListener('launch', () => {
  boardRunLive = runState.live && !runState.practice;  // the board takes no practice
  submitButton.hidden = true;
  submitBox.hidden = true;
});
runEvents.addEventListener('game', () => { submitButton.hidden = !(boardRunLive && boardAddress); });
runEvents.addEventListener('end', () => {
  submitButton.hidden = !(runState.recording && runState.sawGame && boardRunLive && boardAddress);
});

window.addEventListener('hashchange', () => {
  if (location.hash === BOARD_HASH) showBoard();
});
if (location.hash === BOARD_HASH) showBoard();

vormix.board = { address: boardAddress, show: showBoard, watch: watchGame, submit: submitGame };
