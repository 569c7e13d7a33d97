import type { RuvoInternals } from "./transport";

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

/** A stand-in for the object the desktop shell injects, recording every call. */
export function fakeShell(label = "main", answer: (call: Call) => unknown = () => null) {
  const calls: Call[] = [];
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let nextId = 1;
  const internals: RuvoInternals = {
    label,
    invoke(cmd, args) {
      const call = { cmd, args };
      calls.push(call);
      try {
        return Promise.resolve(answer(call));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen(event, handler) {
      listeners.set(nextId, { event, handler });
      return nextId++;
    },
    unlisten(id) {
      listeners.delete(id);
    },
    dispatch(event, payload) {
      for (const l of [...listeners.values()]) if (l.event === event) l.handler(payload);
    },
    assetUrl: (path) => `asset://localhost/${encodeURIComponent(path)}`,
    mediaUrl: (path) => `http://127.0.0.1:4000/secret/${encodeURIComponent(path)}`,
  };
  return { internals: Object.freeze(internals), calls, listeners };
}
