import { useEffect, useRef, type DependencyList } from "react";
import { isShell } from "../bridge/api/shell";
import { startWaitedCall } from "../bridge/waitedCall";

/**
 * Makes a native call when the component is first shown and whenever deps
 * change, inside the shell only. An answer that arrives after the component
 * went away or after a newer call started is dropped, so a stale answer never
 * overwrites a newer one; the native side is told then that nobody waits for
 * it, and a call that passes on its request id ends its work. A null call
 * skips the round.
 */
export function useShellCall<T>(
  call: ((request: string) => Promise<T>) | null,
  deps: DependencyList,
  onAnswer: (value: T) => void,
  onFailure: (failure: unknown) => void = () => {},
): void {
  const handlers = useRef({ onAnswer, onFailure });
  handlers.current = { onAnswer, onFailure };
  useEffect(() => {
    if (!isShell || call === null) return;
    return startWaitedCall(
      call,
      (value) => handlers.current.onAnswer(value),
      (failure) => handlers.current.onFailure(failure),
    );
    // The caller's deps decide when to call again: `call` is usually a fresh
    // closure on every drawing, and following it would call on every drawing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}
