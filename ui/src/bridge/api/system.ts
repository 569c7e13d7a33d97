import { call, listenEvent } from "../call";
import type { Unlisten } from "../transport";

// The desktop around the program: start-up intents, autostart and the print-screen key.

export interface Intent {
  route: string;
  edit?: string | null;
}

/** The native side has an intent waiting for the main window to take. */
export function onIntentWaiting(handler: () => void): Unlisten {
  return listenEvent("app://intent", () => handler());
}

export const systemApi = {
  takeIntent: () => call<Intent | null>("take_intent"),
  autostartEnabled: () => call<boolean>("autostart_enabled"),
  setAutostart: (enabled: boolean) => call<boolean>("set_autostart", { enabled }),
  snippingToolOwnsPrtscn: () => call<boolean>("snipping_tool_owns_prtscn"),
  openPrtscnSettings: () => call<null>("open_prtscn_settings"),
};
