import { newRequestId, stopWaiting } from "./call";

/**
 * Starts a native call, handing it a request id to send as its argument `request`,
 * and delivers its answer or failure until the returned `leave` is called. Leaving
 * before the answer drops it and tells the native side nobody waits for it any more,
 * so the work behind it ends.
 */
export function startWaitedCall<T>(
  call: (request: string) => Promise<T>,
  onAnswer: (value: T) => void,
  onFailure: (failure: unknown) => void,
): () => void {
  const request = newRequestId();
  let waiting = true;
  call(request).then(
    (value) => {
      if (!waiting) return;
      waiting = false;
      onAnswer(value);
    },
    (failure: unknown) => {
      if (!waiting) return;
      waiting = false;
      onFailure(failure);
    },
  );
  return () => {
    if (!waiting) return;
    waiting = false;
    stopWaiting(request);
  };
}
