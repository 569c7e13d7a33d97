import { call } from "../call";

// The desktop around the program: start-up intents, autostart and the print-screen key.

export interface Intent {
  route: string;
  edit?: string | null;
}

export const systemApi = {
  takeIntent: () => call<Intent | null>("take_intent"),
  autostartEnabled: () => call<boolean>("autostart_enabled"),
  setAutostart: (enabled: boolean) => call<boolean>("set_autostart", { enabled }),
  snippingToolOwnsPrtscn: () => call<boolean>("snipping_tool_owns_prtscn"),
  openPrtscnSettings: () => call<null>("open_prtscn_settings"),
};
