// The command ring shared with the engine's worker: three Int32 words
// (bytes written, bytes read, closed) and then the bytes, in one
// SharedArrayBuffer. The page writes, the engine reads (the engine's side
// is in platform/wasm.cpp). Used by the page and by the Node.js
// driver alike.

export const RING_BYTES = 1 << 16;

export class CommandRing {
  constructor(capacity = RING_BYTES) {
    this.buffer = new SharedArrayBuffer(12 + capacity);
    this.words = new Int32Array(this.buffer, 0, 3);
    this.bytes = new Uint8Array(this.buffer, 12);
    this.pending = [];
    this.encoder = new TextEncoder();
  }

  // Queues one line for the engine and writes as much of the queue as
  // fits; what does not fit waits for the next call or for flush().
  writeLine(text) {
    this.pending.push(this.encoder.encode(text + "\n"));
    this.flush();
  }

  // Copies queued lines into the free space, then wakes the engine. A
  // line is written whole or not at all.
  flush() {
    const capacity = this.bytes.length;
    let written = Atomics.load(this.words, 0);
    while (this.pending.length) {
      const data = this.pending[0];
      const used = (written - Atomics.load(this.words, 1)) >>> 0;
      if (data.length > capacity - used) break;
      const start = (written >>> 0) % capacity;
      const first = Math.min(data.length, capacity - start);
      this.bytes.set(data.subarray(0, first), start);
      if (data.length > first) this.bytes.set(data.subarray(first), 0);
      written = (written + data.length) | 0;
      Atomics.store(this.words, 0, written);
      this.pending.shift();
    }
    Atomics.notify(this.words, 0);
    return this.pending.length === 0;
  }

  // Ends the input: the engine's next read returns nothing and it exits.
  close() {
    Atomics.store(this.words, 2, 1);
    Atomics.notify(this.words, 0);
  }
}
