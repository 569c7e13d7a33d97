import { useEffect } from "react";
import { useNavigate } from "react-router";
import { isShell, listenEvent, nativeApi } from "../bridge/nativeApi";
import type { Intent } from "../types";

/** Follows what the native side asks the main window to show. */
export function IntentListener() {
  const navigate = useNavigate();
  useEffect(() => {
    if (!isShell) return;
    let alive = true;
    const take = () => {
      nativeApi.takeIntent().then((intent: Intent | null) => {
        if (!alive || !intent) return;
        navigate(intent.route, intent.edit ? { state: { edit: intent.edit } } : undefined);
      });
    };
    take();
    const off = listenEvent("app://intent", take);
    return () => {
      alive = false;
      off();
    };
  }, [navigate]);
  return null;
}
