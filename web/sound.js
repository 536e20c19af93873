// The page's sounds: a move, a capture, a check and the end of a game, each
// a few short tones made here with the Web Audio API (no sound files), and
// a mute the browser remembers. It imports none of the page's modules.

// Each sound as tones: [frequency in Hz, start and length in seconds].
const TONES = {
  move: [[620, 0, 0.05]],
  capture: [[420, 0, 0.05], [300, 0.045, 0.07]],
  check: [[880, 0, 0.07], [880, 0.1, 0.07]],
  end: [[523, 0, 0.12], [659, 0.12, 0.12], [784, 0.24, 0.3]],
};
const MUTE_KEY = "vestral.muted";

let context = null;
let muted = readMuted();
// The sounds asked for, in order, with whether they were heard, for the
// tests: the last few only.
export const played = [];

// Whether the person has muted the page, as stored (a browser without
// storage, or that refuses it, starts with sound).
function readMuted() {
  try {
    return localStorage.getItem(MUTE_KEY) === "1";
  } catch {
    return false;
  }
}

// Whether the sounds are muted.
export function isMuted() {
  return muted;
}

// Mutes or unmutes, and remembers it.
export function setMuted(value) {
  muted = Boolean(value);
  try {
    localStorage.setItem(MUTE_KEY, muted ? "1" : "0");
  } catch {
    // not remembered; the choice holds for this visit
  }
}

// The audio context, made on first use: browsers let a page sound only
// after the person has touched it, and a context made earlier starts
// suspended.
function audio() {
  if (!context) {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return null;
    context = new Context();
  }
  if (context.state === "suspended") context.resume().catch(() => {});
  return context;
}

// Plays the named sound (move, capture, check, end) unless muted.
export function playSound(name) {
  const tones = TONES[name];
  if (!tones) throw new Error(`no sound named ${name}`);
  played.push({ name, heard: !muted });
  if (played.length > 20) played.shift();
  if (muted) return;
  const ctx = audio();
  if (!ctx) return;
  const now = ctx.currentTime;
  for (const [frequency, start, length] of tones) {
    const oscillator = ctx.createOscillator();
    const gain = ctx.createGain();
    oscillator.type = "triangle";
    oscillator.frequency.value = frequency;
    // A quick rise and a falling tail, so that the tone does not click.
    gain.gain.setValueAtTime(0.0001, now + start);
    gain.gain.exponentialRampToValueAtTime(0.25, now + start + 0.008);
    gain.gain.exponentialRampToValueAtTime(0.0001, now + start + length);
    oscillator.connect(gain).connect(ctx.destination);
    oscillator.start(now + start);
    oscillator.stop(now + start + length + 0.02);
  }
}

// The sound of a move by its SAN: the game's end when it ends the game
// (a mate ends it in analysis too), else a check, a capture or a plain
// move.
export function moveSound(san, ended) {
  if (ended || san.includes("#")) return "end";
  if (san.includes("+")) return "check";
  return san.includes("x") ? "capture" : "move";
}
