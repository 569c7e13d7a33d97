import { useEffect, useRef } from "react";
import { useNavigate } from "react-router";
import { onIntentWaiting, systemApi } from "../bridge/api/system";
import { isShell } from "../bridge/api/shell";
import { intentNavigation } from "./intent.logic";

/** Follows what the native side asks the main window to show. */
export function IntentListener() {
  // The router hands out a new navigate function at every change of location;
  // restarting the listener with it would ask again and drop an answer in flight.
  const latestNavigate = useNavigate();
  const navigate = useRef(latestNavigate);
  navigate.current = latestNavigate;
  useEffect(() => {
    if (!isShell) return;
    let alive = true;
    const take = () => {
      // A failure is left unhandled on purpose: it reaches the page's error
      // reporting, and the next app://intent asks again.
      systemApi.takeIntent().then((intent) => {
        const target = intentNavigation(intent);
        if (!alive || !target) return;
        navigate.current(target.to, target.state ? { state: target.state } : undefined);
      });
    };
    take();
    const off = onIntentWaiting(take);
    return () => {
      alive = false;
      off();
    };
  }, []);
  return null;
}
