import { transport, type Unlisten } from "./transport";

const NOT_IN_SHELL = "this action is only available in the app";

/** Runs a native command; outside the shell it calls nothing and rejects with a text. */
export function call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!transport) return Promise.reject(NOT_IN_SHELL);
  return transport.invoke(cmd, args) as Promise<T>;
}

/** Listens to a native event; does nothing (and removes nothing) outside the shell. */
export function listenEvent<T>(event: string, handler: (payload: T) => void): Unlisten {
  if (!transport) return () => {};
  return transport.listen(event, handler as (payload: unknown) => void);
}

const pageMark = Date.now().toString(36);
let lastRequest = 0;

/** A new id for a call the page may stop waiting for (the call's argument `request`). */
export function newRequestId(): string {
  lastRequest += 1;
  return `${pageMark}-${lastRequest}`;
}

/** Tells the native side nobody waits any more for the call made with that request id: its work ends. */
export function stopWaiting(request: string): void {
  call("stop_waiting", { request }).catch(() => {});
}
