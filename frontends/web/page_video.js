// "Save as video": the picture in its 4:3 shape (with the input display when it is on) and the
// sound as the player hears them, recorded by the browser's MediaRecorder into a .webm file that
// is downloaded when the recording stops: by the button again, or when the run ends.
'use strict';

const pageVideo = (() => {
  const WIDTH = 640;
  const HEIGHT = 480;
  const FILE_NAME = 'vormix-man.webm';
  const TYPES = ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm'];
  const button = document.getElementById('video');
  const rec = { recorder: null, canvas: null, chunks: [], saved: null };

  function paint() {
    if (!rec.recorder) return;
    const c = rec.canvas.getContext('2d');
    c.imageSmoothingEnabled = false;
    c.drawImage(canvas, 0, 0, WIDTH, HEIGHT);
    if (inputDisplay.shown()) inputDisplay.draw(c, WIDTH - 168, HEIGHT - 116, 160, status().retrace);
    requestAnimationFrame(paint);
  }

  function start() {
    if (rec.recorder || !window.MediaRecorder) {
      if (!window.MediaRecorder) say('This browser cannot record a video.');
      return;
    }
    rec.canvas = document.createElement('canvas');
    rec.canvas.width = WIDTH;
    rec.canvas.height = HEIGHT;
    const stream = rec.canvas.captureStream(60);
    const sound = pageSound.stream();
    if (sound) for (const track of sound.getAudioTracks()) stream.addTrack(track);
    rec.chunks = [];
    rec.recorder = new MediaRecorder(stream, { mimeType: TYPES.find((t) => MediaRecorder.isTypeSupported(t)) || '' });
    rec.recorder.ondataavailable = (e) => { if (e.data.size > 0) rec.chunks.push(e.data); };
    rec.saved = new Promise((resolve) => {
      rec.recorder.onstop = () => resolve(save());
    });
    rec.recorder.start(1000);
    button.setAttribute('aria-pressed', 'true');
    button.textContent = 'Stop and save video';
    say('Recording a video: the menu\'s "Stop and save video" saves it.');
    requestAnimationFrame(paint);
  }

  function save() {
    const blob = new Blob(rec.chunks, { type: 'video/webm' });
    const anchor = document.createElement('a');
    anchor.href = URL.createObjectURL(blob);
    anchor.download = FILE_NAME;
    document.body.appendChild(anchor);
    anchor.click();
    anchor.remove();
    setTimeout(() => URL.revokeObjectURL(anchor.href), 60000);
    say(`The video is saved as ${FILE_NAME}.`);
    return blob.size;
  }

  // Resolves with the size of the file saved, once it is.
  function stop() {
    if (!rec.recorder) return Promise.resolve(0);
    const saved = rec.saved;
    rec.recorder.stop();
    rec.recorder = null;
    button.setAttribute('aria-pressed', 'false');
    button.textContent = 'Save as video';
    return saved;
  }

  button.addEventListener('click', () => (rec.recorder ? stop() : start()));
  // The end of a run ends the video, unless it is the viewer playing the replay again or a
  // practice going back.
  runEvents.addEventListener('end', () => { if (lastEnd.how !== RUN_STOPPED && !(pendingLaunch && pendingLaunch.takeOver)) stop(); });
  return { start, stop, recording: () => rec.recorder !== null };
})();

vormix.video = pageVideo;
