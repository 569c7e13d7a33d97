import { useEffect } from "react";
import { useNavigate } from "react-router";
import { isShell, listenEvent, nativeApi } from "../bridge/nativeApi";
import { intentNavigation } from "./intent.logic";

/** Follows what the native side asks the main window to show. */
export function IntentListener() {
  const navigate = useNavigate();
  useEffect(() => {
    if (!isShell) return;
    let alive = true;
    const take = () => {
      // A failure is left unhandled on purpose: it reaches the page's error
      // reporting, and the next app://intent asks again.
      nativeApi.takeIntent().then((intent) => {
        const target = intentNavigation(intent);
        if (!alive || !target) return;
        navigate(target.to, target.state ? { state: target.state } : undefined);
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
