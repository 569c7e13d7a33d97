import { useEffect, useRef, type DependencyList } from "react";
import { isShell } from "../bridge/api/shell";

/**
 * Makes a native call when the component is first shown and whenever deps
 * change, inside the shell only. An answer that arrives after the component
 * went away or after a newer call started is dropped, so a stale answer never
 * overwrites a newer one. A null call skips the round.
 */
export function useShellCall<T>(
  call: (() => Promise<T>) | null,
  deps: DependencyList,
  onAnswer: (value: T) => void,
  onFailure: (failure: unknown) => void = () => {},
): void {
  const handlers = useRef({ onAnswer, onFailure });
  handlers.current = { onAnswer, onFailure };
  useEffect(() => {
    if (!isShell || call === null) return;
    let current = true;
    call().then(
      (value) => {
        if (current) handlers.current.onAnswer(value);
      },
      (failure: unknown) => {
        if (current) handlers.current.onFailure(failure);
      },
    );
    return () => {
      current = false;
    };
    // The caller's deps decide when to call again: `call` is usually a fresh
    // closure on every drawing, and following it would call on every drawing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}
