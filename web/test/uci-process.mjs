// A UCI program run as a child process, with its output as lines to wait
// for: the native engine or the WebAssembly one under node-run.mjs.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export class UciProcess {
  constructor(command, args = []) {
    this.child = spawn(command, args, { stdio: ["pipe", "pipe", "inherit"] });
    this.lines = [];
    this.waiters = [];
    this.exited = new Promise((resolve) => this.child.on("exit", (code) => resolve(code)));
    createInterface({ input: this.child.stdout }).on("line", (line) => {
      this.lines.push({ line, at: performance.now() });
      this.waiters = this.waiters.filter((w) => !w(line));
    });
  }

  send(command) {
    this.child.stdin.write(command + "\n");
    return performance.now();
  }

  // Resolves with the first line from now on that passes the test.
  waitFor(test, timeoutMs = 20000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no matching line in ${timeoutMs} ms`)), timeoutMs);
      this.exited.then((code) => {
        clearTimeout(timer);
        reject(new Error(`the program ended (status ${code}) before a matching line`));
      });
      this.waiters.push((line) => {
        if (!test(line)) return false;
        clearTimeout(timer);
        resolve({ line, at: performance.now() });
        return true;
      });
    });
  }

  // Every line printed since `from` (an index into this.lines).
  since(from) {
    return this.lines.slice(from).map((l) => l.line);
  }

  async quit() {
    this.send("quit");
    this.child.stdin.end();
    return this.exited;
  }
}
