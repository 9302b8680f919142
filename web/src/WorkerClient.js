// Calls into the page's worker: call(op, args, onProgress) returns a promise
// of the result; onProgress gets every intermediate message. ready resolves
// with what the worker says when it has started ({storeTypes}).
export class WorkerClient {
  constructor(url) {
    this.calls = new Map();
    this.nextCall = 1;
    this.worker = new Worker(url, { type: 'module' });
    this.ready = new Promise((resolve, reject) => {
      this.worker.addEventListener('error', (event) => {
        event.preventDefault();
        reject(new Error(event.message || 'The worker could not start.'));
      });
      this.worker.addEventListener('message', ({ data }) => {
        if (data.ready) resolve(data);
        else this.answer(data);
      });
    });
  }

  answer({ call, progress, result, error }) {
    const pending = this.calls.get(call);
    if (!pending) return;
    if (progress !== undefined) {
      pending.onProgress?.(progress);
      return;
    }
    this.calls.delete(call);
    if (error) pending.reject(Object.assign(new Error(error.message), { kind: error.kind }));
    else pending.resolve(result);
  }

  call(op, args = {}, onProgress = null) {
    const call = this.nextCall++;
    return new Promise((resolve, reject) => {
      this.calls.set(call, { resolve, reject, onProgress });
      this.worker.postMessage({ call, op, ...args });
    });
  }
}
